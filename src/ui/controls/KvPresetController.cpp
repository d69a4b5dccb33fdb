/*
 * Connects the header's preset bar to the preset manager and the library list. The name and the
 * heart each listen to the preset manager and update themselves, while the arrows ask the list to
 * load a neighbour. The constructor fills in the first name and heart state itself, since the
 * listeners act only on later changes. The manager has to outlive the bar, because the destructors
 * unregister from it.
 */
#include "ui/controls/KvPresetController.h"

#include "resources/KvFonts.h"
#include "resources/KvImageRegistry.h"
#include "ui/common/KvPalette.h"
#include "ui/library/KvPresetList.h"

namespace
{
const juce::Colour barColour (0xff3c4055);
const juce::Colour nameColour (paleText);

// The key holds the kind letter first: a key of fewer than 22 characters shows its whole name.
constexpr int firstCutKeyLength = 22;
// A cut name is 19 characters plus two dots, 21 in all, which equals the longest name that could
// reach the cut by one character. No shown text is therefore longer than 21.
constexpr int keptNameCharacters = 19;
} // namespace

//==================================================================================================
KvPresetController::PresetButton::PresetButton (KvPresetManager& pm) : juce::TextButton (juce::String()), presetManager (&pm)
{
    presetManager->addListener (this);
}

KvPresetController::PresetButton::~PresetButton() { presetManager->removeListener (this); }

// A key of 21 characters shows its 20-character name whole; one of 22 shows 19 characters and the
// dots. An empty key gives an empty text.
juce::String KvPresetController::PresetButton::textForKey (const juce::String& presetKey)
{
    // juce::String counts and cuts by code points, so a name is never cut inside a character.
    if (presetKey.length() < firstCutKeyLength)
        return presetKey.substring (1);
    return presetKey.substring (1, 1 + keptNameCharacters) + "..";
}

void KvPresetController::PresetButton::updatePresetButtonText (const juce::String& presetKey)
{
    const auto text = textForKey (presetKey);
    if (text != getButtonText())
    {
        setButtonText (text);
        repaint();
    }
}

// Draws the text alone, with no button background or hover state, so the bar painted by the parent
// shows through.
void KvPresetController::PresetButton::paintButton (juce::Graphics& g, bool, bool)
{
    g.setColour (nameColour);
    g.setFont (getBoldFont ((float) getHeight() * 0.35f, 0.1f));
    g.drawFittedText (getButtonText(), getLocalBounds(), juce::Justification::centred, 1);
}

void KvPresetController::PresetButton::currentPresetChanged (const juce::String& key) { updatePresetButtonText (key); }

// A preview only repaints; the text stays that of the current preset.
void KvPresetController::PresetButton::previewPresetChanged (const juce::String&) { repaint(); }

//==================================================================================================
KvPresetController::FavoriteButton::FavoriteButton (KvPresetManager& pm)
    : KvDrawableButton ({}, juce::DrawableButton::ImageFitted), presetManager (&pm)
{
    presetManager->addListener (this);
}

KvPresetController::FavoriteButton::~FavoriteButton() { presetManager->removeListener (this); }

// The button toggles on click, and the toggle state has already flipped when this runs.
// getToggleState() is thus the wanted new membership, not the old one.
void KvPresetController::FavoriteButton::clicked()
{
    presetManager->setFavorite (presetManager->currentPresetKey, getToggleState());
}

void KvPresetController::FavoriteButton::showCurrentMembership()
{
    // Without notification, because a toggle that notifies would count as a click and make
    // clicked() write the favourite back to the manager. An update from the manager must only
    // change the display.
    setToggleState (presetManager->favoritePresets.count (presetManager->currentPresetKey) > 0, juce::dontSendNotification);
}

void KvPresetController::FavoriteButton::currentPresetChanged (const juce::String&) { showCurrentMembership(); }

// The library's own hearts change the collection too; the bar's heart then shows it at once.
void KvPresetController::FavoriteButton::favoritesChanged() { showCurrentMembership(); }

//==================================================================================================
KvPresetController::KvPresetController (KvManager& m, KvPresetList* list)
    : manager (m),
      presetList (list),
      presetButton (*m.presetManager),
      favoriteButton (*m.presetManager)
{
    auto& presetManager = *manager.presetManager;

    // The button starts with an empty text and is otherwise filled only when the current preset
    // changes.
    presetButton.updatePresetButtonText (presetManager.currentPresetKey);
    presetButton.setTooltip ("Open Library Manager");
    addAndMakeVisible (presetButton);

    // Shared set-up for both arrows. Each handler keeps its own copy of direction, -1 for the
    // previous preset and 1 for the next, and does nothing when there is no list. The null image
    // is the hover one, for which the button falls back to the normal image.
    const auto setUpArrow = [this] (KvDrawableButton& b, const char* normal, const char* down, int direction, const char* tip) {
        b.setImages (getDrawable (normal), nullptr, getDrawable (down));
        b.imageInsetPercent = 30;
        b.onClick = [this, direction] {
            if (presetList != nullptr)
                presetList->loadAdjacentPreset ((std::int8_t) direction);
        };
        addAndMakeVisible (b);
        b.setTooltip (tip);
    };
    setUpArrow (previousPresetButton, "ArrowLightLeftInactive", "ArrowLightLeftActive", -1, "Load the previous available preset.");
    setUpArrow (nextPresetButton, "ArrowLightRightInactive", "ArrowLightRightActive", 1, "Load next available preset.");

    favoriteButton.imageInsetPercent = 30;
    favoriteButton.setToggleState (presetManager.favoritePresets.count (presetManager.currentPresetKey) > 0, juce::dontSendNotification);
    {
        auto* heart = getDrawable ("loveInactive");
        // The arguments are normal, hover, pressed, disabled and normal-when-on, so the outline
        // heart also serves the disabled state and the filled one shows while the toggle is on.
        favoriteButton.setImages (heart, nullptr, nullptr, heart, getDrawable ("loveActive"));
    }
    // clicked() depends on this: without it the toggle state would not change, and a click would
    // store the membership that is already there.
    favoriteButton.setClickingTogglesState (true);
    addAndMakeVisible (favoriteButton);
    favoriteButton.setTooltip ("Mark loaded preset as Favorite.");

    savePresetButton.imageInsetPercent = 32;
    savePresetButton.setImages (getDrawable ("downloadinactive"), nullptr, getDrawable ("downloadactive"));
    addAndMakeVisible (savePresetButton);
    savePresetButton.setTooltip ("Open Save Preset Manager.");

    // Registered last, once the child buttons are set up, and removed in the destructor before
    // they are destroyed.
    manager.listeners.add (this);
}

KvPresetController::~KvPresetController() { manager.listeners.remove (this); }

void KvPresetController::paint (juce::Graphics& g)
{
    g.setColour (barColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), (float) getHeight() * 0.15f);
}

void KvPresetController::resized()
{
    // The name takes a fixed 47% of the width and the four buttons share the rest equally, since
    // their flex values match. At width 400 the name gets 188 and each button 53. The order of the
    // items is the order on screen, from left to right.
    juce::FlexBox row;
    row.items.add (juce::FlexItem (previousPresetButton).withFlex (12.0f));
    row.items.add (juce::FlexItem (presetButton).withWidth ((float) getWidth() * 0.47f));
    row.items.add (juce::FlexItem (nextPresetButton).withFlex (12.0f));
    row.items.add (juce::FlexItem (favoriteButton).withFlex (12.0f));
    row.items.add (juce::FlexItem (savePresetButton).withFlex (12.0f));
    row.performLayout (getLocalBounds());
}
