/*
 * Connects the instrument row to the audio track: the headphones button and a click on the volume
 * knob open the hosted plug-in's window, a press on the name opens or closes the plug-in browser,
 * and turning the knob sets the track volume. Changes come back through the track's listener
 * calls, which update the name and knob. Window and browser are created at first use and then
 * kept. Children are built before the listener is added, since its callbacks use them.
 */
#include "ui/plugins/KvInstrumentSelector.h"

#include "resources/KvFonts.h"
#include "resources/KvImageRegistry.h"
#include "engine/KvPlayhead.h"
#include "model/manager/KvMidiCommand.h"
#include "model/manager/KvPopupController.h"
#include "ui/common/KvPalette.h"
#include "ui/controls/KvMidiMappingPanel.h"

#include <cmath>

namespace
{
// The volume knob: a press and release without a drag is a click (the plug-in window); a drag of
// more than 3 pixels only turns the knob.
class ClickableVolumeKnob : public juce::Slider
{
public:
    ClickableVolumeKnob() : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox) {}
    ~ClickableVolumeKnob() override = default;

    void mouseDown (const juce::MouseEvent& e) override
    {
        mouseDownPoint = e.getPosition();
        wasDragged = false;
        juce::Slider::mouseDown (e);
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        // Once set, this stays set until the next press, so dragging out and back to the start
        // does not count as a click.
        if (! wasDragged && e.getDistanceFromDragStart() > 3)
            wasDragged = true;
        juce::Slider::mouseDrag (e);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        // The slider finishes its own drag handling before onClick runs, as the callback may open
        // a window.
        juce::Slider::mouseUp (e);
        if (! wasDragged && ! e.mouseWasDraggedSinceMouseDown() && (int) mouseDownPoint.getDistanceFrom (e.getPosition()) < 4
            && onClick != nullptr)
            onClick();
    }

    std::function<void()> onClick;
    juce::Point<int> mouseDownPoint;
    bool wasDragged = false;
};

// The knob: seven ticks over half a turn, a filled disc and a pointer (0 left, 0.5 up, 1 right).
class InstrumentSelectorLAF : public juce::LookAndFeel_V4
{
public:
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float, float,
                           juce::Slider&) override
    {
        const juce::Rectangle<float> area ((float) x + 2.0f, (float) y + 2.0f, (float) juce::jmax (width - 4, 0),
                                           (float) juce::jmax (height - 4, 0));
        const auto centre = area.getCentre();
        // The radius follows the shorter side, so the knob stays round and leaves room for ticks
        // out to 1.45 times the radius.
        const float r = 0.32f * juce::jmin (area.getWidth(), area.getHeight());
        const auto pointAt = [centre] (float radius, float angle) {
            return centre + juce::Point<float> (radius * std::cos (angle), radius * std::sin (angle));
        };

        const float pi = juce::MathConstants<float>::pi;
        g.setColour (mutedText);
        for (int i = 0; i <= 6; ++i)
        {
            // Screen y grows downwards, so -pi points left and -pi/2 up. The ticks are 30 degrees
            // apart and the fourth, i = 3, is at the top.
            const float a = (float) i * pi / 6.0f - pi;
            g.drawLine ({ pointAt (1.25f * r, a), pointAt (1.45f * r, a) }, 1.0f);
        }
        g.fillEllipse (centre.x - r, centre.y - r, 2.0f * r, 2.0f * r);

        g.setColour (juce::Colour (0xff383b4f));
        // The pointer uses the same half turn as the ticks: 0.25 gives -0.75 pi, up and to the
        // left.
        g.drawLine ({ centre, pointAt (0.7f * r, sliderPos * pi - pi) }, 0.22f * r);
    }
};

// Shared by the knobs of all selectors. It is not owned by them, so each selector detaches its
// knob before destroying it.
InstrumentSelectorLAF instrumentSelectorLookAndFeel;

void registerLearnBox (const char* key, juce::Component& control)
{
    KvMidiMappingPanel::addMidiMappingBox (lookupMidiCommand (kvMidiCommandId (key)), &control);
}
} // namespace

//==================================================================================================
KvInstrumentSelector::KvInstrumentSelector (KvManager& m) : manager (m)
{
    headphonesButton = std::make_unique<juce::DrawableButton> ("headphones", juce::DrawableButton::ImageOnButtonBackground);
    headphonesButton->setImages (getDrawable ("headphones"));
    headphonesButton->onClick = [this] { showPluginWindow(); };
    headphonesButton->setTooltip ("Open instrument UI");
    headphonesButton->setColour (juce::DrawableButton::backgroundColourId, juce::Colour (0x00000000));
    headphonesButton->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colour (0x00000000));
    // The editor keeps the keyboard (its space bar runs the transport).
    headphonesButton->setWantsKeyboardFocus (false);
    addAndMakeVisible (*headphonesButton);
    registerLearnBox ("open-instrument-ui", *headphonesButton);

    instrumentLabel = std::make_unique<juce::Label>();
    instrumentLabel->setFont (getMainFont (12.0f, 0.1f));
    instrumentLabel->setColour (juce::Label::textColourId, mutedText);
    instrumentLabel->setJustificationType (juce::Justification::centred);
    instrumentLabel->setInterceptsMouseClicks (true, false);
    // The label's mouse events are passed on to this component, where mouseDown tells them apart
    // by their source.
    instrumentLabel->addMouseListener (this, false);
    addAndMakeVisible (*instrumentLabel);

    auto knob = std::make_unique<ClickableVolumeKnob>();
    knob->setLookAndFeel (&instrumentSelectorLookAndFeel);
    knob->setRange (0.0, 1.0, 0.01);
    // The notification arrives later from the message loop, when onValueChange and volumeKnob are
    // already set. The track then gets the value rounded to the knob's 0.01 steps.
    knob->setValue (manager.audioTrackManager.getVolume(), juce::sendNotificationAsync);
    knob->setMouseDragSensitivity (80);
    // The callback reads the member, not the local pointer, which is empty after the move below.
    knob->onValueChange = [this] { manager.audioTrackManager.setVolume ((float) volumeKnob->getValue()); };
    knob->onClick = [this] { showPluginWindow(); };
    knob->setTooltip ("Drag to change instrument volume. Click to open instrument UI");
    knob->setWantsKeyboardFocus (false);
    volumeKnob = std::move (knob);
    addAndMakeVisible (*volumeKnob);
    registerLearnBox ("synth-volume", *volumeKnob);

    updateInstrumentName();
    manager.audioTrackManager.addListener (this);
}

KvInstrumentSelector::~KvInstrumentSelector()
{
    volumeKnob->setLookAndFeel (nullptr);
    // Listener calls stop before the controls they use are destroyed; the window and browser go
    // before the controls too.
    manager.audioTrackManager.removeListener (this);
    instrumentLabel->removeMouseListener (this);
    pluginWindow.reset();
    pluginBrowser.reset();
    volumeKnob.reset();
    instrumentLabel.reset();
    headphonesButton.reset();
}

// Names the built-in sounds. Type 0 reads as an invitation to load something, and an unknown
// number falls back to a general name.
juce::String KvInstrumentSelector::getInstrumentTypeText (int type)
{
    switch (type)
    {
        case 0: return "Load Sound";
        case 1: return "Basic Sine";
        case 2: return "Basic Square";
        case 3: return "Basic Saw";
        case 4: return "Basic Triangle";
        default: return "Internal Instrument";
    }
}

void KvInstrumentSelector::updateInstrumentName()
{
    auto& track = manager.audioTrackManager;
    const auto* plugin = track.getHostedPlugin();
    // A hosted plug-in's own name takes precedence over the built-in type.
    instrumentLabel->setText (plugin != nullptr ? plugin->getName() : getInstrumentTypeText (track.getInstrumentType()),
                              juce::dontSendNotification);
}

void KvInstrumentSelector::resized()
{
    const auto H = (float) getHeight(), W = (float) getWidth();
    const auto* top = getTopLevelComponent();
    // Without a parent the top-level component is this one, so the pointer is valid even before
    // the row is added to a window.
    const auto TW = (float) top->getWidth(), TH = (float) top->getHeight();

    const float m = 0.15f * H, b = 0.55f * H, c = 0.7f * H;
    // The extra margin follows the window, the other sizes the row height. In a 2048 by 1536
    // window it is 15; with a row 300 by 40, the button is then at x 27, 22 wide, and the knob at
    // x 245, 28 wide.
    const float g = 15.0f * juce::jmin (TH / 1536.0f, TW / 2048.0f);

    headphonesButton->setBounds (juce::roundToInt (2.0f * m + g), juce::roundToInt (H / 2.0f - b / 2.0f), juce::roundToInt (b),
                                 juce::roundToInt (b));
    volumeKnob->setBounds (juce::roundToInt (juce::jmax (W - 2.0f * m, 0.0f) - c - g), juce::roundToInt (H / 2.0f - c / 2.0f),
                           juce::roundToInt (c), juce::roundToInt (c));

    const auto font = getMainFont (0.42f * H, 0.1f);
    // The font is set only when the row height has changed it, which spares the label needless
    // repaints.
    if (instrumentLabel->getFont() != font)
    {
        instrumentLabel->setFont (font);
        instrumentLabel->repaint();
    }

    // Reads the bounds set above, so the button and knob must be placed first. In the same example
    // the label runs from 55 to 239; a very narrow row leaves it width 0.
    const int left = headphonesButton->getRight() + (int) m;
    const int right = volumeKnob->getX() - (int) m;
    instrumentLabel->setBounds (left, 0, juce::jmax (0, right - left), getHeight());
}

void KvInstrumentSelector::mouseDown (const juce::MouseEvent& e)
{
    // Presses on the row's own background arrive here too and are ignored.
    if (e.eventComponent == instrumentLabel.get())
        showPluginBrowser();
}

void KvInstrumentSelector::showPluginBrowser()
{
    auto* top = getTopLevelComponent();

    if (pluginBrowser != nullptr && pluginBrowser->isVisible())
    {
        // Modal state is ended only if the browser is the component that currently holds it,
        // before the panel is hidden.
        if (juce::Component::getCurrentlyModalComponent() == pluginBrowser.get())
            pluginBrowser->exitModalState (0);
        pluginBrowser->setVisible (false);
        return;
    }

    if (pluginBrowser == nullptr)
    {
        pluginBrowser = std::make_unique<KvPluginBrowserPanel> (manager.audioTrackManager);
        // If the selector is gone when the callback runs, the weak reference is null and nothing
        // happens.
        pluginBrowser->onInstrumentChosen = [safe = juce::WeakReference<KvInstrumentSelector> (this)] {
            if (auto* selector = safe.get())
                selector->showPluginWindow();
        };
        // This callback needs only the manager, which therefore has to outlive the browser.
        pluginBrowser->onLoadFailed = [&m = manager] (const juce::String& name, const juce::String& reason) {
            m.addPopupMessage (KvPopupType::blank, "The plug-in could not be loaded:\r\n\r\n" + name + "\r\n\r\n" + reason, {});
        };
        // Added without being shown; the size and content are set below on each opening.
        top->addChildComponent (*pluginBrowser);
    }

    const auto TW = (float) top->getWidth(), TH = (float) top->getHeight();
    // The panel takes 70% of the window and is centred: a width of 1000 gives x 150 and width 700.
    // Doing this at each opening picks up a resized window.
    pluginBrowser->setBounds (juce::roundToInt ((TW - 0.7f * TW) / 2.0f), juce::roundToInt ((TH - 0.7f * TH) / 2.0f),
                              juce::roundToInt (0.7f * TW), juce::roundToInt (0.7f * TH));

    pluginBrowser->openBrowser();
    pluginBrowser->setAlwaysOnTop (true);
    pluginBrowser->toFront (true);
}

void KvInstrumentSelector::showPluginWindow()
{
    auto* plugin = manager.audioTrackManager.getHostedPlugin();
    // With a built-in sound there is no plug-in window to open, so the click has no effect.
    if (plugin == nullptr)
        return;

    // The window needs the editor, which is found through the parents. If there is none yet, the
    // pointer stays null and the next click tries again.
    if (pluginWindow == nullptr && getParentComponent() != nullptr)
    {
        // The program's editor: the first ancestor that is a processor editor.
        if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
        {
            pluginWindow = std::make_unique<KvPluginWindow> (editor);
            pluginWindow->onSpaceBarPressed = [&m = manager] { toggleTransport (m); };
        }
    }

    if (pluginWindow != nullptr)
        pluginWindow->showPluginWindow (plugin);
}

void KvInstrumentSelector::toggleTransport (KvManager& m)
{
    auto& playhead = m.playhead;
    // While the playhead is synced to the host, a local toggle is ignored.
    if (playhead.isSyncToHost())
        return;

    // In Keyboard mode either kind of playing counts, so one press stops whichever is running; in
    // the other modes keyboard playing is not looked at.
    const bool playing = playhead.isPlaying()
        || (m.performanceManager.getSequencerMode() == KvSequencerMode::Keyboard && playhead.isKeyboardPlaying());
    playhead.requestPlaying (! playing);
}

void KvInstrumentSelector::instrumentAboutToChange()
{
    // Replaces the plug-in pointer given to the window with null before the instrument changes.
    // The window object is kept for the next plug-in.
    if (pluginWindow != nullptr)
        pluginWindow->showPluginWindow (nullptr);
}

void KvInstrumentSelector::volumeChanged (float v)
{
    // Without a notification the knob does not call setVolume again for a change that came from
    // the track.
    volumeKnob->setValue (v, juce::dontSendNotification);
}

void KvInstrumentSelector::instrumentChanged (const juce::String&)
{
    // The name is read from the track again, so the choice between plug-in and built-in text stays
    // in one place.
    updateInstrumentName();
}
