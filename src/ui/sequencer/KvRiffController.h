#pragma once

#include "model/manager/KvManager.h"
#include "model/riff/KvSequencer.h"
#include "ui/common/KvDrawableButton.h"
#include "ui/common/KvPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

// A thin bar at the selector's right edge showing the riff's MIDI activity while the riff sounds.
class KvMidiMeter : public juce::Component, private juce::Timer
{
public:
    KvMidiMeter (std::uint8_t riffIndex, KvManager& manager);
    ~KvMidiMeter() override;

    void setActive (bool shouldBeActive);
    bool isActive() const noexcept { return active; }

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    KvManager& manager;
    const std::uint8_t riffIndex;

private:
    bool active = false;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> level;
};

// The riff number button of a row: a click adds the riff to the selection or removes it, a
// double-click selects it alone; dragging it out onto another selector exchanges the two riffs,
// and a library riff lane dropped on it copies that riff's notes in.
class KvRiffSelectorButton : public juce::Button,
                             public juce::DragAndDropTarget,
                             private KvSequencer::Listener,
                             private KvManager::Listener
{
public:
    KvRiffSelectorButton (KvManager& manager, std::uint8_t riffIndex);
    ~KvRiffSelectorButton() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void resized() override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    // The image that follows the pointer while the riff is dragged.
    juce::Image createDragImage();

    // The riff's colour on the selector, its drag image and the row's icons.
    static juce::Colour colourFor (std::uint8_t riffIndex);
    // The selector's stripe width for a button width.
    static int stripeWidth (int width);

    bool isRiffSelected() const;

    KvManager& manager;
    KvSequencer& sequencer;
    const std::uint8_t riffIndex;
    bool dragStarted = false;
    bool dragHover = false;
    KvMidiMeter meter;

private:
    void sequencerActiveChanged (bool active) override;
    void selectedRiffsMaskChanged (std::uint8_t mask) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvRiffSelectorButton)
};

// One riff's row at the left of the sequencer panel: the selector and the regenerate, remix,
// solo and mute buttons, which act on this riff alone.
class KvRiffController : public juce::Component,
                         private KvSequencer::Listener,
                         private KvManager::Listener,
                         private juce::LookAndFeel_V4
{
public:
    KvRiffController (std::uint8_t riffIndex, KvManager& manager);
    ~KvRiffController() override;

    void resized() override;

    // The row's actions, each one undo step.
    void setSolo (bool solo);
    void setMute (bool mute);
    void regenerate();
    void remix();

    KvManager& manager;
    const std::uint8_t riffIndex;
    std::unique_ptr<KvRiffSelectorButton> selectorButton;
    std::unique_ptr<juce::TextButton> soloButton;
    std::unique_ptr<juce::TextButton> muteButton;
    std::unique_ptr<KvDrawableButton> regenerateButton;
    std::unique_ptr<KvDrawableButton> remixButton;
    std::unique_ptr<juce::Drawable> regenerateImage, regeneratePressedImage, remixImage, remixPressedImage;

    inline static const juce::Colour soloOnColour { lockOnFill }, muteOnColour { 0xff4d534d }, textOffColour { mutedText },
        soloLitText { lockOnText }, muteLitText { 0xffe4ffb6 }, pressedIconColour { paleText };

private:
    void muteChanged (std::uint8_t riff, bool mute) override;
    void soloChanged (std::uint8_t riff, bool solo) override;
    void selectedRiffsMaskChanged (std::uint8_t mask) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvRiffController)
};

namespace Kv
{
// A copy of the registry image with its grey tones replaced by the colour.
std::unique_ptr<juce::Drawable> recolouredDrawable (const juce::String& key, juce::Colour colour);

// The grid of the riff and grid controllers: three columns and two rows of one fraction each,
// 1 px between them.
juce::Grid makeRowGrid();

// The top-level component's design scale: min(height / 1536, width / 2048).
double rowDesignScale (const juce::Component& c);

} // namespace Kv
