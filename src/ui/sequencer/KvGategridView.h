#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

class KvManager;

// Stand-in for one riff's gate-grid row.
class KvGategridView : public juce::Component
{
public:
    KvGategridView (std::uint8_t riffIndex, KvManager& m) : riff (riffIndex), manager (m) {}

    // While suspended the row does not follow the playback position.
    void setPlaybackPaintingSuspended (bool suspended) { playbackPaintingSuspended = suspended; }

    const std::uint8_t riff;
    KvManager& manager;
    bool playbackPaintingSuspended = false;
};
