#pragma once

// A manager with its six riffs for tests of the dice's generators. Each test starts from an empty
// riff in C minor with the dice's defaults and a seeded generator.

#include "engine/KvPlayhead.h"
#include "model/manager/KvManager.h"
#include "model/riff/KvSequencer.h"
#include "model/riff/BlankRiffs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace dicetest
{
inline KvNote note (int start, int length, int pitch, bool locked = false)
{
    KvNote n;
    n.start = (std::uint16_t) start;
    n.length = (std::uint16_t) length;
    n.pitch = (std::uint8_t) pitch;
    n.locked = locked;
    return n;
}

inline std::string describe (const KvNote& n)
{
    return std::to_string (n.start) + "/" + std::to_string (n.length) + "@" + std::to_string (n.pitch)
        + (n.locked ? "L" : "") + (n.continuation ? "C" : "");
}

inline std::string describe (const KvNoteList& notes)
{
    std::string s;
    for (const auto& n : notes)
        s += describe (n) + " ";
    return s;
}

// The i-th test seed, spread over the generator's 48 bits: small seeds would make the first draws
// of the framework's generator tiny, so every roll would start alike.
inline std::int64_t seed (int i)
{
    return (std::int64_t) (((std::uint64_t) (std::uint32_t) i * 0x9E3779B97F4A7C15ull) >> 16);
}

// How many 32-bit draws separate the generator's state from a generator started with the seed
// (-1 when it is not within the limit).
inline int drawsSince (std::int64_t seed, const juce::Random& generator, int limit = 4096)
{
    juce::Random reference (seed);

    for (int k = 0; k <= limit; ++k)
    {
        if (reference.getSeed() == generator.getSeed())
            return k;
        reference.nextInt();
    }

    return -1;
}

struct DiceGeneratorTest : ::testing::Test
{
    KvPlayhead playhead;
    std::unique_ptr<KvManager> manager = std::make_unique<KvManager> (nullptr, playhead);

    void SetUp() override
    {
        lurvex::test::pumpMessages (5);
        lurvex::test::blankAllRiffs (*manager);
        for (int i = 0; i < KvManager::numRiffs; ++i)
            freshRiff (i);
    }

    void TearDown() override { lurvex::test::pumpMessages (5); }

    KvSequencer& riff (int i = 0) { return *manager->sequencers[(size_t) i]; }
    KvDice& dice (int i = 0) { return riff (i).dice; }

    // An empty riff in C minor with the dice's default settings.
    KvSequencer& freshRiff (int i = 0)
    {
        auto& r = riff (i);
        const juce::ScopedLock sl (r.lock);
        r.scale.setRoot (0);
        r.scale.setScaleType (4);
        r.dice.pitchMap.buildScalePitchMap();
        r.notes.clear();
        r.bends.clear();
        for (auto& s : r.steps)
            s = KvStep {};
        r.locked = false;

        auto& d = r.dice;
        d.lockPitch = d.lockVolume = d.lockDensity = d.lockBend = false;
        d.pitchRange = juce::Range<int> (48, 84);
        d.volumeRange = juce::Range<int> (60, 127);
        d.densityRange = juce::Range<int> (1, 4);
        d.bendRange = juce::Range<int> (1, 3);
        d.riffComplexity = 40;
        d.rootNotes = 35;
        d.noteLength = 50;
        d.repeatNotes = true;
        d.staccatoNotes = 50;
        d.articulationBypass = false;
        d.densityNoteAmount = 0;
        d.bendNoteAmount = 0;
        d.bendShapes = KvBendShapes (1);
        d.random.setSeed (seed (0));
        return r;
    }
};
} // namespace dicetest
