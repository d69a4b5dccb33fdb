/*
 * Builds a fresh manager for each test, on a stub processor and a playhead, and blanks its riffs
 * before the test body runs. A test then takes a riff through freshRiff, writes notes into it, and
 * compares the outcome as text from describe or through the two counters. Notes sit in the riff
 * but their records sit in riffArticulations, so both must be reset together.
 */
#pragma once

// A manager with its six riffs, for genre tests that write into riffs.

#include "engine/KvPlayhead.h"
#include "model/core/KvCallbackLockOwner.h"
#include "model/generate/KvGenreGenerator.h"
#include "model/manager/KvManager.h"
#include "model/riff/KvSequencer.h"
#include "model/riff/BlankRiffs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <sstream>
#include <string>

namespace genretest
{
struct CountingProcessor : KvCallbackLockOwner
{
    const juce::CriticalSection& getCallbackLock() const noexcept override { return callbackLock; }
    void updateHostDisplayForStateChange() override { ++hostDisplayUpdates; }

    juce::CriticalSection callbackLock;
    std::atomic<int> hostDisplayUpdates { 0 };
};

struct GlobalVolumesCounter : KvManager::Listener
{
    void globalVolumesChanged() override { ++calls; }
    int calls = 0;
};

struct GenreRiffTest : ::testing::Test
{
    CountingProcessor processor;
    KvPlayhead playhead;
    // Declared after the processor and playhead it is built on, so it is destroyed before them.
    std::unique_ptr<KvManager> manager = std::make_unique<KvManager> (&processor, playhead);

    void SetUp() override
    {
        lurvex::test::pumpMessages (5);
        lurvex::test::blankAllRiffs (*manager);
    }

    // Runs while the manager still exists, since gtest destroys the fixture's members only after
    // TearDown.
    void TearDown() override { lurvex::test::pumpMessages (5); }

    KvSequencer& riff (int i) { return *manager->sequencers[(std::size_t) i]; }

    // A riff in C minor, pitch range 48..84, range 0..31, without notes.
    KvSequencer& freshRiff (int i)
    {
        auto& r = riff (i);
        // Held until return only, so a caller that goes on to touch the riff must lock again.
        const juce::ScopedLock sl (r.lock);
        r.scale.setRoot (0);
        r.scale.setScaleType (4);
        r.dice.pitchRange = juce::Range<int> (48, 84);
        r.dice.rootGhostFill = 0;
        r.range = KvSequencerRange {};
        r.notes.clear();
        for (auto& s : r.steps)
            s = KvStep {};
        // Stale records would otherwise outnumber the emptied notes.
        riffArticulations[(std::size_t) i].clear();
        return r;
    }

    // The riff's notes with their articulation velocity and role, one line each.
    static std::string describe (const KvSequencer& r)
    {
        std::ostringstream os;
        const auto records = getArticulatedNotes (r);
        for (const auto& a : records)
            os << a.note.start << ' ' << a.note.length << ' ' << (int) a.note.pitch << ' ' << a.articulation.velocity << ' '
               << a.articulation.role << '\n';
        return os.str();
    }
};
} // namespace genretest
