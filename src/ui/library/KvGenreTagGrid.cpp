#include "ui/library/KvGenreTagGrid.h"

#include "app/KvFonts.h"
#include "ui/common/KvPalette.h"

#include <algorithm>

KvGenreTagGrid::TagButton::TagButton (std::uint8_t genreIndex, const juce::String& genreName)
    : juce::Button (genreName), genre (genreIndex), text (genreName)
{
    setClickingTogglesState (true);
}

void KvGenreTagGrid::TagButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const bool on = getToggleState();
    const auto w = (float) getWidth(), h = (float) getHeight();

    if (on || highlighted)
    {
        g.setColour (juce::Colour (on ? 0xff4c526b : 0xff373b4e));
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, h * 18.0f / 100.0f);
    }

    g.setColour (juce::Colour (on ? 0xffc9ccdb : 0xffa2a7c5));
    g.setFont (getMainFont (h * 33.0f / 100.0f, 0.1f));
    g.drawFittedText (text, getLocalBounds(), juce::Justification::centred, 1, 1.0f);
}

KvGenreTagGrid::KvGenreTagGrid()
{
    for (int i = 1; i < genreNames.size() && i < 256; ++i)
    {
        auto button = std::make_unique<TagButton> ((std::uint8_t) i, genreNames[i]);
        auto* b = button.get();
        b->onClick = [this, b] { toggleTag (*b); };
        addAndMakeVisible (*b);
        tagButtons.push_back (std::move (button));
    }
}

void KvGenreTagGrid::setTags (const Tags& tags)
{
    selectedTags = tags;
    syncButtons();
}

void KvGenreTagGrid::syncButtons()
{
    for (auto& b : tagButtons)
    {
        const bool chosen = std::find (selectedTags.begin(), selectedTags.end(), b->genre) != selectedTags.end();
        b->setToggleState (chosen, juce::dontSendNotification);
    }
}

void KvGenreTagGrid::toggleTag (TagButton& button)
{
    auto tags = selectedTags;

    if (button.getToggleState())
    {
        auto empty = std::find (tags.begin(), tags.end(), (std::uint8_t) 0);
        if (empty == tags.end())
        {
            button.setToggleState (false, juce::dontSendNotification);
            return;
        }
        *empty = button.genre;
    }
    else
    {
        std::replace (tags.begin(), tags.end(), button.genre, (std::uint8_t) 0);
    }

    selectedTags = tags;
    syncButtons();
    repaint();
    if (onTagsChanged)
        onTagsChanged (selectedTags);
}

void KvGenreTagGrid::resized()
{
    juce::Grid grid;
    grid.justifyItems = juce::Grid::JustifyItems::stretch;
    grid.alignItems = juce::Grid::AlignItems::stretch;
    grid.justifyContent = juce::Grid::JustifyContent::stretch;
    grid.alignContent = juce::Grid::AlignContent::stretch;
    grid.autoFlow = juce::Grid::AutoFlow::row;
    grid.autoRows = juce::Grid::TrackInfo (juce::Grid::Px (rowHeight));
    grid.autoColumns = juce::Grid::TrackInfo (juce::Grid::Fr (1));
    grid.columnGap = juce::Grid::Px (columnGap);
    grid.rowGap = juce::Grid::Px (rowGap);

    for (size_t k = 0; k < tagButtons.size(); ++k)
    {
        juce::GridItem item (*tagButtons[k]);
        item.row.start = (int) k / columns + 1;
        item.column.start = (int) k % columns + 1;
        grid.items.add (item);
    }

    grid.performLayout (getLocalBounds());
}
