// The fuzz targets' seeds and every regression case they ever found, replayed in the ordinary
// (and sanitizer) test runs, so that a fixed fault stays fixed without a fuzzing build.
#include "fuzz/KslFuzzHarness.h"
#include "fuzz/KslSeedStreams.h"

#include <gtest/gtest.h>

namespace
{
// The fuzz folder is a sibling of the test data folder, so both have to stay under one parent.
juce::File fuzzFolder()
{
    return juce::File (LURVEX_TEST_DATA_DIR).getParentDirectory().getChildFile ("fuzz");
}

// Collects one target's corpus and regression files without descending into subfolders, and sorts
// them so that the replay order does not depend on the file system.
juce::Array<juce::File> casesOf (const char* target)
{
    juce::Array<juce::File> files;
    for (const auto* kind : { "corpus", "regressions" })
        files.addArray (fuzzFolder().getChildFile (kind).getChildFile (target).findChildFiles (juce::File::findFiles, false));
    files.sort();
    return files;
}
} // namespace

TEST (KslFuzzCases, CommittedSeedsAreWhatTheWriterProduces)
{
    // Both corpus folders must hold the same seed streams byte for byte; files under regressions
    // are not compared.
    for (const auto* target : { "reader", "element_map" })
    {
        const auto folder = fuzzFolder().getChildFile ("corpus").getChildFile (target);
        for (const auto& [name, bytes] : lurvex::fuzz::kslSeedStreams())
        {
            juce::MemoryBlock stored;
            EXPECT_TRUE (folder.getChildFile (juce::String (name) + ".kvst").loadFileAsData (stored)) << target << "/" << name;
            EXPECT_EQ (stored, bytes) << target << "/" << name << ": run make_ksl_corpus";
        }
    }
}

TEST (KslFuzzCases, ReaderSurvivesEveryCase)
{
    const auto files = casesOf ("reader");
    // With the folders absent, casesOf returns an empty list and the loop would pass without
    // reading anything; this floor makes that a failure.
    EXPECT_GE (files.size(), 6);
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        lurvex::fuzz::exerciseReader (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize());
    }
}

TEST (KslFuzzCases, ElementMapRewritesEveryCaseSoundly)
{
    const auto files = casesOf ("element_map");
    EXPECT_GE (files.size(), 6);
    for (const auto& file : files)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        // exerciseElementMap gives its verdict as a bool, while exerciseReader above is only
        // required to return.
        EXPECT_TRUE (lurvex::fuzz::exerciseElementMap (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize()))
            << file.getFileName();
    }
}
