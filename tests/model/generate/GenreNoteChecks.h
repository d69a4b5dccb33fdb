#pragma once

// Checks shared by the style tests whose generators yield notes with their records: golden riffs
// of fixed seeds, and what a style leaves in a riff after writing them.

#include "model/generate/KvGenreGenerator.h"
#include "model/riff/KvSequencer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace genretest
{
struct GoldenNote
{
    int start, length, pitch, velocity, accented, ratchetIndex, step;
    const char* role;
};

inline void expectGolden (const std::vector<ArticulatedNote>& notes, const std::vector<GoldenNote>& golden)
{
    ASSERT_EQ (notes.size(), golden.size());
    for (size_t i = 0; i < golden.size(); ++i)
    {
        SCOPED_TRACE ("note " + std::to_string (i));
        const auto& n = notes[i];
        const auto& g = golden[i];
        EXPECT_EQ (n.note.start, g.start);
        EXPECT_EQ (n.note.length, g.length);
        EXPECT_EQ ((int) n.note.pitch, (int) g.pitch);
        EXPECT_EQ (n.articulation.velocity, g.velocity);
        EXPECT_EQ (n.articulation.accented, g.accented);
        EXPECT_EQ (n.articulation.ratchetIndex, g.ratchetIndex);
        EXPECT_EQ (n.articulation.step, g.step);
        EXPECT_STREQ (n.articulation.role, g.role);
        EXPECT_EQ (n.articulation.active, 1);
        EXPECT_FALSE (n.note.continuation);
        EXPECT_FALSE (n.note.locked);
    }
}

// What the riff can take: at most 128 notes, each starting inside the pattern and after the one
// before it, lasting 1..(3200 - start), with a velocity of 1..127.
inline ::testing::AssertionResult notesFitThePattern (const std::vector<ArticulatedNote>& notes)
{
    if (notes.size() > 128)
        return ::testing::AssertionFailure() << notes.size() << " notes";
    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto& n = notes[i];
        if (n.note.start >= 3200 || n.note.length < 1 || n.note.start + n.note.length > 3200)
            return ::testing::AssertionFailure() << "note " << i << " at " << n.note.start << " for " << n.note.length;
        if (n.articulation.velocity < 1 || n.articulation.velocity > 127)
            return ::testing::AssertionFailure() << "note " << i << " velocity " << n.articulation.velocity;
        if (i > 0 && notes[i - 1].note.start >= n.note.start)
            return ::testing::AssertionFailure() << "note " << i << " at " << n.note.start << " not after "
                                                 << notes[i - 1].note.start;
    }
    return ::testing::AssertionSuccess();
}

// The riff holds exactly the expected notes and, in the same order, their records; a step's volume
// and lane entry hold the velocity of the last note written on it. The caller holds the riff's lock.
inline void expectRiffHolds (const KvSequencer& r, const std::vector<ArticulatedNote>& expected)
{
    const auto& records = riffArticulations[(size_t) r.riffIndex];
    ASSERT_EQ (r.notes.size(), expected.size());
    ASSERT_EQ (records.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE ("note " + std::to_string (i));
        const auto& want = expected[i].articulation;
        EXPECT_EQ (r.notes[i], expected[i].note);
        EXPECT_EQ (records[i].velocity, want.velocity);
        EXPECT_EQ (records[i].accented, want.accented);
        EXPECT_EQ (records[i].ratchetIndex, want.ratchetIndex);
        EXPECT_EQ (records[i].step, want.step);
        EXPECT_STREQ (records[i].role, want.role);
    }

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const int step = expected[i].note.start / 100;
        if (i + 1 < expected.size() && expected[i + 1].note.start / 100 == step)
            continue; // a later note on the same step wrote last
        EXPECT_EQ (r.steps[(size_t) step].volume, expected[i].articulation.velocity) << "step " << step;
        EXPECT_EQ (r.volumeLane[(size_t) step], expected[i].articulation.velocity) << "step " << step;
    }
}
} // namespace genretest
