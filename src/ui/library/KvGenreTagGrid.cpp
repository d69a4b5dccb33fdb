/*
 * Builds toggle buttons from genreNames and keeps them in step with the chosen tags. A tag is the
 * genre's index in that list, and 0 stands for an empty slot. With up to three choices, a click
 * runs through toggleTag into selectedTags, and syncButtons then derives the lit buttons from it;
 * with a single choice, the click is just reported and the owner answers with lightTag.
 */
#include "ui/library/KvGenreTagGrid.h"

#include "resources/KvFonts.h"
#include "ui/common/KvPalette.h"
#include "ui/common/KvUiHelpers.h"

#include <algorithm>

KvGenreTagGrid::TagButton::TagButton (const juce::String& name, std::uint8_t tagIndex)
    : juce::Button (name), tag (tagIndex), genreName (name)
{
    // The button flips before onClick runs, so toggleTag finds the new state and must undo it when
    // it refuses.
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
    g.drawFittedText (genreName, getLocalBounds(), juce::Justification::centred, 1, 1.0f);
}

KvGenreTagGrid::KvGenreTagGrid (Choice c) : choice (c)
{
    if (choice == Choice::single)
        addButton ("-", 0);
    // Index 0 is left out because it means "none"; the limit of 256 keeps the index within a
    // std::uint8_t.
    for (int i = 1; i < genreNames.size() && i < 256; ++i)
        addButton (genreNames[i], (std::uint8_t) i);
}

void KvGenreTagGrid::addButton (const juce::String& name, std::uint8_t tag)
{
    auto button = std::make_unique<TagButton> (name, tag);
    auto* b = button.get();
    // The raw pointer stays valid: the button owns this callback, and the vector holds the button
    // by pointer, so growth doesn't move it.
    b->onClick = [this, b] {
        if (choice == Choice::upToThree)
            toggleTag (*b);
        else if (onTagSelected)
            onTagSelected (b->tag);
    };
    addAndMakeVisible (*b);
    buttons.push_back (std::move (button));
}

void KvGenreTagGrid::lightTag (std::uint8_t tag)
{
    for (auto& b : buttons)
        b->setToggleState (b->tag == tag, juce::dontSendNotification);
}

KvGenreTagGrid::TagButton* KvGenreTagGrid::buttonFor (std::uint8_t tag) const
{
    for (auto& b : buttons)
        if (b->tag == tag)
            return b.get();
    return nullptr;
}

void KvGenreTagGrid::setTags (const Tags& tags)
{
    selectedTags = tags;
    syncButtons();
}

void KvGenreTagGrid::syncButtons()
{
    for (auto& b : buttons)
    {
        const bool chosen = std::find (selectedTags.begin(), selectedTags.end(), b->tag) != selectedTags.end();
        b->setToggleState (chosen, juce::dontSendNotification);
    }
}

void KvGenreTagGrid::toggleTag (TagButton& button)
{
    // Works on a copy, so a refusal leaves selectedTags as it was.
    auto tags = selectedTags;

    if (button.getToggleState())
    {
        // Adding 7 to {5, 0, 9} gives {5, 7, 9}; with no 0 left, the click is taken back.
        auto empty = std::find (tags.begin(), tags.end(), (std::uint8_t) 0);
        if (empty == tags.end())
        {
            button.setToggleState (false, juce::dontSendNotification);
            return;
        }
        *empty = button.tag;
    }
    else
    {
        // Removing 7 from {5, 7, 9} gives {5, 0, 9}: the others don't move up.
        std::replace (tags.begin(), tags.end(), button.tag, (std::uint8_t) 0);
    }

    selectedTags = tags;
    syncButtons();
    repaint();
    if (onTagsChanged)
        onTagsChanged (selectedTags);
}

void KvGenreTagGrid::resized()
{
    auto grid = makeStretchedGrid (0);
    grid.autoFlow = juce::Grid::AutoFlow::row;
    grid.autoRows = juce::Grid::TrackInfo (juce::Grid::Px (rowHeight));
    grid.autoColumns = juce::Grid::TrackInfo (juce::Grid::Fr (1));
    grid.columnGap = juce::Grid::Px (columnGap);
    grid.rowGap = juce::Grid::Px (rowGap);
    // Grid areas count from 1: button 10 lands in row 10 / 8 + 1 = 2, column 10 % 8 + 1 = 3.
    for (size_t k = 0; k < buttons.size(); ++k)
        grid.items.add (juce::GridItem (*buttons[k]).withArea ((int) k / columns + 1, (int) k % columns + 1));
    grid.performLayout (getLocalBounds());
}
