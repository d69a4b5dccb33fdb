/*
 * Passes edits from a tempo bar and a play button to the playhead, and writes the playhead's
 * listener callbacks back into the controls without notification, so an update from there doesn't
 * return as a new edit. A tempo gesture opens an undo transaction in sliderDragStarted and closes
 * it through endTempoGesture, reached from the drag end, the timer or the hide watcher. The play
 * button doesn't flip itself on a click: it requests a change and shows what isTransportOn() reads
 * afterwards.
 */
#include "ui/controls/KvTransportComponent.h"

#include "resources/KvImageRegistry.h"
#include "model/manager/KvManager.h"
#include "ui/common/KvUiHelpers.h"

#include <cmath>

namespace
{
constexpr int lostReleaseCheckMs = 100;
}

//==================================================================================================
void KvTransportComponent::KvTransportSlider::mouseDown (const juce::MouseEvent& e)
{
    // The base mouseDown is skipped for the left button, so no drag and no drag undo step begin;
    // typing into the box takes over.
    if (e.mods.isLeftButtonDown())
    {
        showTextBox();
        return;
    }
    juce::Slider::mouseDown (e);
}

double KvTransportComponent::KvTransportSlider::snapValue (double attemptedValue, juce::Slider::DragMode dragMode)
{
    // A drag to 120.37 gives 120, while typed values keep the 0.01 interval set in the
    // constructor.
    if (dragMode != juce::Slider::notDragging)
        return std::round (attemptedValue);

    // The framework compares a typed value with the current one before it applies range and
    // interval: snapped here already, a value that rounds to the current tempo is no change and
    // opens no undo step.
    return juce::NormalisableRange<double> (getMinimum(), getMaximum(), getInterval()).snapToLegalValue (attemptedValue);
}

double KvTransportComponent::KvTransportSlider::getValueFromText (const juce::String& text)
{
    auto t = text.trim();
    // Leading plus signs are stripped for this test, so "+ 128" counts as a number. The base
    // method receives the untouched text.
    while (t.startsWithChar ('+'))
        t = t.substring (1).trimStart();
    const auto number = t.initialSectionContainingOnly ("0123456789.,-");
    // "abc" leaves an empty section and "-." has no digit; both return the current value, which
    // means no change.
    if (! number.containsAnyOf ("0123456789"))
        return getValue();
    return juce::Slider::getValueFromText (text);
}

//==================================================================================================
KvTransportComponent::KvTransportComponent (KvManager& m) : manager (m)
{
    sliderLookAndFeel.fontHeightPercent = 40.0f;
    manager.playhead.addListener (this);

    tempoSlider.setSliderStyle (juce::Slider::LinearBarVertical);
    // The distance in pixels for a drag over the whole tempo range; a large value makes the drag
    // fine.
    tempoSlider.setMouseDragSensitivity (3000);
    tempoSlider.setRange (KvPlayhead::minBpm, KvPlayhead::maxBpm, 0.01);
    tempoSlider.setNumDecimalPlacesToDisplay (2);
    tempoSlider.setTextBoxIsEditable (true);
    tempoSlider.setSliderSnapsToMousePosition (false);
    tempoSlider.setValue (manager.playhead.getBpm(), juce::dontSendNotification);
    // The slider takes clicks itself and its children get none, so a press on the text reaches
    // KvTransportSlider::mouseDown.
    tempoSlider.setInterceptsMouseClicks (true, false);
    addAndMakeVisible (tempoSlider);
    tempoSlider.addListener (this);
    tempoSlider.setTooltip ("When Sync is active it displays the BPM from the hosted DAW, When not you can adjust the BPM to set your preferred tempo.");
    tempoSlider.setLookAndFeel (&sliderLookAndFeel);

    playButton.setImages (getDrawable ("PlayV2"), nullptr, nullptr, nullptr, getDrawable ("StopV2"));
    playButton.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    playButton.addShortcut (juce::KeyPress (juce::KeyPress::spaceKey));
    playButton.imageInsetPercent = 30;
    playButton.imageOffsetXPercent = 30.0f;
    addAndMakeVisible (playButton);
    // With automatic toggling off, the toggle state seen in playButtonClicked is still the one
    // from before the click.
    playButton.setClickingTogglesState (false);
    playButton.setToggleState (isTransportOn(), juce::dontSendNotification);
    playButton.onClick = [this] { playButtonClicked(); };
    playButton.setTooltip ("Play / Stop");
}

KvTransportComponent::~KvTransportComponent()
{
    // Timer and slider callbacks stop first, then a step still open is closed.
    stopTimer();
    tempoSlider.removeListener (this);
    tempoTransaction.reset();
    manager.playhead.removeListener (this);
    tempoSlider.setLookAndFeel (nullptr);
}

void KvTransportComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    const int s = juce::jmin (w, h);
    playButton.setBounds (4, -1, s, h);
    // The slider starts o pixels inside the button's square and, being w - s wide, ends o pixels
    // before the right edge.
    const int o = nearestEven (0.28 * h);
    tempoSlider.setBounds (s - o, 0, w - s, h);
}

//==================================================================================================
bool KvTransportComponent::isTransportOn() const
{
    const auto& playhead = manager.playhead;
    // Keyboard mode has a playing state of its own, so the button must read the one that fits the
    // mode.
    return manager.performanceManager.isKeyboardMode() ? playhead.isKeyboardPlaying() : playhead.isPlaying();
}

void KvTransportComponent::playButtonClicked()
{
    const bool playing = playButton.getToggleState();
    // Key states are reset before the start is requested, and not on a stop.
    if (! playing && manager.performanceManager.getSequencerMode() == KvSequencerMode::Playback)
        manager.performanceManager.resetKeyStates (false);
    manager.playhead.requestPlaying (! playing);
}

void KvTransportComponent::playingChanged (bool)
{
    // The callback's argument is ignored because the state to show depends on the mode.
    playButton.setToggleState (isTransportOn(), juce::dontSendNotification);
}

void KvTransportComponent::bpmChanged (double bpm)
{
    tempoSlider.setValue (bpm, juce::dontSendNotification);
}

//==================================================================================================
void KvTransportComponent::sliderValueChanged (juce::Slider* s)
{
    if (s == &tempoSlider)
        manager.playhead.setBpm (tempoSlider.getValue());
}

void KvTransportComponent::sliderDragStarted (juce::Slider* s)
{
    // A second start during an open gesture keeps the existing transaction.
    if (s != &tempoSlider || tempoTransaction != nullptr)
        return;
    tempoTransaction = std::make_unique<TempoTransaction> (manager.undoHistory);
    startTimer (lostReleaseCheckMs);
}

void KvTransportComponent::sliderDragEnded (juce::Slider* s)
{
    if (s != &tempoSlider)
        return;
    endTempoGesture();
    restoreEditorKeyboardFocus (*this);
}

void KvTransportComponent::endTempoGesture()
{
    // Calling this twice does no harm: stopping an idle timer and resetting an empty pointer have
    // no effect.
    stopTimer();
    tempoTransaction.reset();
}

void KvTransportComponent::timerCallback()
{
    if (! tempoSlider.isMouseButtonDown (true))
        endTempoGesture();
}
