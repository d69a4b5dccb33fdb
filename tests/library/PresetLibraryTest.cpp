// The library file and collections, the user preset scan with its genre filter, renaming and
// deleting presets, and the random riff from the library, under the temporary HOME.

#include "engine/KvGlobalSettingsManager.h"
#include "library/KvPresetManager.h"
#include "library/PopupDrain.h"
#include "library/StateRecordFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace preset_library_test
{

using namespace staterec;
using librarytest::drainPopups;

namespace
{
// Drives the preset manager through files on disk and checks four things: its public collections,
// the library file's text, the popups it queues and the order of listener events. A test usually
// saves presets, alters a collection or a file behind the manager's back, then calls a load, scan,
// rename or delete. Library writes run as jobs on the manager's thread pool, so the pool has to
// drain before the file is read or removed. A derived fixture also fills riffs with known pitches,
// so that a riff taken from a saved preset can be told from what was there before.
struct EventLog : KvPresetManager::Listener
{
    // Kept in call order, so one comparison with an expected vector checks which callbacks came,
    // how often and in what sequence.
    std::vector<juce::String> events;
    void currentPresetChanged (const juce::String& key) override { events.push_back ("current " + key); }
    void favoritesChanged() override { events.push_back ("favorites"); }
    void genreFilterActiveChanged (bool active) override { events.push_back (active ? "filter on" : "filter off"); }
    void availableGenresChanged() override { events.push_back ("genres"); }
};

// Each test builds its own manager, but the folders on disk outlive it, so TearDown has to empty
// what a test wrote.
class PresetLibraryTest : public ::testing::Test
{
protected:
    // Must stay the first member: the two references below are bound from it, and members are
    // initialised in the order they are declared.
    ManagerHolder holder;
    KvManager& manager = holder.manager;
    KvPresetManager& presets = *manager.presetManager;
    const std::uint8_t noTags[3] = { 0, 0, 0 };

    void SetUp() override
    {
        // Only Zero State among the factory keys, whatever else the Factory folder holds.
        presets.factoryPresets = { KvPresetManager::zeroStateKey };
        // Popups queued while the manager was built would otherwise be counted by tests that
        // expect an exact number.
        drainPopups (manager);
    }

    void TearDown() override
    {
        // A write still queued could put the library file back after its deletion below and leak
        // these collections into the next test.
        waitForLibraryWrites();
        presets.userFolder.deleteRecursively();
        presets.userFolder.createDirectory();
        presets.libraryFile.deleteFile();
        presets.imageCacheFolder.deleteRecursively();
        presets.imageCacheFolder.createDirectory();
    }

    // Returns void because a fatal ASSERT needs it. A timeout ends only this helper and marks the
    // test failed; the calling test runs on.
    void waitForLibraryWrites()
    {
        // The job count includes queued as well as running jobs, so zero means that no write is
        // pending.
        ASSERT_TRUE (lurvex::test::pumpMessagesUntil ([this] { return manager.threadPool->getNumJobs() == 0; }, 5000));
    }

    // Goes through the real save, so the file is written, the key joins the user presets and the
    // preset becomes the current one. The last save in a test therefore decides which preset is
    // loaded.
    void save (const juce::String& key, std::array<std::uint8_t, 3> tags = { 0, 0, 0 })
    {
        ASSERT_TRUE (presets.savePreset (key, tags.data())) << key;
    }

    // Changes memory only; a test that needs the pack in the file calls saveContent afterwards.
    // The returned reference points at the heap object, so it stays valid when the vector of packs
    // grows.
    KvPackInfo& addPack (const juce::String& name, std::initializer_list<const char*> keys)
    {
        auto pack = std::make_unique<KvPackInfo>();
        pack->name = name;
        for (auto* k : keys)
            pack->presetKeys.insert (k);
        presets.packs.push_back (std::move (pack));
        return *presets.packs.back();
    }

    // Waits first, so that the text comes from the last write requested and not from an earlier
    // one.
    juce::String libraryText()
    {
        waitForLibraryWrites();
        return presets.libraryFile.loadFileAsString();
    }
};

//==================================================================================================
TEST_F (PresetLibraryTest, LibraryFileTextAndReload)
{
    save ("UBass 2");
    save ("UBass 10");
    // Added as 10, then 2, while the file lists 2 before 10: the written order is the key set's
    // natural order, not the order of insertion.
    presets.setFavorite ("UBass 10", true);
    presets.setFavorite ("UBass 2", true);
    // Inserting straight into the set requests no write, nor does editing the pack, hence the
    // explicit save below.
    presets.smartPresets.insert ("UBass 2");
    auto& pack = addPack ("Pack A", { "UBass 10" });
    pack.author = "Me";
    presets.saveContent();

    // Compared whole, so indentation, CRLF line ends, the order of the sections and the empty
    // description and image attributes are all part of the format held here.
    const juce::String expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
        "<brimsonwerk.lurvex4_PresetLibrary>\r\n"
        "  <Favorite>\r\n"
        "    <F>UBass 2</F>\r\n"
        "    <F>UBass 10</F>\r\n"
        "  </Favorite>\r\n"
        "  <Smart>\r\n"
        "    <S>UBass 2</S>\r\n"
        "  </Smart>\r\n"
        "  <Packs>\r\n"
        "    <Pack name=\"Pack A\" author=\"Me\" description=\"\" image=\"\">\r\n"
        "      <P>UBass 10</P>\r\n"
        "    </Pack>\r\n"
        "  </Packs>\r\n"
        "</brimsonwerk.lurvex4_PresetLibrary>\r\n";
    EXPECT_EQ (libraryText(), expected);

    // Another manager reads the same collections back.
    ManagerHolder other;
    auto& reread = *other.manager.presetManager;
    EXPECT_EQ (reread.favoritePresets, presets.favoritePresets);
    EXPECT_EQ (reread.smartPresets, presets.smartPresets);
    // Fatal, because the next lines index the first pack.
    ASSERT_EQ (reread.packs.size(), 1u);
    EXPECT_EQ (reread.packs[0]->author, "Me");
    EXPECT_EQ (reread.packs[0]->presetKeys, pack.presetKeys);
}

TEST_F (PresetLibraryTest, LibraryFileReadToleratesAndRefuses)
{
    save ("UKept");
    save ("UGone");
    // Removed behind the manager's back, so the preset's key was known before its file
    // disappeared.
    presets.getPresetFilePath ("UGone").deleteFile();
    // Pack image names carry no extension: \"cover\" is kept below because cover.png exists in
    // this folder.
    presets.imageCacheFolder.getChildFile ("cover.png").replaceWithText ("png");

    // Other tag case, a pack element of another tag, a pack key whose file is gone, hostile keys
    // and cover names that would lead out of their folders.
    presets.libraryFile.replaceWithText (
        "<BRIMSONWERK.LURVEX4_PRESETLIBRARY>"
        "<favorite><F>UGone</F><F>U../../escape</F><X>U/abs</X></favorite>"
        "<Packs>"
        "<Other name=\"One\" image=\"cover\"><P>UKept</P><P>UGone</P><P>U..</P></Other>"
        "<Pack name=\"Two\" image=\"../cover\"/>"
        "<Pack name=\"Three\" image=\"missing\"/>"
        "</Packs></BRIMSONWERK.LURVEX4_PRESETLIBRARY>");
    presets.loadLibrary();

    // A favourite survives although its file is gone, while the pack below loses the same key. The
    // key with a path in it and the one with a slash are both dropped.
    EXPECT_EQ (presets.favoritePresets, (KvPresetKeySet { "UGone" }));
    ASSERT_EQ (presets.packs.size(), 3u);
    EXPECT_EQ (presets.packs[0]->name, "One");
    EXPECT_EQ (presets.packs[0]->imageName, "cover");
    EXPECT_EQ (presets.packs[0]->presetKeys, (KvPresetKeySet { "UKept" }));
    // A refused or missing cover clears only the image name; the pack itself is still read, which
    // is why three packs are counted above.
    EXPECT_EQ (presets.packs[1]->imageName, "");
    EXPECT_EQ (presets.packs[2]->imageName, "");

    // Files that are not a library leave the collections alone.
    const char* refused[] = {
        "not xml at all",
        "<OtherRoot><Favorite><F>UX</F></Favorite></OtherRoot>",
        "<!DOCTYPE a [<!ENTITY x \"UX\">]><brimsonwerk.lurvex4_PresetLibrary><Favorite><F>&x;</F></Favorite>"
        "</brimsonwerk.lurvex4_PresetLibrary>",
    };
    // Malformed UTF-8 before a processing instruction once sent the XML parser past the text's end.
    const char malformed[] = "<brimsonwerk.lurvex4_PresetLibrary><Favorite><F>UBs\xff\xff\xff\xa9<?xml version=\"1.0\"?>\xa9\r\r\n";
    // Written as raw data because the bytes are not valid UTF-8; the subtraction leaves out the
    // literal's terminating zero.
    presets.libraryFile.replaceWithData (malformed, sizeof (malformed) - 1);
    presets.loadLibrary();
    // Reading this as an empty library would have cleared the set, so finding UGone again shows
    // that the load was given up before it touched anything.
    EXPECT_EQ (presets.favoritePresets, (KvPresetKeySet { "UGone" }));

    // The second and third texts carry UX, the third through an entity, so a file accepted by
    // mistake would show up in the favourites.
    for (auto* text : refused)
    {
        presets.libraryFile.replaceWithText (text);
        presets.loadLibrary();
        EXPECT_EQ (presets.favoritePresets, (KvPresetKeySet { "UGone" })) << text;
        EXPECT_EQ (presets.packs.size(), 3u) << text;
    }

    // A FIFO in the file's place neither hangs nor changes anything.
    presets.libraryFile.deleteFile();
    // Opening a FIFO for reading normally blocks until a writer opens it, so a load that did not
    // check the file's type would stop here for good.
    ASSERT_EQ (::mkfifo (presets.libraryFile.getFullPathName().toRawUTF8(), 0600), 0);
    presets.loadLibrary();
    EXPECT_EQ (presets.packs.size(), 3u);
    presets.libraryFile.deleteFile();
}

TEST_F (PresetLibraryTest, LibraryWritesEndWithTheLatestCollectionsAndNeverLoseTheFile)
{
    save ("UA");
    // The last round has i = 49, which is odd, so the final call clears the favourite. The file
    // must then hold an empty Favorite element, whatever the 49 earlier calls asked for.
    for (int i = 0; i < 50; ++i)
        presets.setFavorite ("UA", i % 2 == 0);
    EXPECT_TRUE (libraryText().contains ("<Favorite/>"));

    // A folder in the file's place: the write fails, is reported and removes nothing.
    presets.libraryFile.deleteFile();
    ASSERT_TRUE (presets.libraryFile.createDirectory());
    // Leaves the queue empty, so the single popup expected below can only come from the failed
    // write.
    drainPopups (manager);
    presets.setFavorite ("UA", true);
    waitForLibraryWrites();
    // The job count reaching zero does not show that a report sent to the message thread has been
    // handled, so the loop runs a little longer.
    lurvex::test::pumpMessages (20);
    EXPECT_TRUE (presets.libraryFile.isDirectory());
    const auto popups = drainPopups (manager);
    ASSERT_EQ (popups.size(), 1u);
    EXPECT_EQ (popups[0].first, KvPopupType::presetSystemCreationFailed);
    presets.libraryFile.deleteRecursively();
}

TEST_F (PresetLibraryTest, AToggleAmongFortyThousandFavouritesReturnsPromptly)
{
    // Written once as the program writes it, then read back as at a start.
    for (int i = 0; i < 40000; ++i)
        presets.favoritePresets.insert ("UFavourite " + juce::String (i));
    presets.saveContent();
    waitForLibraryWrites();
    // Emptied first, so that the 40000 keys counted below must have come from the file.
    presets.favoritePresets.clear();
    presets.loadLibrary();
    ASSERT_EQ (presets.favoritePresets.size(), 40000u);

    // Saved before the clock starts, so that writing the preset file is not part of the measured
    // time.
    save ("UNew");
    auto start = juce::Time::getMillisecondCounterHiRes();
    // Two spans are measured: this call, which holds up the message thread, and then the wait for
    // the pool to finish the write.
    presets.setFavorite ("UNew", true);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2000.0) << "the message thread's part";
    start = juce::Time::getMillisecondCounterHiRes();
    waitForLibraryWrites();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 5000.0) << "the write";

    ManagerHolder other;
    EXPECT_EQ (other.manager.presetManager->favoritePresets, presets.favoritePresets);

    // A file of more keys than the library takes is read up to its bound, the rest dropped.
    juce::MemoryOutputStream text;
    text << "<brimsonwerk.lurvex4_PresetLibrary><Favorite>";
    for (int i = 0; i < 60000; ++i)
        text << "<F>UF" << i << "</F>";
    text << "</Favorite><Smart>";
    for (int i = 0; i < 60000; ++i)
        text << "<S>US" << i << "</S>";
    text << "</Smart></brimsonwerk.lurvex4_PresetLibrary>";
    ASSERT_TRUE (presets.libraryFile.replaceWithData (text.getData(), text.getDataSize()));
    // The load replaces the collection: the 40001 favourites from before are gone and exactly the
    // 60000 of the file remain.
    presets.loadLibrary();
    EXPECT_EQ (presets.favoritePresets.size(), 60000u);
    // The bound covers both collections together, in file order: 60000 favourites leave room for
    // 40000 of the 60000 smart keys, 100000 in all.
    EXPECT_EQ (presets.smartPresets.size(), 40000u);
}

//==================================================================================================
TEST_F (PresetLibraryTest, RenameRefusalsLeaveEveryFileAndKeyAlone)
{
    save ("UOld");
    save ("UTaken");
    // Put into the set without a file, so this refusal has to come from the collection and not
    // from a look at the disk.
    presets.factoryPresets.insert ("FFactory Name");
    // A preset the last scan did not see.
    presets.userFolder.getChildFile ("Unscanned.kvp").replaceWithText ("someone's preset");
    drainPopups (manager);

    struct Case
    {
        const char* newKey;
        KvPopupType popup;
    };
    // Two cases differ from an existing name only in letter case, and one of them is the preset's
    // own name, so a rename that changes case alone is refused too. The unscanned name is caught
    // by its file, as no collection holds it.
    const Case cases[] = {
        { "UFactory Name", KvPopupType::presetAlreadyExists },
        { "UTaken", KvPopupType::presetAlreadyExists },
        { "Utaken", KvPopupType::presetAlreadyExists },
        { "Uold", KvPopupType::presetAlreadyExists },
        { "UUnscanned", KvPopupType::presetAlreadyExists },
        { "U../Escaped", KvPopupType::presetSaveFailed },
        { "U.hidden", KvPopupType::presetSaveFailed },
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE (presets.renamePreset ("UOld", c.newKey)) << c.newKey;
        const auto popups = drainPopups (manager);
        // Fatal, because the lines below read the first popup.
        ASSERT_EQ (popups.size(), 1u) << c.newKey;
        EXPECT_EQ (popups[0].first, c.popup) << c.newKey;
        // The popup names the preset without the key's leading letter: \"UTaken\" is reported as
        // \"Taken\".
        EXPECT_EQ (popups[0].second, juce::String (c.newKey).substring (1));
    }

    EXPECT_TRUE (presets.getPresetFilePath ("UOld").existsAsFile());
    EXPECT_EQ (presets.userFolder.getChildFile ("Unscanned.kvp").loadFileAsString(), "someone's preset");
    // This is where \"U../Escaped\" would have landed, one level above the User folder.
    EXPECT_FALSE (presets.userFolder.getSiblingFile ("Escaped.kvp").exists());
    EXPECT_EQ (presets.userPresets, (KvPresetKeySet { "UOld", "UTaken" }));
}

TEST_F (PresetLibraryTest, RenameMovesTheFileAndEveryCollectionEntry)
{
    // Saved first, so that the save after it leaves UOld as the current preset.
    save ("UOther");
    save ("UOld"); // the loaded preset now
    presets.setFavorite ("UOld", true);
    presets.smartPresets.insert ("UOld");
    addPack ("P", { "UOld", "UOther" });
    presets.setRiffPreset (0, "Riff 1: Old");

    EventLog log;
    // Attached after the setup, so the log holds only what the rename itself sends.
    presets.addListener (&log);
    ASSERT_TRUE (presets.renamePreset ("UOld", "UNew"));
    // The log is a local that dies before the manager does, so it must be taken off the listener
    // list first.
    presets.removeListener (&log);

    EXPECT_FALSE (presets.getPresetFilePath ("UOld").exists());
    EXPECT_TRUE (presets.getPresetFilePath ("UNew").existsAsFile());
    EXPECT_EQ (presets.currentPresetKey, "UNew");
    // Exactly one event: the favourite's key changed as well, yet no favourites event is sent.
    EXPECT_EQ (log.events, (std::vector<juce::String> { "current UNew" }));
    EXPECT_EQ (presets.userPresets, (KvPresetKeySet { "UNew", "UOther" }));
    EXPECT_EQ (presets.favoritePresets, (KvPresetKeySet { "UNew" }));
    EXPECT_EQ (presets.smartPresets, (KvPresetKeySet { "UNew" }));
    EXPECT_EQ (presets.packs[0]->presetKeys, (KvPresetKeySet { "UNew", "UOther" }));
    // The riff's label is text, not a key, and keeps the name the preset had when the riff was
    // taken from it.
    EXPECT_EQ (presets.riffPresetTexts[0], "Riff 1: Old");
    // No save is requested here, so the rename must have queued the library write by itself.
    EXPECT_TRUE (libraryText().contains ("<P>UNew</P>"));
}

TEST_F (PresetLibraryTest, DeleteRemovesTheKeyEverywhereButNeverAFolder)
{
    save ("UA");
    save ("UB");
    presets.setFavorite ("UA", true);
    presets.setFavorite ("UB", true);
    addPack ("P", { "UA", "UB" });
    // The pack was added in memory only; writing it now means the file really holds UA before the
    // deletion.
    presets.saveContent();
    waitForLibraryWrites();

    presets.deletePreset ("UA", false);
    EXPECT_FALSE (presets.getPresetFilePath ("UA").exists());
    EXPECT_EQ (presets.userPresets.count ("UA"), 0u);
    EXPECT_EQ (presets.favoritePresets, (KvPresetKeySet { "UB" }));
    EXPECT_EQ (presets.packs[0]->presetKeys, (KvPresetKeySet { "UB" }));
    // The angle brackets make this match UA as an element's whole text, in whichever collection it
    // stands.
    EXPECT_FALSE (libraryText().contains (">UA<"));

    // Batch: the packs are the caller's business.
    presets.deletePreset ("UB", true);
    EXPECT_TRUE (presets.favoritePresets.empty());
    // The favourite went even in batch mode, but UB stays in the pack until the caller removes it.
    EXPECT_EQ (presets.packs[0]->presetKeys, (KvPresetKeySet { "UB" }));

    // A folder of a preset's name, and a name leading out of the User folder, stay.
    const auto folder = presets.userFolder.getChildFile ("Folder.kvp");
    ASSERT_TRUE (folder.createDirectory());
    folder.getChildFile ("inside").replaceWithText ("x");
    // Entered by hand, so the manager takes the folder for a known preset and the deletion gets as
    // far as the disk.
    presets.userPresets.insert ("UFolder");
    presets.deletePreset ("UFolder", false);
    EXPECT_TRUE (folder.getChildFile ("inside").existsAsFile());
    // The key stays as long as its file could not be removed, so the list does not lose something
    // that is still on disk.
    EXPECT_EQ (presets.userPresets.count ("UFolder"), 1u);

    const auto outside = presets.userFolder.getSiblingFile ("Outside.kvp");
    outside.replaceWithText ("x");
    presets.deletePreset ("U../Outside", false);
    EXPECT_TRUE (outside.existsAsFile());
    outside.deleteFile();
}

TEST_F (PresetLibraryTest, FavoriteOnlyChangesAndSavesOnAChange)
{
    EventLog log;
    presets.addListener (&log);
    // Three calls give one event: UX is not a favourite yet, so clearing it changes nothing, and
    // the third call repeats the second.
    presets.setFavorite ("UX", false);
    presets.setFavorite ("UX", true);
    presets.setFavorite ("UX", true);
    presets.removeListener (&log);
    EXPECT_EQ (log.events, (std::vector<juce::String> { "favorites" }));
}

//==================================================================================================
TEST_F (PresetLibraryTest, ScanRebuildsTheGenreFilterAndKeepsSelections)
{
    save ("URock", { 5, 255, 0 });
    save ("UJazz", { 7, 0, 0 });
    presets.scanUserPresets();
    // The tags 5, 255 and 0 yield only genre 5, and 7, 0, 0 yield only 7: neither 0 nor 255
    // becomes an entry. New entries start unselected.
    EXPECT_EQ (presets.genreFilter, (std::map<std::uint8_t, bool> { { 5, false }, { 7, false } }));

    presets.genreFilter[7] = true;
    presets.setGenreFilterActive (true);
    presets.scanUserPresets();
    EXPECT_TRUE (presets.genreFilter[7]);
    EXPECT_TRUE (presets.genreFilterActive);

    // The only preset carrying the selected genre goes: the genre goes, the filter turns off.
    EventLog log;
    presets.addListener (&log);
    presets.deletePreset ("UJazz", false);
    presets.loadLibrary();
    presets.removeListener (&log);
    EXPECT_EQ (presets.genreFilter, (std::map<std::uint8_t, bool> { { 5, false } }));
    EXPECT_FALSE (presets.genreFilterActive);
    // The order counts: listeners hear that the filter is off before they are told that the genres
    // changed.
    EXPECT_EQ (log.events, (std::vector<juce::String> { "filter off", "genres" }));
}

TEST_F (PresetLibraryTest, ADamagedPresetIsReportedOnceAcrossScans)
{
    save ("UGood", { 3, 0, 0 });
    presets.userFolder.getChildFile ("Broken.kvp").replaceWithText ("not a preset");
    drainPopups (manager);

    // Two scans of the same unchanged file must give one popup in total, so the second has to
    // remember the first one's failure.
    presets.scanUserPresets();
    presets.scanUserPresets();
    auto popups = drainPopups (manager);
    ASSERT_EQ (popups.size(), 1u);
    EXPECT_EQ (popups[0].first, KvPopupType::presetLoadFailed);
    EXPECT_EQ (popups[0].second, "Broken");
    // The damaged file is still listed as a preset, and it does not stop the good one from adding
    // its genre.
    EXPECT_EQ (presets.userPresets.count ("UBroken"), 1u);
    EXPECT_EQ (presets.genreFilter.count (3), 1u);

    // Changed again, it is read again (and reported again when still damaged).
    presets.userFolder.getChildFile ("Broken.kvp").replaceWithText ("still not a preset");
    // The new text differs in size as well as content, 18 bytes against 12, so the file no longer
    // matches what was remembered.
    presets.scanUserPresets();
    EXPECT_EQ (drainPopups (manager).size(), 1u);

    // A direct information read reports every time, as the browser asks for it.
    presets.readPresetInfo ("UBroken");
    presets.readPresetInfo ("UBroken");
    EXPECT_EQ (drainPopups (manager).size(), 2u);
}

//==================================================================================================
TEST (PresetLibraryBands, DiceComplexityToBand)
{
    // The pairs sit on both sides of each band's edge and agree with complexity * 3 / 100 rounded
    // to nearest: 16 gives 0.48, so 0; 17 gives 0.51, so 1; 83 gives 2.49, so 2.
    const std::pair<int, int> cases[] = { { 0, 0 }, { 16, 0 }, { 17, 1 }, { 49, 1 }, { 50, 2 }, { 83, 2 }, { 84, 3 }, { 100, 3 } };
    for (auto [complexity, band] : cases)
        EXPECT_EQ (KvPresetManager::complexityBand (complexity), band) << complexity;
}

class RandomLibraryRiffTest : public PresetLibraryTest
{
protected:
    // Riff 0..5 all hold the pitches given; complexity follows from their spread and density.
    void fillRiffs (std::initializer_list<int> pitches, int notesPerRiff, bool blocksOn)
    {
        // Each riff has its own lock, held only while that riff is rewritten.
        for (auto& riff : manager.sequencers)
        {
            const juce::ScopedLock sl (riff->lock);
            riff->notes.clear();
            auto p = pitches.begin();
            for (int i = 0; i < notesPerRiff; ++i)
            {
                riff->notes.push_back (makeNote (i * 100, 50, *p));
                // Starts over at the list's end, so eight notes from two pitches alternate between
                // them.
                if (++p == pitches.end())
                    p = pitches.begin();
            }
            for (auto& b : riff->blockActive)
                b = blocksOn;
        }
    }

    // Collects distinct pitches under the lock. Order and repeats are lost, which suits tests that
    // ask only where the notes came from.
    std::set<int> pitchesOf (int riff)
    {
        std::set<int> result;
        const juce::ScopedLock sl (holder.riff (riff).lock);
        for (const auto& n : holder.riff (riff).notes)
            result.insert (n.pitch);
        return result;
    }

    void setRiffComplexity (int riff, int amount)
    {
        auto& dice = holder.riff (riff).dice;
        // The dice settings have a lock of their own, apart from the riff's.
        const juce::ScopedLock sl (dice.lock);
        dice.riffComplexity = (std::uint8_t) amount;
    }
};

TEST_F (RandomLibraryRiffTest, NearestFilledBandLowerFirstAndGenreOnly)
{
    // Band 1: one pitch, half density, blocks off. Band 3: four pitches over three octaves, dense,
    // every block on.
    fillRiffs ({ 60 }, 8, false);
    ASSERT_EQ (manager.gategridBlocksCount.load(), 8);
    // Checks the band before saving, so that a change in the complexity rule fails here and not in
    // the choice of riff further down.
    ASSERT_EQ (presets.computePresetComplexity(), 1);
    save ("ULow", { 4, 0, 0 });
    fillRiffs ({ 36, 50, 64, 79 }, 32, true);
    ASSERT_EQ (presets.computePresetComplexity(), 3);
    save ("UHigh", { 4, 0, 0 });
    // Has the same notes as UHigh but another genre, so it must be passed over when genre 4 is
    // asked for.
    save ("UOtherGenre", { 9, 0, 0 });
    presets.scanUserPresets();

    // No saved preset contains pitch 100, so a riff still holding it was not replaced.
    fillRiffs ({ 100 }, 1, true);
    setRiffComplexity (2, 50); // band 2: empty, band 1 and band 3 at equal distance
    // Repeated because the pick is random: if the tie were settled by an even chance, ten lower
    // picks in a row would happen about once in 1024 runs.
    for (int i = 0; i < 10; ++i)
    {
        ASSERT_TRUE (presets.loadRandomPresetRiff (2, (std::uint8_t) 4));
        EXPECT_EQ (pitchesOf (2), (std::set<int> { 60 }));
    }

    // Only riff 2 changed, and only its notes.
    EXPECT_EQ (pitchesOf (1), (std::set<int> { 100 }));

    // A genre no preset carries: nothing.
    const auto before = pitchesOf (3);
    EXPECT_FALSE (presets.loadRandomPresetRiff (3, (std::uint8_t) 77));
    EXPECT_EQ (pitchesOf (3), before);

    // Zero State is never a candidate.
    presets.deletePreset ("ULow", false);
    presets.deletePreset ("UHigh", false);
    presets.deletePreset ("UOtherGenre", false);
    presets.scanUserPresets();
    // No genre is asked for, so any preset would do; with the three user presets gone the call
    // still fails, although Zero State is there.
    EXPECT_FALSE (presets.loadRandomPresetRiff (3, std::nullopt));
}

TEST_F (RandomLibraryRiffTest, LegacyRollWithTheGenreFilterTakesALibraryRiff)
{
    fillRiffs ({ 61, 63 }, 8, true);
    save ("UTagged", { 12, 0, 0 });
    presets.scanUserPresets();

    auto& settings = *KvGlobalSettingsManager::getInstance();
    // The settings object is shared by the whole process, so the old engine is put back at the
    // end. The checks in between are non-fatal, so none of them returns before that.
    const auto engine = settings.getRandomizationEngine();
    settings.setRandomizationEngine (1);

    presets.genreFilter[12] = true;
    presets.setGenreFilterActive (true);
    // Leaves one note in each riff, so the eight counted after the roll must have come from the
    // saved preset.
    fillRiffs ({ 100 }, 1, true);
    holder.riff (4).randomize (5);
    // The preset's eight notes, remixed into a random key by the genre pattern.
    EXPECT_EQ (holder.riff (4).notes.size(), 8u);
    EXPECT_EQ (pitchesOf (5), (std::set<int> { 100 }));

    // No preset of the selected genre: nothing is generated, the riff keeps its notes.
    presets.deletePreset ("UTagged", false);
    holder.riff (4).randomize (5);
    {
        const juce::ScopedLock sl (holder.riff (4).lock);
        EXPECT_EQ (holder.riff (4).notes.size(), 8u);
    }
    // Eight notes could also be the old ones remixed; going back to a single known pitch shows
    // that the roll leaves the notes themselves alone.
    fillRiffs ({ 100 }, 1, true);
    holder.riff (4).randomize (5);
    EXPECT_EQ (pitchesOf (4), (std::set<int> { 100 }));

    settings.setRandomizationEngine (engine);
}
} // namespace

} // namespace preset_library_test
