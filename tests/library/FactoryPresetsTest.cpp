// The factory presets carried inside the program: the table, their installation, their content,
// and the generator that made them giving the same bytes again.

#include "library/KvFactoryPresets.h"
#include "library/KvPresetManager.h"
#include "library/StateRecordFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

namespace factory_presets_test
{

using namespace staterec;

namespace
{
// Gives back an empty block when no resource has that name, so a missing preset shows up as a size
// of zero or as unequal bytes instead of a read through a null pointer. The block owns a copy, so
// callers may cut or change it without touching the embedded data.
juce::MemoryBlock embedded (const kvfactory::Entry& entry)
{
    int size = 0;
    const char* data = kvfactory::findResource (entry.resourceName.toRawUTF8(), size);
    return data != nullptr ? juce::MemoryBlock (data, (std::size_t) size) : juce::MemoryBlock();
}

// The result of the load is not looked at: a file that cannot be read gives an empty block. That
// fails a comparison with an embedded preset, since the table test requires those to be non-empty.
juce::MemoryBlock fileBytes (const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData (b);
    return b;
}

class FactoryPresetsTest : public ::testing::Test
{
protected:
    // Must stay ahead of presets, which is a reference bound through this holder when the fixture
    // is built.
    ManagerHolder holder;
    KvPresetManager& presets = *holder.manager.presetManager;
};

TEST_F (FactoryPresetsTest, TableNamesEveryEmbeddedPresetAndTheManagerListsThem)
{
    const auto& table = kvfactory::installTable();
    // Six styles of 50 presets come first and the zero state last: 6 * 50 + 1 = 301. Hence index
    // 50 is the first preset of the second style and index 299 the last of the sixth.
    ASSERT_EQ (table.size(), 301u);
    EXPECT_EQ (table.front().fileName, "Lurvex Bass Hooks 01.kvp");
    EXPECT_EQ (table.front().resourceName, "Lurvex_Bass_Hooks_01_kvp");
    EXPECT_EQ (table[50].fileName, "Lurvex Guitar Hybrid 01.kvp");
    EXPECT_EQ (table[299].fileName, "Lurvex Pulse 50.kvp");
    EXPECT_EQ (table.back().resourceName, "Zero_State_kvp");

    int size = 0;
    EXPECT_EQ (kvfactory::findResource ("No_Such_kvp", size), nullptr);

    std::set<std::string> distinct;
    for (const auto& entry : table)
    {
        const auto bytes = embedded (entry);
        ASSERT_GT (bytes.getSize(), 0u) << entry.fileName;
        // The length is passed explicitly because preset bytes may contain zeros, at which a plain
        // C string would end.
        distinct.insert (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()));
        // A preset's key is "F" plus its file name without the extension, so "Zero State.kvp" is
        // listed as "FZero State". User presets use "U" in the same place.
        EXPECT_EQ (presets.factoryPresets.count ("F" + entry.fileName.upToLastOccurrenceOf (".kvp", false, false)), 1u);
    }
    EXPECT_EQ (distinct.size(), table.size()); // no two presets alike
}

TEST_F (FactoryPresetsTest, StylePresetsCarryGenreTagsAndRiffs)
{
    const auto& table = kvfactory::installTable();
    // Stops one short of the end: the last entry is the zero state, which is not a style preset
    // and is not held to these rules.
    for (std::size_t i = 0; i + 1 < table.size(); ++i)
    {
        const auto key = "F" + table[i].fileName.upToLastOccurrenceOf (".kvp", false, false);
        SCOPED_TRACE (key);
        // Cleared for each preset, so that tags and riff flags left from the one before cannot
        // satisfy the checks.
        presets.presetInfo = {};
        presets.readPresetInfo (key);
        ASSERT_EQ (presets.infoPresetKey, key);
        // Only the first tag has to be set. The others may be zero, but none may exceed 67.
        EXPECT_GE (presets.presetInfo.genreTags[0], 1);
        for (auto tag : presets.presetInfo.genreTags)
            EXPECT_LE (tag, 67);
        // A flag of 0 marks a riff that has content, so this counts the filled riffs.
        const auto filled = std::count (presets.presetInfo.riffIsEmpty.begin(), presets.presetInfo.riffIsEmpty.end(), 0);
        EXPECT_GE (filled, 2);
    }

    // A style preset loads into the working state.
    presets.loadPreset ("FLurvex Lead Arps 17", false);
    EXPECT_EQ (presets.currentPresetKey, "FLurvex Lead Arps 17");
    EXPECT_FALSE (holder.riff (0).notes.empty());
}

TEST_F (FactoryPresetsTest, InstallRestoresMissingAndResizedFilesAndKeepsSameSizeEdits)
{
    const auto& table = kvfactory::installTable();
    const auto& deletedEntry = table[5 * 50 + 6]; // "Lurvex Pulse 07.kvp"
    ASSERT_EQ (deletedEntry.fileName, "Lurvex Pulse 07.kvp");
    const auto& truncatedEntry = table[3];
    const auto& editedEntry = table[120];

    const auto deleted = presets.factoryFolder.getChildFile (deletedEntry.fileName);
    const auto truncated = presets.factoryFolder.getChildFile (truncatedEntry.fileName);
    const auto edited = presets.factoryFolder.getChildFile (editedEntry.fileName);
    const auto extra = presets.factoryFolder.getChildFile ("Not Shipped.kvp");

    ASSERT_TRUE (deleted.deleteFile());
    auto cut = embedded (truncatedEntry);
    // One byte less is the smallest change that the size can reveal.
    cut.setSize (cut.getSize() - 1);
    ASSERT_TRUE (truncated.replaceWithData (cut.getData(), cut.getSize()));
    auto changed = embedded (editedEntry);
    // Flips bits in the last byte and keeps the size, so the installer is expected to leave this
    // file as an edit.
    static_cast<char*> (changed.getData())[changed.getSize() - 1] ^= 0x5a;
    ASSERT_TRUE (edited.replaceWithData (changed.getData(), changed.getSize()));
    ASSERT_TRUE (extra.replaceWithData (cut.getData(), cut.getSize()));

    // The next start.
    ManagerHolder next;
    const auto& restarted = *next.manager.presetManager;

    EXPECT_EQ (fileBytes (deleted), embedded (deletedEntry));
    EXPECT_EQ (fileBytes (truncated), embedded (truncatedEntry));
    EXPECT_EQ (fileBytes (edited), changed);
    EXPECT_EQ (restarted.factoryPresets.count ("FNot Shipped"), 1u);
    // The 301 shipped presets and the extra file, which is listed although the table does not name
    // it.
    EXPECT_EQ (restarted.factoryPresets.size(), 302u);
    EXPECT_TRUE (extra.deleteFile());
    // Put back by hand: the size still matches, so no later install would restore this file, and
    // the folder outlives the test.
    EXPECT_TRUE (edited.replaceWithData (embedded (editedEntry).getData(), embedded (editedEntry).getSize()));
}

TEST_F (FactoryPresetsTest, InstallIntoAPlaceTakenByAFolderLeavesTheFolder)
{
    // This only picks an unused name; the folder itself is made on the next line.
    const auto folder = juce::File::createTempFile ("factory");
    ASSERT_TRUE (folder.createDirectory());
    const auto& entry = kvfactory::installTable()[0];
    ASSERT_TRUE (folder.getChildFile (entry.fileName).createDirectory());
    ASSERT_TRUE (folder.getChildFile (entry.fileName).getChildFile ("keep").replaceWithText ("x"));

    presets.installFactoryPresets (folder);

    EXPECT_TRUE (folder.getChildFile (entry.fileName).getChildFile ("keep").existsAsFile());
    // The zero state is last in the table, so finding it whole shows that the installer went on
    // past the blocked first entry.
    EXPECT_EQ (fileBytes (folder.getChildFile ("Zero State.kvp")), embedded (kvfactory::installTable().back()));
    folder.deleteRecursively();
}

#ifdef LURVEX_FACTORY_TOOL
// The build ran the generator once to make the embedded bytes; running it again must give them
// byte for byte.
TEST_F (FactoryPresetsTest, GeneratorGivesTheEmbeddedBytesAgain)
{
    const auto output = juce::File::createTempFile ("factory-run");
    ::setenv ("ASAN_OPTIONS", "detect_leaks=0", 1); // for the child: JUCE's singletons at exit
    juce::ChildProcess tool;
    // The flags of 0 ask for neither output stream of the child, so no pipe has to be emptied
    // while the test waits.
    ASSERT_TRUE (tool.start (juce::StringArray { LURVEX_FACTORY_TOOL, output.getFullPathName() }, 0));
    // Waits up to two minutes. The exit code is read only after this, since it means nothing while
    // the tool still runs.
    ASSERT_TRUE (tool.waitForProcessToFinish (120000));
    ASSERT_EQ (tool.getExitCode(), 0u);

    for (const auto& entry : kvfactory::installTable())
        EXPECT_EQ (fileBytes (output.getChildFile (entry.fileName)), embedded (entry)) << entry.fileName;

    output.deleteRecursively();
}
#endif
} // namespace

} // namespace factory_presets_test
