// MIDI files at and past the size the import takes: read in time proportional to their size, and
// refused unread beyond the bound.

#include "model/riff/KvMidiImport.h"
#include "support/NoteOnsOnlyMidiFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

namespace
{
using lurvex::test::noteOnsOnlyMidiFile;

double threadSeconds()
{
    timespec t {};
    ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

// Endless bytes, counted: what a device in a file's place delivers.
struct EndlessStream : juce::InputStream
{
    std::int64_t delivered = 0;
    juce::int64 getTotalLength() override { return -1; }
    bool isExhausted() override { return false; }
    juce::int64 getPosition() override { return delivered; }
    bool setPosition (juce::int64) override { return false; }
    int read (void* dest, int n) override
    {
        std::memset (dest, 0, (std::size_t) n);
        delivered += n;
        return n;
    }
};
} // namespace

TEST (MidiImportReader, NoteOnsWithoutNoteOffsUpToTheBoundAreReadInLinearTime)
{
    const auto bytes = noteOnsOnlyMidiFile (kvMaxMidiImportBytes - 64);
    ASSERT_LE (bytes.getSize(), kvMaxMidiImportBytes);

    // The thread's processor time, which other processes on a busy machine do not inflate: well
    // under a second here, twenty seconds and more with the pairing that was quadratic.
    juce::MemoryInputStream in (bytes, false);
    const auto start = threadSeconds();
    const auto result = readMidiImport (in, KvNoteLength::n1_16, 32);
    EXPECT_LT (threadSeconds() - start, 5.0);

    ASSERT_TRUE (result.ok);
    // One tick apart at 480 per quarter: every note is far shorter than a step, and the first
    // 32 steps hold 3840 ticks of them, reduced to one voice.
    EXPECT_EQ (result.notes.size(), (std::size_t) kvMaxNotes);
    EXPECT_GT (result.skipped, 0);
}

TEST (MidiImportReader, AStreamPastTheBoundIsRefusedAfterReadingOneByteMore)
{
    auto over = noteOnsOnlyMidiFile (kvMaxMidiImportBytes);
    juce::MemoryInputStream in (over, false);
    const auto refused = readMidiImport (in, KvNoteLength::n1_16, 32);
    EXPECT_FALSE (refused.ok);
    EXPECT_EQ (refused.reason, "the file is too large");

    EndlessStream endless;
    const auto endlessResult = readMidiImport (endless, KvNoteLength::n1_16, 32);
    EXPECT_FALSE (endlessResult.ok);
    EXPECT_EQ (endlessResult.reason, "the file is too large");
    EXPECT_LE (endless.delivered, (std::int64_t) kvMaxMidiImportBytes + 65536);
}
