#include "ui/library/KvGenreTagPopup.h"

#include "app/KvFonts.h"
#include "app/KvImageRegistry.h"
#include "ui/common/KvPalette.h"
#include "ui/common/KvUiHelpers.h"

namespace
{
constexpr juce::uint32 frameColour = 0xff4c526b;
constexpr juce::uint32 bodyColour = 0xff292c3a;
constexpr juce::uint32 brightText = 0xffc9ccdb;
constexpr juce::uint32 dimText = 0xffa2a7c5;
constexpr juce::uint32 hoverFill = 0xff373b4e;

float limitedCorner (float radius, float w, float h)
{
    return juce::jmax (0.0f, juce::jmin (radius, w / 2.0f, h / 2.0f));
}
} // namespace

KvGenreTagPopup::TagPopupButton::TagPopupButton (const juce::String& name, std::uint8_t tagIndex)
    : juce::Button (name), tag (tagIndex), genreName (name)
{
    setClickingTogglesState (true);
}

void KvGenreTagPopup::TagPopupButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const bool on = getToggleState();
    if (on || highlighted)
    {
        g.setColour (juce::Colour (on ? frameColour : hoverFill));
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, h * 18.0f / 100.0f);
    }
    g.setColour (juce::Colour (on ? brightText : dimText));
    g.setFont (getMainFont (h * 33.0f / 100.0f, 0.1f));
    g.drawFittedText (genreName, getLocalBounds(), juce::Justification::centred, 1, 1.0f);
}

//==================================================================================================
KvGenreTagPopup::KvGenreTagPopup()
{
    closeButton.setImagesFromRegistry ("close", "closedown");
    closeButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };
    addAndMakeVisible (closeButton);

    addButton ("-", 0);
    for (int i = 1; i < genreNames.size(); ++i)
        addButton (genreNames[i], (std::uint8_t) i);
}

KvGenreTagPopup::~KvGenreTagPopup() = default;

void KvGenreTagPopup::addButton (const juce::String& name, std::uint8_t tag)
{
    auto button = std::make_unique<TagPopupButton> (name, tag);
    button->onClick = [this, tag]
    {
        if (onTagSelected)
            onTagSelected (tag);
    };
    addAndMakeVisible (*button);
    buttons.push_back (std::move (button));
}

void KvGenreTagPopup::lightTag (std::uint8_t tag)
{
    for (auto& b : buttons)
        b->setToggleState (b->tag == tag, juce::dontSendNotification);
}

void KvGenreTagPopup::moveTo (juce::Component& newParent, bool visible)
{
    if (auto* old = getParentComponent(); old != nullptr && old != &newParent)
        old->removeChildComponent (this);
    setVisible (visible);
    newParent.addChildComponent (*this);
    toFront (false);
}

KvGenreTagPopup::TagPopupButton* KvGenreTagPopup::buttonFor (std::uint8_t tag) const
{
    for (auto& b : buttons)
        if (b->tag == tag)
            return b.get();
    return nullptr;
}

void KvGenreTagPopup::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const float corner = h * 1.5f / 100.0f;
    g.setColour (juce::Colour (frameColour));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, limitedCorner (corner, w, h));

    const auto inner = juce::Rectangle<float> (4.0f, 4.0f, juce::jmax (0.0f, w - 8.0f), juce::jmax (0.0f, h - 8.0f));
    const float titleH = juce::jmin (inner.getHeight(), h * 7.0f / 100.0f);
    auto body = inner.withTrimmedTop (juce::jmin (inner.getHeight(), titleH + h * 1.2f / 100.0f));
    g.setColour (juce::Colour (bodyColour));
    g.fillRoundedRectangle (body, limitedCorner (corner - 4.0f, body.getWidth(), body.getHeight()));

    g.setColour (juce::Colour (brightText));
    g.setFont (getMainFont (titleH * 26.0f / 100.0f, 0.1f));
    g.drawFittedText ("Genre", inner.withHeight (titleH).toNearestInt(), juce::Justification::centred, 1, 1.0f);
}

void KvGenreTagPopup::resized()
{
    const int w = getWidth(), h = getHeight();
    const int headerH = juce::jmin (h, (int) (h * 9.3 / 100.0));

    const int cell = juce::jmin (w, (int) (headerH * 1.45));
    const int side = juce::roundToInt (headerH * 1.4);
    closeButton.setBounds (w - cell + (cell - side) / 2, (headerH - side) / 2, side, side);

    const int mx = (int) (w * 4 / 100.0), my = (int) (h * 3 / 100.0);
    const juce::Rectangle<int> area (mx, headerH + my, juce::jmax (0, w - 2 * mx), juce::jmax (0, h - headerH - 2 * my));

    auto grid = makeStretchedGrid (0);
    grid.autoFlow = juce::Grid::AutoFlow::row;
    grid.autoRows = juce::Grid::TrackInfo (juce::Grid::Px (h * 8.0f / 100.0f));
    grid.autoColumns = juce::Grid::TrackInfo (juce::Grid::Fr (1));
    grid.columnGap = juce::Grid::Px (w * 2.0f / 100.0f);
    grid.rowGap = juce::Grid::Px (h * 1.2f / 100.0f);
    for (size_t i = 0; i < buttons.size(); ++i)
        grid.items.add (juce::GridItem (*buttons[i]).withArea ((int) i / 8 + 1, (int) i % 8 + 1));
    grid.performLayout (area);
}
