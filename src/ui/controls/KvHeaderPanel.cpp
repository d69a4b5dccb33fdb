/*
 * Draws and lays out the top bar: logo, transport, style selector, preset bar, undo and redo, MIDI
 * learn and settings. The constructor loads the images and wires the children, and resized places
 * them in a flex row whose result paint reads back to draw one plate behind the style selector and
 * preset bar. Clicks leave by two routes: undo and redo reach the manager's history through
 * buttonClicked, while the style selector calls a callback supplied by the panel's owner. The
 * style selector also keeps a short flash state of its own, started by a release and ended by its
 * timer.
 */
#include "ui/controls/KvHeaderPanel.h"

#include "resources/KvImageRegistry.h"
#include "engine/host/KvProcessor.h"
#include "ui/common/KvPalette.h"
#include "ui/common/KvUiHelpers.h"

namespace
{
const juce::Colour plateColour (0xff3c4055);
const juce::Colour synthBacking (windowBackground);
} // namespace

//==================================================================================================
void KvHeaderPanel::KvHeaderButtonLAF::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button, bool, bool)
{
    const auto name = button.getName();
    // Buttons with other names get no background here at all. For the two named ones, a radius of
    // half the height gives fully rounded ends.
    if (name != "synth" && name != "midiInMode")
        return;
    g.setColour (synthBacking);
    g.fillRoundedRectangle (button.getLocalBounds().toFloat(), (float) button.getHeight() * 0.5f);
}

//==================================================================================================
KvHeaderPanel::GenreSelectorButton::GenreSelectorButton() : juce::Button ({}) {}

// Stopped first, so no tick can reach a button that is being torn down.
KvHeaderPanel::GenreSelectorButton::~GenreSelectorButton() { stopTimer(); }

void KvHeaderPanel::GenreSelectorButton::mouseUp (const juce::MouseEvent&)
{
    // The framework's release is left out on purpose: no click reaches listeners and the toggle
    // state stays the editor's, which switches it while the styles tab is open.
    if (! isEnabled())
        return;
    // The flash is set up before the callback runs. A second release during a flash restarts the
    // timer, so the flash lasts flashMs from the latest release.
    isFlashing = true;
    repaint();
    startTimer (flashMs);
    if (onSelect)
        onSelect();
}

juce::String KvHeaderPanel::GenreSelectorButton::getImageName (bool down) const
{
    return isFlashing || down ? "generationModeAIInactive" : "generationModeAIActive";
}

void KvHeaderPanel::GenreSelectorButton::paintButton (juce::Graphics& g, bool, bool down)
{
    auto* image = getDrawable (getImageName (down));
    if (image == nullptr)
        return;
    // The picture is sized from the height alone. At a height of 40 the inset is 10, the inner
    // height 20 and the picture's side 22, centred in the button whatever its width.
    const auto h = (float) getHeight();
    const auto inner = getLocalBounds().toFloat().reduced (0.25f * h);
    const auto side = 1.1f * inner.getHeight();
    image->drawWithin (g, inner.withSizeKeepingCentre (side, side), juce::RectanglePlacement::centred, 1.0f);
}

void KvHeaderPanel::GenreSelectorButton::timerCallback()
{
    // JUCE timers repeat until stopped, so this makes the flash a single shot.
    stopTimer();
    isFlashing = false;
    repaint();
}

//==================================================================================================
KvHeaderPanel::KvHeaderPanel (KvProcessor& p, KvPresetList* presetList)
    : presetBar (p.getManager(), presetList),
      processor (p),
      manager (&p.getManager()),
      transport (p.getManager())
{
    addAndMakeVisible (transport);

    logoButton.setEdgeIndent (3);
    logoButton.setImages (getDrawable ("LURVEX_4_New_Logo"));
    logoButton.setColour (juce::DrawableButton::backgroundColourId, juce::Colour (0x00000000));
    logoButton.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colour (0x00000000));
    // A click on the logo is passed on to infoButton, which is not added as a child here: it
    // serves as the click source for whatever handles the info action.
    logoButton.onClick = [this] { infoButton.triggerClick(); };
    addAndMakeVisible (logoButton);

    // Built and listened to, but given no place in the row, so never seen: the internal synth is
    // chosen in the instrument selector, and its clicks change nothing here.
    synthButton.setImages (getDrawable ("synthinactive"), nullptr, nullptr, nullptr, getDrawable ("synthactive"));
    synthButton.setClickingTogglesState (true);
    synthButton.setToggleState (false, juce::dontSendNotification);
    synthButton.setTooltip ("Enables the internal synth, to reproduce the riffes. Only available in standalone mode.");
    synthButton.addListener (this);
    synthButton.setLookAndFeel (&buttonLAF);
    addAndMakeVisible (synthButton);

    styleSelector.setTooltip ("Click to open the Styles tab and choose the Riff Generation engine Lurvex will use to Create Riffs");
    styleSelector.onSelect = [this] {
        if (onStyleSelectorClicked)
            onStyleSelectorClicked();
    };
    addAndMakeVisible (styleSelector);

    // A null down or on name means no picture is passed for that state. Undo and redo have a
    // pressed picture, while the toggling buttons have an on picture instead.
    const auto setUp = [this] (KvDrawableButton& b, const char* normal, const char* down, const char* on, const char* tip) {
        b.imageInsetPercent = 28;
        b.setImages (getDrawable (normal), nullptr, down != nullptr ? getDrawable (down) : nullptr, nullptr,
                     on != nullptr ? getDrawable (on) : nullptr);
        b.setTooltip (tip);
    };

    setUp (undoButton, "undoOff", "undoOn", nullptr, "Undo last action");
    addAndMakeVisible (undoButton);
    undoButton.addListener (this);
    setUp (redoButton, "redoOff", "redoOn", nullptr, "Redo last action");
    addAndMakeVisible (redoButton);
    redoButton.addListener (this);

    setUp (settingsButton, "settings", nullptr, "settingsdown", "Open Settings Panel");
    settingsButton.setClickingTogglesState (true);
    addAndMakeVisible (settingsButton);

    infoButton.imageInsetPercent = 28;
    infoButton.setClickingTogglesState (false);

    setUp (midiLearnButton, "midilearn", nullptr, "midilearnclicked", "Open Midi Learn Mappings");
    midiLearnButton.setClickingTogglesState (true);
    midiLearnButton.setToggleState (false, juce::dontSendNotification);
    addAndMakeVisible (midiLearnButton);

    addAndMakeVisible (presetBar);
}

KvHeaderPanel::~KvHeaderPanel()
{
    // The button must let go of buttonLAF while both still exist, as JUCE requires a look-and-feel
    // to outlive its use by a component.
    synthButton.setLookAndFeel (nullptr);
}

//==================================================================================================
void KvHeaderPanel::buttonClicked (juce::Button* b)
{
    // The synth button also reports here, and its clicks fall through without effect.
    if (b == &undoButton || b == &redoButton)
    {
        auto& history = manager->undoHistory;
        if (b == &undoButton)
            history.undo();
        else
            history.redo();
        // The history holds riffs only: the global lanes are read back from them afterwards.
        manager->deriveGlobalLanesFromRiffs();
    }
}

//==================================================================================================
void KvHeaderPanel::paint (juce::Graphics& g)
{
    // Relies on the bounds set in resized, including the selector's final shift, so the plate
    // starts at the higher of the two tops.
    const auto plate = styleSelector.getBounds().getUnion (presetBar.getBounds()).toFloat();
    g.setColour (plateColour);
    g.fillRoundedRectangle (plate, plate.getHeight() * 0.15f);
}

void KvHeaderPanel::resized()
{
    const auto W = (float) getWidth(), H = (float) getHeight();
    const float logoWidth = juce::jmin (W, 0.13f * W);

    auto* top = getTopLevelComponent();
    // Scale against a 2048 by 1536 window, taking the tighter axis. A 1024 by 1152 window gives
    // min (0.75, 0.5) = 0.5, so the logo shifts by 10 and 3.5 pixels below.
    const float s = juce::jmin ((float) top->getHeight() / 1536.0f, (float) top->getWidth() / 2048.0f);
    const auto logoBox = juce::Rectangle<float> (0.0f, 0.0f, logoWidth, H).reduced (0.05f * H).translated (0.0f, 0.04f * H);
    const auto logo = logoBox.withSizeKeepingCentre (logoBox.getWidth() * 0.945f, logoBox.getHeight() * 0.945f).translated (20.0f * s, 7.0f * s);
    logoButton.setBounds (nearestEven (logo.getX()), nearestEven (logo.getY()), nearestEven (logo.getWidth()), nearestEven (logo.getHeight()));

    const float button = 0.85f * H;
    juce::FlexBox row;
    // The three flex spacers share the width left by the fixed items in the ratio 40:68:4. With W
    // = 2000 and H = 80, the row has 1740, the fixed items take 910 + 340, and the remaining 490
    // splits into 175, 297.5 and 17.5.
    row.items.add (juce::FlexItem().withFlex (40.0f));
    row.items.add (juce::FlexItem (transport).withWidth (0.11f * W));
    row.items.add (juce::FlexItem().withWidth (0.01f * W));
    row.items.add (juce::FlexItem (styleSelector).withWidth (button));
    row.items.add (juce::FlexItem (presetBar).withWidth (0.325f * W));
    row.items.add (juce::FlexItem().withWidth (0.01f * W));
    row.items.add (juce::FlexItem (undoButton).withWidth (button));
    row.items.add (juce::FlexItem (redoButton).withWidth (button));
    row.items.add (juce::FlexItem().withFlex (68.0f));
    row.items.add (juce::FlexItem (midiLearnButton).withWidth (button));
    row.items.add (juce::FlexItem (settingsButton).withWidth (button));
    row.items.add (juce::FlexItem().withFlex (4.0f));
    // The row starts right of the logo area and spans from 0.28 H to 0.94 H, so it sits below the
    // bar's centre.
    row.performLayout (juce::Rectangle<float> (logoWidth, 0.28f * H, W - logoWidth, H - 2.0f * 0.17f * H));

    // Must follow performLayout, which sets the position afresh each time; the two-pixel lift
    // therefore never adds up over repeated resizes.
    styleSelector.setTopLeftPosition (styleSelector.getX(), styleSelector.getY() - 2);
}
