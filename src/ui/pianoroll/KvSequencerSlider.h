#pragma once

#include "model/core/KvNote.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <map>

class KvManager;
class KvRiffView;
class KvSequencer;

// The value of one step in the focused riff's edit lane (volume or repeat count), drawn inside
// the riff view's step column as a line from the bottom, a dot and the number, with bars on
// locked steps. Display only: every mouse event passes through to the riff view.
class KvSequencerSlider : public juce::Component
{
public:
    struct LaneAccessors
    {
        std::function<std::uint8_t&(KvStep&)> value;
        std::function<bool&(KvStep&)> lock;
        juce::NormalisableRange<float> range;
    };

    KvSequencerSlider (KvManager& manager, KvRiffView* view, std::uint8_t stepIndex, std::uint8_t riff);

    // Points the slider at another riff and repaints it.
    void setRiff (std::uint8_t riff);
    std::uint8_t getStepIndex() const noexcept { return stepIndex; }
    KvSequencer* getSequencer() const noexcept { return sequencer; }

    void paint (juce::Graphics&) override;

    // What a paint draws, read from the riff under its lock (the audio thread may rewrite it).
    struct Content
    {
        bool visible = false; // a lane of the table, an active block and a note on the step
        int value = 0;
        float normalised = 0; // 0..1
        bool locked = false;
        bool inRange = true;
        bool lockedInEveryLane = false;
        bool lastStep = false;
        int pitchSpan = 0; // of the riff's generation pitch range
    };
    Content readContent() const;

    // The colours of the lock bars and of the line and dot for a content.
    static juce::Colour lockBarColour (const Content&);
    static juce::Colour lineColour (const Content&);

private:
    KvManager& manager;
    KvRiffView* view;
    KvSequencer* sequencer;
    const std::uint8_t stepIndex;
    std::map<KvMode, LaneAccessors> lanes;
};
