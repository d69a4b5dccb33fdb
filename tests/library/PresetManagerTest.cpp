// The preset library's model and its preset files, under the test process's temporary HOME.

#include "engine/KvAppFolders.h"
#include "library/KvPresetManager.h"
#include "library/StateRecordFixture.h"

#include <gtest/gtest.h>

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

namespace preset_manager_test
{

using namespace staterec;

namespace
{
// Checks the preset manager's model and files with two managers working over the same folders: the
// source saves, the target loads, so whatever the target ends up with has travelled through a
// file. Other tests write damaged, cut or leftover files themselves and check that the working
// state, the old file and the current key survive. Popups pile up in each manager's queue, so it
// is drained before and between checks. Riff notes are edited under the riff's own lock.
struct CountingListener : KvPresetManager::Listener
{
    // Only the number of calls matters to these tests, so the keys and the active flag passed
    // along are dropped.
    int browserViews = 0, filterActive = 0, presetChanges = 0, previewChanges = 0, infoChanges = 0;
    void browserViewChanged() override { ++browserViews; }
    void genreFilterActiveChanged (bool) override { ++filterActive; }
    void currentPresetChanged (const juce::String&) override { ++presetChanges; }
    void previewPresetChanged (const juce::String&) override { ++previewChanges; }
    void presetInfoChanged (const juce::String&) override { ++infoChanges; }
};

// Returns the types alone, in queue order, so that a test can compare the result with a plain
// list. Draining also resets the queue for the next check.
std::vector<KvPopupType> drainPopups (KvManager& m)
{
    std::vector<KvPopupType> types;
    KvPopupType type;
    juce::String text;
    std::function<void (int)> onResult;
    while (m.popupController.popMessage (type, text, onResult))
        types.push_back (type);
    return types;
}

// A file that cannot be read gives an empty block, which then fails the comparison with the
// expected bytes.
juce::MemoryBlock fileBytes (const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData (b);
    return b;
}

class PresetManagerTest : public ::testing::Test
{
protected:
    // Both are built before a test saves anything, so the target has to scan before its
    // collections show a preset the source wrote.
    ManagerHolder source, target;
    KvPresetManager& presets = *source.manager.presetManager;
    const std::uint8_t noTags[3] = { 0, 0, 0 };

    void SetUp() override
    {
        // Building the managers may have queued popups, and later checks compare the whole queue.
        drainPopups (source.manager);
        drainPopups (target.manager);
    }

    void TearDown() override
    {
        // The folder outlives the test's managers, so its presets would otherwise be found by the
        // next test's scan.
        presets.userFolder.deleteRecursively();
        presets.userFolder.createDirectory();
    }

    // Removes the notes only; step counts and active blocks keep their values, so tests that
    // depend on those set them.
    void clearAllRiffs (KvManager& m)
    {
        for (auto& riff : m.sequencers)
        {
            const juce::ScopedLock sl (riff->lock);
            riff->notes.clear();
        }
    }
};

TEST_F (PresetManagerTest, FoldersKeysAndPaths)
{
    const auto root = getApplicationFolders().presetsFolder;
    EXPECT_EQ (presets.factoryFolder, root.getChildFile ("Factory"));
    EXPECT_EQ (presets.userFolder, root.getChildFile ("User"));
    EXPECT_EQ (presets.libraryFile, root.getChildFile ("library.kvx"));
    EXPECT_TRUE (presets.imageCacheFolder.isDirectory());

    struct Case
    {
        const char* key;
        juce::File expected;
    };
    // The first letter picks the folder and is not part of the file name. F leads to Factory, and
    // the X case shows that an unknown letter leads to User.
    const Case cases[] = {
        { "FZero State", presets.factoryFolder.getChildFile ("Zero State.kvp") },
        { "Xabc", presets.userFolder.getChildFile ("abc.kvp") },
        { "UBass 2", presets.userFolder.getChildFile ("Bass 2.kvp") },
        // A key that names no plain file names none.
        { "", juce::File() },
        { "U../x", juce::File() },
    };
    for (const auto& c : cases)
        EXPECT_EQ (presets.getPresetFilePath (c.key), c.expected) << c.key;

    // A leading '~' is part of the name, not the home folder, however long the name.
    for (const auto& name : { juce::String ("~x"), "~" + juce::String::repeatedString ("x", 98) })
        EXPECT_EQ (presets.getPresetFilePath ("U" + name).getFullPathName(),
                   presets.userFolder.getFullPathName() + "/" + name + ".kvp")
            << name;

    // Natural order, letter case ignored.
    KvPresetKeySet keys { "UBass 10", "UBass 2", "Ubass 2" };
    // \"Ubass 2\" equals \"UBass 2\" for this set, so three keys make two entries and the spelling
    // inserted first stays. Digits compare as numbers, which puts 2 before 10.
    ASSERT_EQ (keys.size(), 2u);
    EXPECT_EQ (*keys.begin(), "UBass 2");
}

// Building the manager is the step under test; the test itself saves nothing.
TEST_F (PresetManagerTest, ConstructionWritesZeroStateFromTheUnrolledRiffs)
{
    EXPECT_EQ (presets.currentPresetKey, "FZero State");
    EXPECT_EQ (presets.factoryPresets.count ("FZero State"), 1u);
    EXPECT_TRUE (presets.getPresetFilePath ("FZero State").existsAsFile());

    // The riffs were written before their first roll: the Zero State holds no notes.
    presets.readPresetInfo ("FZero State");
    // The read above fills presetInfo, where 1 marks a riff without notes.
    for (auto empty : presets.presetInfo.riffIsEmpty)
        EXPECT_EQ (empty, 1);
}

TEST_F (PresetManagerTest, BrowserViewAndGenreFilterNotifications)
{
    CountingListener l;
    presets.addListener (&l);

    presets.setBrowserView (4, -1);
    EXPECT_EQ (presets.browserView, KvBrowserView::All);
    // The index equals the number of packs, one past the last valid one, so the view still changes
    // to Pack but with -1 as its index.
    presets.setBrowserView (5, (std::int16_t) presets.packs.size());
    EXPECT_EQ (presets.browserView, KvBrowserView::Pack);
    EXPECT_EQ (presets.browserPackIndex, -1);
    EXPECT_EQ (l.browserViews, 2);

    presets.setGenreFilterActive (true);
    presets.setGenreFilterActive (true);
    presets.setGenreFilterActive (false);
    // Three calls make two changes, on and off; the repeated switching on is silent.
    EXPECT_EQ (l.filterActive, 2);

    presets.removeListener (&l);
}

TEST_F (PresetManagerTest, SaveAndLoadRoundTripTheWholeState)
{
    makeBusyState (source.manager);
    const std::uint8_t tags[3] = { 3, 7, 0 };
    ASSERT_TRUE (presets.savePreset ("UBusy", tags));
    EXPECT_EQ (presets.currentPresetKey, "UBusy");
    EXPECT_EQ (presets.userPresets.count ("UBusy"), 1u);

    auto& other = *target.manager.presetManager;
    // The target built its collections before the save, so it needs a new scan to list the preset.
    other.scanUserPresets();
    EXPECT_EQ (other.userPresets.count ("UBusy"), 1u);

    target.manager.setKeyScaleLock (false);
    CountingListener l;
    other.addListener (&l);
    other.loadPreset ("UBusy", false);
    other.removeListener (&l);

    EXPECT_TRUE (drainPopups (target.manager).empty());
    // Compares the serialised states as a whole, so any setting the preset failed to carry shows
    // up here.
    EXPECT_EQ (stateOf (target.manager), stateOf (source.manager));
    EXPECT_EQ (other.currentPresetKey, "UBusy");
    EXPECT_EQ (other.currentPresetTags[0], 3);
    EXPECT_EQ (other.currentPresetTags[1], 7);
    // One load sends each of these three notifications exactly once, so listeners do not refresh
    // twice.
    EXPECT_EQ (l.presetChanges, 1);
    EXPECT_EQ (l.previewChanges, 1);
    EXPECT_EQ (l.infoChanges, 1);
    EXPECT_TRUE (other.presetHasTag ("UBusy", 7));
    EXPECT_TRUE (other.presetHasTag ("UBusy", 0));
    EXPECT_FALSE (other.presetHasTag ("UBusy", 4));
    // A preset that does not exist fails even for tag 0, which matched the saved one above.
    EXPECT_FALSE (other.presetHasTag ("UMissing", 0));
}

TEST_F (PresetManagerTest, RefusedNamesWriteNothing)
{
    // One character over the limit, so the check sits right at the boundary.
    const juce::String longName = juce::String::repeatedString ("a", KvPresetManager::maxPresetNameLength + 1);
    // Covers an empty key, a key without a name, both kinds of slash, double dots, a leading dot,
    // control characters, length, and names reserved by the factory presets.
    const juce::String refused[] = {
        "", "U", "Ua/b", "Ua\\b", "U..", "Ua..b", "U.hidden", "Ua\tb", juce::String ("Ua") + juce::String::charToString (0x7f),
        "U" + longName,
        "UZero State", // a user preset may not take a factory preset's name
        "FBass",       // factory files other than Zero State are restored at each start
    };

    // Counts files and folders at every depth, so a stray subfolder or a leftover partial file
    // would be noticed too.
    const auto before = presets.userFolder.findChildFiles (juce::File::findFilesAndDirectories, true).size();
    for (const auto& key : refused)
        EXPECT_FALSE (presets.savePreset (key, noTags)) << key;
    EXPECT_EQ (presets.userFolder.findChildFiles (juce::File::findFilesAndDirectories, true).size(), before);
    EXPECT_FALSE (presets.factoryFolder.getChildFile ("Bass.kvp").exists());
    // A refused save must not make its key the current preset.
    EXPECT_EQ (presets.currentPresetKey, "FZero State");

    // An empty text means that the name is accepted; spaces, digits and parentheses are fine.
    EXPECT_TRUE (KvPresetManager::getPresetNameProblem ("Deep House 2 (dark)").isEmpty());
}

TEST_F (PresetManagerTest, NamesDifferingOnlyInCaseAreOnePreset)
{
    ASSERT_TRUE (presets.savePreset ("UBass", noTags));
    // Succeeds as an overwrite of the first preset, not as a second one.
    ASSERT_TRUE (presets.savePreset ("Ubass", noTags));
    EXPECT_EQ (presets.userPresets.size(), 1u);
    // This comparison is case-sensitive, so it shows that the first spelling wins over the one
    // just passed in.
    EXPECT_EQ (presets.currentPresetKey, "UBass");
    // On a case-sensitive file system two spellings could have made two files.
    EXPECT_EQ (presets.userFolder.findChildFiles (juce::File::findFiles, false).size(), 1);
}

TEST_F (PresetManagerTest, FailedSaveKeepsTheOldFileAndReportsFalse)
{
    ASSERT_TRUE (presets.savePreset ("UKeep", noTags));
    const auto file = presets.getPresetFilePath ("UKeep");
    // The whole content is kept, to be compared after the failed overwrite.
    const auto saved = fileBytes (file);

    // A folder in the file's place is neither removed nor replaced.
    const auto folderInTheWay = presets.getPresetFilePath ("UFolder");
    ASSERT_TRUE (folderInTheWay.createDirectory().wasOk());
    EXPECT_FALSE (presets.savePreset ("UFolder", noTags));
    EXPECT_TRUE (folderInTheWay.isDirectory());
    // A save that fails must not list the preset either.
    EXPECT_EQ (presets.userPresets.count ("UFolder"), 0u);

    // A write that fails part-way (here: the file size limit, which binds every user alike).
    makeBusyState (source.manager);
    struct rlimit previous
    {};
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &previous), 0);
    // Exceeding the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write call return an error instead, so this has to come before the limit is lowered.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    // Lowers the soft limit only. The hard limit stays, so the process may raise the soft one back
    // afterwards.
    small.rlim_cur = 512;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &small), 0);
    // The result is stored and checked later, because a failure message written to a file now
    // would fall under the same limit.
    const bool result = presets.savePreset ("UKeep", noTags);
    ::setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_FALSE (result);
    EXPECT_EQ (fileBytes (file), saved);
    // UKeep is the only regular file, as the folder made above is not counted, so the broken write
    // left no partial file behind.
    EXPECT_EQ (presets.userFolder.findChildFiles (juce::File::findFiles, false).size(), 1);
}

TEST_F (PresetManagerTest, DamagedPresetReportsAndKeepsTheWorkingState)
{
    makeBusyState (source.manager);
    ASSERT_TRUE (presets.savePreset ("UWhole", noTags));
    // A mutable copy, since the end of the test appends bytes to it.
    auto bytes = fileBytes (presets.getPresetFilePath ("UWhole"));

    auto& other = *target.manager.presetManager;
    // Taken once and compared after every failed load, so that damage piling up over several loads
    // would be caught as well.
    const auto before = stateOf (target.manager);

    struct Damage
    {
        const char* name;
        juce::MemoryBlock content;
    };
    const Damage damages[] = {
        { "UCut", juce::MemoryBlock (bytes.getData(), bytes.getSize() / 2) },
        { "UEmpty", {} },
        { "UText", juce::MemoryBlock ("not a preset", 12) },
        // A whole state, then damage that only the genre tags' lookup walks into.
        { "UDamagedAfterState", fileBytes (juce::File (LURVEX_TEST_DATA_DIR).getSiblingFile ("fuzz/regressions/load_preset/damage-after-the-state-it-loads.kvst")) },
    };
    for (const auto& d : damages)
    {
        ASSERT_TRUE (presets.getPresetFilePath (d.name).replaceWithData (d.content.getData(), d.content.getSize()));
        other.loadPreset (d.name, false);
        // Exactly one popup for each load; draining here also clears the queue for the next kind
        // of damage.
        EXPECT_EQ (drainPopups (target.manager), std::vector<KvPopupType> { KvPopupType::presetLoadFailed }) << d.name;
        EXPECT_EQ (stateOf (target.manager), before) << d.name;
        EXPECT_EQ (other.currentPresetKey, "FZero State") << d.name;
    }

    other.loadPreset ("UNeverSaved", false);
    EXPECT_EQ (drainPopups (target.manager), std::vector<KvPopupType> { KvPopupType::presetLoadFailed });

    // A save cut within its last bytes still holds every element the loader looks for: each such
    // cut is refused all the same, by the load, the browser's information and the tag rewrite.
    const std::uint8_t tags[3] = { 1, 2, 3 };
    // Tries each length from 200 bytes short to one byte short. The sizes are unsigned, so the
    // preset must be at least 200 bytes long or the start value would wrap.
    for (auto cut = bytes.getSize() - 200; cut < bytes.getSize(); ++cut)
    {
        const auto file = presets.getPresetFilePath ("UTail");
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), cut));
        other.loadPreset ("UTail", false);
        other.readPresetInfo ("UTail");
        EXPECT_FALSE (other.setPresetTags ("UTail", tags));
        // Three calls give two popups: the load and the information read report the damage, while
        // the tag rewrite only returns false.
        EXPECT_EQ (drainPopups (target.manager), (std::vector<KvPopupType> { KvPopupType::presetLoadFailed, KvPopupType::presetLoadFailed }))
            << "cut at " << cut << " of " << bytes.getSize();
        EXPECT_EQ (stateOf (target.manager), before) << cut;
        EXPECT_EQ (other.currentPresetKey, "FZero State") << cut;
        // An unchanged length shows that the refused tag rewrite did not extend or shorten the
        // file.
        EXPECT_EQ (file.getSize(), (juce::int64) cut) << cut;
    }

    // Whole, with bytes after its end (which readers ignore), it loads.
    bytes.append ("tail", 4);
    ASSERT_TRUE (presets.getPresetFilePath ("UTail").replaceWithData (bytes.getData(), bytes.getSize()));
    other.loadPreset ("UTail", false);
    EXPECT_TRUE (drainPopups (target.manager).empty());
    EXPECT_EQ (other.currentPresetKey, "UTail");
}

// A leftover is recognised by three things together: a file name the program writes in that very
// folder, the .tmp- mark, and a short lower-case hex suffix. A lock or a file type other than
// regular protects what matches by name.
TEST_F (PresetManagerTest, StartRemovesOnlyTheSiblingsThatKilledWritesLeft)
{
    const auto appData = getApplicationFolders().appDataFolder;
    const auto presetsFolder = getApplicationFolders().presetsFolder;
    const auto user = presets.userFolder;

    struct Sibling
    {
        juce::File file;
        bool removed;
    };
    // Each kept entry breaks one condition, so a failure points at the rule that was lost.
    // Suffixes of two and of eight digits both match, while nine do not.
    const Sibling siblings[] = {
        { presets.factoryFolder.getChildFile ("A.kvp.tmp-0123abcd"), true },
        { user.getChildFile ("B.kvp.tmp-1f"), true },
        { presets.imageCacheFolder.getChildFile ("C.png.tmp-deadbeef"), true },
        { presetsFolder.getChildFile ("library.kvx.tmp-00000001"), true },
        { appData.getChildFile ("settings.kvx.tmp-12345678"), true },
        { appData.getChildFile ("scales.xml.tmp-9abcdef0"), true },
        { appData.getChildFile (".brwklurv.pgl.tmp-abcdef01"), true },
        { user.getChildFile ("B.kvp.tmp-0000000g"), false },     // not hex
        { user.getChildFile ("B.kvp.tmp-123456789"), false },    // nine digits
        { user.getChildFile ("B.kvp.tmp-ABCDEF01"), false },     // the writer's hex is lower case
        { user.getChildFile ("notes.txt.tmp-01234567"), false }, // not a file the program writes
        { presetsFolder.getChildFile ("other.kvx.tmp-00000001"), false },
        { appData.getChildFile ("B.kvp.tmp-01234567"), false },  // presets are not kept there
        { user.getChildFile ("Sub/B.kvp.tmp-01234567"), false }, // only the folder itself
        { user.getChildFile ("Held.kvp.tmp-0badf00d"), false },  // a write still running
    };

    for (const auto& s : siblings)
    {
        // One entry lies in a subfolder that does not exist yet.
        ASSERT_TRUE (s.file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (s.file.replaceWithText ("partial")) << s.file.getFullPathName();
    }

    // A writer elsewhere holds its sibling's lock while it writes.
    const auto held = user.getChildFile ("Held.kvp.tmp-0badf00d").getFullPathName();
    // The descriptor must stay open over the first start, since the lock lives as long as it does.
    const int heldFd = ::open (held.toRawUTF8(), O_RDWR | O_CLOEXEC);
    ASSERT_GE (heldFd, 0);
    // Such a lock belongs to the open file, not to the process, so a manager in this same process
    // meets it just as it would another program's. The non-blocking flag turns a conflict into a
    // failure instead of a hang.
    ASSERT_EQ (::flock (heldFd, LOCK_EX | LOCK_NB), 0);

    // Names of the pattern that are no regular file: a folder, and a link to a file elsewhere.
    ASSERT_TRUE (user.getChildFile ("D.kvp.tmp-00000002").createDirectory().wasOk());
    const auto outside = appData.getChildFile ("outside.txt");
    ASSERT_TRUE (outside.replaceWithText ("keep"));
    const auto link = user.getChildFile ("E.kvp.tmp-00000003");
    // Following the link would reach a file outside the folder, so both the link and its target
    // are checked afterwards.
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    {
        // Building a manager runs the clean-up; the object itself is not needed, so it goes at
        // once.
        ManagerHolder started;
    }

    for (const auto& s : siblings)
        EXPECT_EQ (s.file.exists(), ! s.removed) << s.file.getFullPathName();
    EXPECT_TRUE (user.getChildFile ("D.kvp.tmp-00000002").isDirectory());
    // Asks about the link itself, which an existence check on its target would not show.
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (outside.loadFileAsString(), "keep");

    // Once its writer is gone, the held one goes at the next start.
    ::close (heldFd);
    {
        // Closing the only descriptor released the lock, so this second start is free to remove
        // the file.
        ManagerHolder started;
    }
    EXPECT_FALSE (juce::File (held).exists());

    // TearDown empties only the User folder, so entries in the other folders have to be removed
    // here. Those already gone do no harm.
    for (const auto& s : siblings)
        s.file.deleteFile();
    outside.deleteFile();
    for (auto* name : { "notes.txt.tmp-01234567", "B.kvp.tmp-0000000g" })
        user.getChildFile (name).deleteFile();
}

TEST_F (PresetManagerTest, RiffsWithNothingInTheirFirst32StepsAreEmpty)
{
    clearAllRiffs (source.manager);
    {
        auto& riff = *source.manager.sequencers[1];
        const juce::ScopedLock sl (riff.lock);
        // Raised to 64 so that the late note lies inside the riff, though past the part that
        // counts.
        riff.stepCount = 64;
        riff.notes.push_back (makeNote (4000, 100, 60));
        auto& other = *source.manager.sequencers[2];
        const juce::ScopedLock sl2 (other.lock);
        // Lies just within the first 32 steps, as the counterpart of the note at 4000 in the other
        // riff.
        other.notes.push_back (makeNote (3100, 100, 60));
    }
    ASSERT_TRUE (presets.savePreset ("ULate", noTags));

    auto& other = *target.manager.presetManager;
    target.manager.setKeyScaleLock (false);
    other.loadPreset ("ULate", false);

    // Only index 2 counts as filled. Index 1 does hold a note, but too late, so it is reported
    // like the riffs with none.
    EXPECT_EQ (other.presetInfo.riffIsEmpty, (std::array<std::uint8_t, 6> { 1, 1, 0, 1, 1, 1 }));
    EXPECT_EQ (other.riffPresetTexts[1], "");
    // The label counts riffs from one and drops the key's leading letter: index 2 and \"ULate\"
    // give \"Riff 3: Late\".
    EXPECT_EQ (other.riffPresetTexts[2], "Riff 3: Late");

    // Zero State clears every text and selects all riffs.
    target.manager.setSelectedRiffsMask (2);
    other.loadPreset ("FZero State", false);
    for (const auto& text : other.riffPresetTexts)
        EXPECT_TRUE (text.isEmpty());
    EXPECT_EQ (target.manager.selectedRiffsMask.load(), 0);
}

TEST_F (PresetManagerTest, ComplexityFromPitchesDensityOctavesAndBlocks)
{
    clearAllRiffs (source.manager);
    // Without notes the result is 0.
    EXPECT_EQ (presets.computePresetComplexity(), 0);

    auto& riff = *source.manager.sequencers[0];
    // Matches the eight blocks switched on below, so that every block in use is active.
    source.manager.setGategridBlocksCount (8);
    {
        const juce::ScopedLock sl (riff.lock);
        riff.stepCount = 16;
        // Eight notes over 16 steps, with pitches running 60, 61, 62, 63 twice: four distinct
        // pitches, all in one octave.
        for (int i = 0; i < 8; ++i)
            riff.notes.push_back (makeNote (i * 200, 100, 60 + i % 4));
        for (int b = 0; b < 8; ++b)
            riff.blockActive[b] = true;
    }
    // (2 + 2 + 0 + 1) / 6 * 3 = 2.5, which rounds to the even 2.
    EXPECT_EQ (presets.computePresetComplexity(), 2);

    {
        const juce::ScopedLock sl (riff.lock);
        riff.notes[0].pitch = 90; // a third octave
        // Pitches 30, 60 to 63 and 90 fall in three octaves. Notes 4 and 5 still hold 60 and 61,
        // so the distinct pitches also rise from four to six, and the sum passes the 5 that
        // rounded down to 2.
        riff.notes[1].pitch = 30;
    }
    EXPECT_EQ (presets.computePresetComplexity(), 3);
}

TEST_F (PresetManagerTest, TagRewriteChangesOnlyTheTags)
{
    makeBusyState (source.manager);
    const std::uint8_t tags[3] = { 1, 2, 3 };
    ASSERT_TRUE (presets.savePreset ("UTagged", tags));
    const auto file = presets.getPresetFilePath ("UTagged");
    const auto original = fileBytes (file);

    // Makes presetInfo describe this preset, so the next check can show that the rewrite updates
    // it as well as the file.
    presets.readPresetInfo ("UTagged");
    // The zero sits in the middle on purpose: tags keep their slots and are not packed together.
    const std::uint8_t newTags[3] = { 9, 0, 4 };
    ASSERT_TRUE (presets.setPresetTags ("UTagged", newTags));
    EXPECT_EQ (presets.presetInfo.genreTags, (std::array<std::uint8_t, 3> { 9, 0, 4 }));
    // The preset is still the current one after its save, so the tags held for the current preset
    // change too.
    EXPECT_EQ (presets.currentPresetTags[0], 9);
    EXPECT_TRUE (presets.presetHasTag ("UTagged", 4));
    // The tags are replaced by values of the same size, so nothing else in the file has to move.
    EXPECT_EQ (fileBytes (file).getSize(), original.getSize());

    // Putting the old tags back gives the very bytes first written.
    ASSERT_TRUE (presets.setPresetTags ("UTagged", tags));
    EXPECT_EQ (fileBytes (file), original);

    // A file without tags, or a damaged one, is left exactly as it is.
    const auto untagged = presets.getPresetFilePath ("UUntagged");
    // The bare state without the preset's extra data, which gives a readable file that has no tags
    // to replace.
    const auto stateOnly = stateOf (source.manager);
    ASSERT_TRUE (untagged.replaceWithData (stateOnly.getData(), stateOnly.getSize()));
    EXPECT_FALSE (presets.setPresetTags ("UUntagged", newTags));
    EXPECT_EQ (fileBytes (untagged), stateOnly);

    // Five bytes short of whole, so the damage lies at the very end.
    const juce::MemoryBlock cut (original.getData(), original.getSize() - 5);
    ASSERT_TRUE (file.replaceWithData (cut.getData(), cut.getSize()));
    EXPECT_FALSE (presets.setPresetTags ("UTagged", newTags));
    EXPECT_EQ (fileBytes (file), cut);
}
} // namespace

namespace
{
// A riff asks its own manager for notes, and the manager answers from the riff of the same index
// in a Smart preset.
TEST_F (PresetManagerTest, SmartNotesComeFromTheSameRiffOfASmartPreset)
{
    KvStep steps[kvMaxSteps];
    KvNoteList notes;
    // A marker note: outputs left alone can be told from outputs that were cleared.
    notes.push_back (makeNote (0, 100, 1));
    const auto untouched = notes;

    auto& asking = *target.manager.sequencers[3];
    asking.loadPresetNotes (steps, notes);
    EXPECT_EQ (notes, untouched); // empty Smart collection

    makeBusyState (source.manager);
    ASSERT_TRUE (presets.savePreset ("USmart", noTags));
    // Index 3 in the source matches the asking riff's index in the target.
    const auto expected = KvSequencer::getState (source.manager, *source.manager.sequencers[3]);

    auto& other = *target.manager.presetManager;
    // Goes into the target's collection because the asking riff belongs to that manager. As the
    // only entry, it leaves a single preset to choose.
    other.smartPresets.insert ("USmart");
    asking.loadPresetNotes (steps, notes);
    EXPECT_EQ (notes, expected.notes);
    EXPECT_EQ (steps[5], expected.steps[5]);

    // A damaged preset leaves the outputs whole.
    const auto file = presets.getPresetFilePath ("USmart");
    ASSERT_TRUE (file.replaceWithText ("not a preset"));
    // A fresh copy of the marker, because the list used above now holds the preset's notes.
    KvNoteList kept = untouched;
    asking.loadPresetNotes (steps, kept);
    EXPECT_EQ (kept, untouched);
}

TEST_F (PresetManagerTest, PitchRangeIgnoresContinuations)
{
    auto& riff = *source.manager.sequencers[0];
    {
        const juce::ScopedLock sl (riff.lock);
        riff.notes.clear();
        // The last argument marks the note as a continuation.
        riff.notes.push_back (makeNote (0, 100, 70, false, true));
    }
    // With no note that counts, both ends are 128, one above the highest MIDI pitch of 127.
    EXPECT_EQ (riff.getPitchRange(), (std::pair<std::uint8_t, std::uint8_t> { 128, 128 }));
    {
        const juce::ScopedLock sl (riff.lock);
        riff.notes.push_back (makeNote (100, 100, 50));
        riff.notes.push_back (makeNote (200, 100, 64));
    }
    // The continuation at 70 is still in the list; were it counted, the upper end would be 70 and
    // not 64.
    EXPECT_EQ (riff.getPitchRange(), (std::pair<std::uint8_t, std::uint8_t> { 50, 64 }));
}
} // namespace

} // namespace preset_manager_test
