#pragma once

#include "model/manager/KvManager.h"
#include "model/riff/KvSequencer.h"
#include "ui/common/KvDefaultLAF.h"
#include "ui/common/KvDrawableButton.h"
#include "ui/common/KvPalette.h"
#include "ui/common/KvLabelledSlider.h"
#include "ui/sequencer/KvMidiExport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

// The six small controls at the right of a riff's gate-grid row, acting on that riff alone:
// "0.5x" and "2x" stretch the note timing, export (click: save dialog, drag: drag the riff out),
// lock (no randomisation), octave (-24..+24 semitones) and clear.
class KvGridController : public juce::Component,
                         private KvSequencer::Listener,
                         private KvManager::Listener,
                         private juce::LookAndFeel_V4,
                         private juce::Slider::Listener
{
public:
    // The export button of a row: a drag export button with its fixed name and style.
    class SequencerExportButton : public KvDragExportButton
    {
    public:
        SequencerExportButton (std::function<void (juce::Component&)> onExportDrag, std::function<void()> onExportClick)
            : KvDragExportButton ("exportSequencer", juce::DrawableButton::ImageOnButtonBackground,
                                  std::move (onExportDrag), std::move (onExportClick))
        {
        }
    };

    KvGridController (std::uint8_t riffIndex, KvManager& manager, KvDefaultLAF& defaultLookAndFeel);
    ~KvGridController() override;

    void resized() override;

    // The controls' actions.
    void stretch (double factor); // one undo step
    void clear();                 // one undo step; the gate-grid blocks stay
    void setLocked (bool locked); // no undo step
    void dragExportRiff (juce::Component& source);
    void clickExportRiff();

    // The octave index (0..4) for a slider value, and the slider value for an index.
    static int octaveIndexForValue (double value);
    static double valueForOctaveIndex (int index);

    KvManager& manager;
    const std::uint8_t riffIndex;
    KvSequencer& sequencer;
    std::unique_ptr<juce::TextButton> halfSpeedButton;
    std::unique_ptr<juce::TextButton> doubleSpeedButton;
    std::unique_ptr<SequencerExportButton> exportButton;
    std::unique_ptr<KvDrawableButton> lockButton;
    std::unique_ptr<KvLabelledSlider> octaveControl;
    juce::Slider* octaveSlider = nullptr;
    std::unique_ptr<KvDrawableButton> clearButton;
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::unique_ptr<juce::Drawable> exportImage, lockImage, clearImage;

    // The moment of an export (its file name); tests fix it.
    std::function<juce::Time()> clock = [] { return juce::Time::getCurrentTime(); };

    inline static const juce::Colour textOffColour { mutedText }, textOnColour { primaryText }, lockOnColour { 0xff5c3a48 };

private:
    void octaveChanged (std::uint8_t riff, std::uint8_t octave) override;
    void lockedChanged (std::uint8_t riff, bool locked) override;
    void selectedRiffsMaskChanged (std::uint8_t mask) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvGridController)
};
