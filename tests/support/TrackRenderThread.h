#pragma once

// Renders blocks of an audio track on a thread of its own, as the audio thread does, while a test
// changes the instrument from its own thread: every block starts a note in one riff and ends
// another one.

#include "engine/KvAudioTrackManager.h"

#include <atomic>
#include <thread>

namespace lurvex::test
{
class TrackRenderThread
{
public:
    explicit TrackRenderThread (KvAudioTrackManager& trackToRender, int blockSizeToUse = 256)
        : track (trackToRender), blockSize (blockSizeToUse), thread ([this] { run(); })
    {
    }

    ~TrackRenderThread() { stop(); }

    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

    // Waits until this many more blocks have been rendered.
    void waitForBlocks (int count)
    {
        const int target = blocks.load() + count;
        while (blocks.load() < target && ! stopping.load())
            std::this_thread::yield();
    }

    std::atomic<int> blocks { 0 };
    std::atomic<int> audibleBlocks { 0 };

private:
    void run()
    {
        juce::MidiBuffer riffs[6];
        juce::AudioBuffer<float> out (2, blockSize);
        for (auto& r : riffs)
            r.ensureSize (1024);

        for (int b = 0; ! stopping.load(); ++b)
        {
            for (auto& r : riffs)
                r.clear();

            riffs[b % 6].addEvent (juce::MidiMessage::noteOn (1 + b % 6, 40 + b % 50, (juce::uint8) 100), b % blockSize);
            riffs[(b + 3) % 6].addEvent (juce::MidiMessage::noteOff (1 + (b + 3) % 6, 40 + (b + 20) % 50),
                                         blockSize / 2);
            out.clear();
            track.render (out, riffs);
            if (out.getMagnitude (0, 0, blockSize) > 0.0f)
                ++audibleBlocks;
            ++blocks;
        }
    }

    KvAudioTrackManager& track;
    const int blockSize;
    std::atomic<bool> stopping { false };
    std::thread thread;
};
} // namespace lurvex::test
