// fuzz_load_state's seeds and every regression case it found, replayed in the ordinary (and
// sanitizer) test runs.
#include "fuzz/StateFuzzHarness.h"
#include "fuzz/StateSeedStreams.h"

#include <gtest/gtest.h>

namespace
{
juce::File caseFolder (const char* kind)
{
    // The folders sit beside the test data directory, under its parent: fuzz/corpus/load_state for
    // the seeds and fuzz/regressions/load_state for found cases.
    return juce::File (LURVEX_TEST_DATA_DIR).getParentDirectory().getChildFile ("fuzz").getChildFile (kind).getChildFile ("load_state");
}
} // namespace

TEST (StateFuzzCases, CommittedSeedsAreWhatTheWritersProduce)
{
    const auto folder = caseFolder ("corpus");
    // LURVEX_WRITE_GOLDEN=1 rewrites the seeds after a deliberate change of the format.
    const bool rewrite = juce::SystemStats::getEnvironmentVariable ("LURVEX_WRITE_GOLDEN", {}) == "1";
    for (const auto& [name, bytes] : lurvex::fuzz::stateSeedStreams())
    {
        const auto file = folder.getChildFile (juce::String (name) + ".kvst");
        if (rewrite)
        {
            folder.createDirectory();
            ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        }
        // Outside a rewrite, a missing seed file leaves this block empty, so both expectations
        // report it by name and the loop still goes on to the remaining seeds.
        juce::MemoryBlock stored;
        EXPECT_TRUE (file.loadFileAsData (stored)) << name;
        EXPECT_EQ (stored, bytes) << name << ": rerun with LURVEX_WRITE_GOLDEN=1";
    }
}

TEST (StateFuzzCases, EveryCaseLoadsOrFailsCleanly)
{
    KvPlayhead playhead;
    KvManager manager { nullptr, playhead };
    const auto baseline = lurvex::fuzz::settledBaseline (manager);

    juce::Array<juce::File> files;
    for (const auto* kind : { "corpus", "regressions" })
        files.addArray (caseFolder (kind).findChildFiles (juce::File::findFiles, false));
    // A wrong or empty folder would give an empty list, and the loop below would then pass without
    // testing anything.
    EXPECT_GE (files.size(), 4);

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        lurvex::fuzz::exerciseStateLoad (manager, baseline, static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize());
        // One manager serves all the files, so the state must be back at the baseline after each;
        // otherwise one case's leftovers would change what the next one starts from.
        EXPECT_EQ (lurvex::fuzz::saveManagerState (manager), baseline);
    }
}
