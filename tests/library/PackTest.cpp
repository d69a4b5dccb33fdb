// Pack archives: export, import, and archives built to do harm, under the temporary HOME.

#include "library/KvPackArchive.h"
#include "library/KvPresetManager.h"
#include "library/PopupDrain.h"
#include "library/StateRecordFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace pack_test
{

using namespace staterec;
using librarytest::drainPopups;

namespace
{
// The result of loadFileAsData is dropped, so a missing or unreadable file gives an empty block
// instead of a failure. Two missing files would therefore compare equal, and a test that compares
// contents must know that one side was really there.
juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData (b);
    return b;
}

juce::MemoryBlock pngBytes()
{
    // The tests compare these eleven bytes as they are and do not draw them, so no picture data is
    // needed behind them.
    const std::uint8_t bytes[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 1, 2, 3 };
    return { bytes, sizeof (bytes) };
}

// Every file below the folder, with its content.
std::map<juce::String, juce::MemoryBlock> snapshotOf (const juce::File& folder)
{
    // Keyed by path relative to the folder, so comparing two snapshots catches files that were
    // added, removed, renamed or changed. Folders are not listed: an empty folder left behind
    // would go unnoticed.
    std::map<juce::String, juce::MemoryBlock> files;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        files[entry.getFile().getRelativePathFrom (folder)] = bytesOf (entry.getFile());
    return files;
}

// Each test gets its own manager, while the folders below are on disk and outlive it; that is why
// TearDown empties them. The presets reference points into holder, so holder has to stay declared
// before it.
class PackTest : public ::testing::Test
{
protected:
    ManagerHolder holder;
    KvManager& manager = holder.manager;
    KvPresetManager& presets = *manager.presetManager;
    // createTempFile only picks a free name and creates nothing; SetUp makes a folder of that
    // name.
    juce::File work = juce::File::createTempFile ("packs");
    // Counts the calls of onImportFinished. Atomic, so the waiting code may read it whichever
    // thread the callback runs on.
    std::atomic<int> finished { 0 };

    void SetUp() override
    {
        // Replaces the factory list with a single key, so that the tests do not depend on which
        // factory presets are installed.
        presets.factoryPresets = { KvPresetManager::zeroStateKey };
        ASSERT_TRUE (work.createDirectory());
        presets.onImportFinished = [this] { ++finished; };
        // Throws away popups raised while the manager was set up. The tests count popups exactly,
        // and an early one would be taken for theirs.
        drainPopups (manager);
    }

    void TearDown() override
    {
        // Jobs go first: one still running could write into the folders while they are being
        // deleted, or after, and leave files for the next test.
        waitForJobs();
        presets.userFolder.deleteRecursively();
        // The folders are made anew at once, so the next fixture finds them present and empty.
        presets.userFolder.createDirectory();
        presets.imageCacheFolder.deleteRecursively();
        presets.imageCacheFolder.createDirectory();
        presets.libraryFile.deleteFile();
        work.deleteRecursively();
    }

    // Waits by pumping messages instead of sleeping, so that work handed to the message thread can
    // go on meanwhile. An ASSERT inside a helper like this leaves only the helper: the test is
    // marked as failed but runs on.
    void waitForJobs()
    {
        ASSERT_TRUE (lurvex::test::pumpMessagesUntil ([this] { return manager.threadPool->getNumJobs() == 0; }, 10000));
        // The last job may have posted a message just before it ended; this short extra run gives
        // it the chance to arrive before the caller looks at the results.
        lurvex::test::pumpMessages (10);
    }

    // The key carries its kind as first letter: "UOne" is the user preset One, stored as One.kvp
    // in the user folder. The three tag bytes are passed as a pointer, so the array must keep its
    // length of three.
    void save (const juce::String& key, std::array<std::uint8_t, 3> tags = { 0, 0, 0 })
    {
        ASSERT_TRUE (presets.savePreset (key, tags.data())) << key;
    }

    // Relies on onImportFinished coming once per import, for a refused archive just as for a good
    // one. A path that ends without the callback shows up here as a ten second timeout.
    void importAndWait (const juce::File& archive)
    {
        const int before = finished.load();
        presets.importPack (juce::URL (archive));
        ASSERT_TRUE (lurvex::test::pumpMessagesUntil ([&] { return finished.load() == before + 1; }, 10000));
        waitForJobs();
        // Checked again once the jobs are done, since a second callback for the same import could
        // arrive after the wait above has ended.
        EXPECT_EQ (finished.load(), before + 1);
    }

    // For exports that should succeed. The callback does not come after a failure, so a failing
    // export costs the full wait here; tests of failures call exportPack themselves. The target is
    // returned in either case.
    juce::File exportAndWait (int pack, const juce::String& fileName)
    {
        const auto target = work.getChildFile (fileName);
        std::atomic<bool> done { false };
        presets.exportPack ((std::int16_t) pack, target, [&done] { done = true; });
        EXPECT_TRUE (lurvex::test::pumpMessagesUntil ([&] { return done.load(); }, 10000));
        waitForJobs();
        return target;
    }
};

TEST_F (PackTest, ExportAndImportRoundTrip)
{
    makeBusyState (manager);
    save ("UOne", { 3, 0, 0 });
    // The first tag is 4 here and 3 for UOne; the check of genreFilter after the import looks for
    // this 4.
    save ("UTwo", { 4, 0, 0 });
    const auto one = bytesOf (presets.getPresetFilePath ("UOne"));
    const auto two = bytesOf (presets.getPresetFilePath ("UTwo"));
    const auto cover = pngBytes();
    // The cover is put straight into the cache folder as Art.png, while the pack names it without
    // the extension, as "Art".
    ASSERT_TRUE (presets.imageCacheFolder.getChildFile ("Art.png").replaceWithData (cover.getData(), cover.getSize()));

    auto pack = std::make_unique<KvPackInfo>();
    pack->name = "My Pack";
    pack->author = "Me";
    pack->description = "Two riffs";
    pack->imageName = "Art";
    // UMissing has no file. The export is expected to leave it out without a popup, and the
    // imported pack then holds two keys instead of three.
    pack->presetKeys = { "UOne", "UTwo", "UMissing" };
    presets.packs.push_back (std::move (pack));

    const auto archive = exportAndWait (0, "My Pack.qvpack");
    EXPECT_TRUE (drainPopups (manager).empty());

    {
        juce::ZipFile zip (archive);
        // One cover, two presets and the index make four; UMissing takes no entry. Presets are
        // stored under running numbers, so their real names travel only in pack.kvx.
        ASSERT_EQ (zip.getNumEntries(), 4);
        EXPECT_EQ (zip.getEntry (0)->filename, "Art.png");
        EXPECT_EQ (zip.getEntry (1)->filename, "_presets/p0.kvp");
        EXPECT_EQ (zip.getEntry (2)->filename, "_presets/p1.kvp");
        EXPECT_EQ (zip.getEntry (3)->filename, "pack.kvx");
        EXPECT_FALSE (zip.getEntry (1)->isSymbolicLink);
    }

    // Gone from the library: the import brings the pack, its presets and its cover back.
    presets.setFavorite ("UOne", true);
    // With true as second argument the preset files go as well as the pack;
    // PackEditsKeepOnePackPerPreset passes false. Art.png stays in the cache folder, which matters
    // for the cover's name further down.
    presets.removePack (0, true);
    EXPECT_FALSE (presets.getPresetFilePath ("UOne").exists());
    // A user preset of the same name is replaced and leaves Favorite.
    save ("UTwo");
    presets.setFavorite ("UTwo", true);

    importAndWait (archive);
    EXPECT_TRUE (drainPopups (manager).empty());
    ASSERT_EQ (presets.packs.size(), 1u);
    const auto& imported = *presets.packs[0];
    EXPECT_EQ (imported.name, "My Pack");
    EXPECT_EQ (imported.author, "Me");
    EXPECT_EQ (imported.description, "Two riffs");
    EXPECT_EQ (imported.presetKeys, (KvPresetKeySet { "UOne", "UTwo" }));
    // The browser moves to the pack that was just imported, here the only one, at index 0.
    EXPECT_EQ (presets.browserPackIndex, 0);
    EXPECT_EQ (bytesOf (presets.getPresetFilePath ("UOne")), one);
    EXPECT_EQ (bytesOf (presets.getPresetFilePath ("UTwo")), two);
    EXPECT_TRUE (presets.favoritePresets.empty());
    EXPECT_EQ (presets.genreFilter.count (4), 1u);
    // The cover file of the same name is kept; the imported one takes a free name beside it.
    EXPECT_EQ (imported.imageName, "Art(2)");
    EXPECT_EQ (bytesOf (presets.imageCacheFolder.getChildFile ("Art(2).png")), cover);

    // The same pack again: refused by name, nothing added.
    importAndWait (archive);
    const auto popups = drainPopups (manager);
    ASSERT_EQ (popups.size(), 1u);
    EXPECT_EQ (popups[0].first, KvPopupType::packAlreadyExists);
    EXPECT_EQ (popups[0].second, "My Pack");
    EXPECT_EQ (presets.packs.size(), 1u);
}

TEST_F (PackTest, ExportNeverReplacesAFolderAndReportsFailures)
{
    save ("UOne");
    auto pack = std::make_unique<KvPackInfo>();
    pack->name = "P";
    pack->presetKeys = { "UOne" };
    presets.packs.push_back (std::move (pack));

    const auto folder = work.getChildFile ("Folder.qvpack");
    // A folder that bears the target's name and holds a file: replacing the target by deleting
    // whatever is there would take "keep" with it.
    ASSERT_TRUE (folder.createDirectory());
    folder.getChildFile ("keep").replaceWithText ("x");

    bool called = false;
    // Three ways to fail: the target is a folder, its parent folders do not exist and are not
    // created, and index 3 is asked for where index 0 is the only pack. Each must raise a popup of
    // its own and leave the callback uncalled.
    presets.exportPack (0, folder, [&called] { called = true; });
    presets.exportPack (0, work.getChildFile ("missing/sub/P.qvpack"), [&called] { called = true; });
    presets.exportPack (3, work.getChildFile ("P.qvpack"), [&called] { called = true; });
    // The flag is read only after the jobs have ended; checked earlier, a callback still to come
    // would be missed.
    waitForJobs();
    EXPECT_FALSE (called);
    EXPECT_TRUE (folder.getChildFile ("keep").existsAsFile());
    const auto popups = drainPopups (manager);
    ASSERT_EQ (popups.size(), 3u);
    for (const auto& p : popups)
        EXPECT_EQ (p.first, KvPopupType::packExportFailed);

    // An existing file is replaced whole.
    const auto target = work.getChildFile ("Old.qvpack");
    target.replaceWithText ("an older file");
    exportAndWait (0, "Old.qvpack");
    juce::ZipFile zip (target);
    // One preset and the index. The pack names no image, so there is no cover entry, and nothing
    // of the older text remains.
    EXPECT_EQ (zip.getNumEntries(), 2);
    // Old.qvpack is the only file in the work folder, so no temporary file of the export was left
    // beside it. Folder.qvpack is not counted, being a folder.
    EXPECT_EQ (work.getNumberOfChildFiles (juce::File::findFiles), 1);
}

//==================================================================================================
struct Entry
{
    juce::String name;
    juce::MemoryBlock bytes;
};

// Writes a well-formed ZIP around whatever names and bytes it is given, with no check of them, so
// that a refusal is due to the content and not to the container.
juce::File buildArchive (const juce::File& target, const std::vector<Entry>& entries)
{
    juce::ZipFile::Builder builder;
    // The builder takes ownership of each stream. The streams keep their own copy of the bytes
    // (the true), because they are read only later, in writeToStream.
    for (const auto& e : entries)
        builder.addEntry (new juce::MemoryInputStream (e.bytes, true), 9, e.name, juce::Time::getCurrentTime());
    // FileOutputStream appends to an existing file. Without this, the second case that reuses
    // evil.qvpack would be written behind the first.
    target.deleteFile();
    juce::FileOutputStream out (target);
    builder.writeToStream (out, nullptr);
    return target;
}

// The size leaves out the terminating zero, so the block ends with the last character of the text.
juce::MemoryBlock text (const juce::String& s) { return { s.toRawUTF8(), s.getNumBytesAsUTF8() }; }

// The name is pasted in without escaping, so a caller can pass "Bad&#10;Name" and have the XML
// parser turn it into a real line break. The extra text lands inside the opening tag and can add
// an attribute, as the cover case does with image.
juce::MemoryBlock indexNaming (const juce::String& presetName, const juce::String& extra = {})
{
    return text ("<brimsonwerk.lurvex4_Pack name=\"Evil\" author=\"\" description=\"\"" + extra + "><Presets><P name=\""
                 + presetName + "\"/></Presets></brimsonwerk.lurvex4_Pack>");
}

TEST_F (PackTest, HostileArchivesAreRefusedAndWriteNothing)
{
    save ("UExisting");
    // The cases build on a preset the manager wrote itself, so each archive differs from an
    // importable one by the fault its label names.
    const auto good = bytesOf (presets.getPresetFilePath ("UExisting"));
    juce::MemoryBlock truncated (good.getData(), good.getSize() / 2);
    juce::MemoryBlock badCheck = good;
    static_cast<char*> (badCheck.getData())[17] ^= 0x01; // the root's check byte
    // One byte over the limit, the smallest size that has to be refused.
    juce::MemoryBlock oversized (KvPresetManager::maxPresetFileBytes + 1, true);

    struct Case
    {
        const char* what;
        std::vector<Entry> entries;
    };
    // The truncated and the damaged preset are called Existing, the name of the preset saved
    // above: a refusal must also leave an old file of that name untouched, which the snapshot
    // shows.
    const Case cases[] = {
        { "traversal in a preset name", { { "_presets/p0.kvp", good }, { "pack.kvx", indexNaming ("../Escaped") } } },
        { "absolute preset name", { { "_presets/p0.kvp", good }, { "pack.kvx", indexNaming ("/tmp/Escaped") } } },
        { "control character", { { "_presets/p0.kvp", good }, { "pack.kvx", indexNaming ("Bad&#10;Name") } } },
        { "oversized preset", { { "_presets/p0.kvp", oversized }, { "pack.kvx", indexNaming ("Big") } } },
        { "truncated preset", { { "_presets/p0.kvp", truncated }, { "pack.kvx", indexNaming ("Existing") } } },
        { "damaged stream head", { { "_presets/p0.kvp", badCheck }, { "pack.kvx", indexNaming ("Existing") } } },
        { "not a preset", { { "_presets/p0.kvp", text ("hello") }, { "pack.kvx", indexNaming ("Hello") } } },
        { "no index", { { "_presets/p0.kvp", good } } },
        { "index with a DTD",
          { { "_presets/p0.kvp", good },
            { "pack.kvx", text ("<!DOCTYPE a [<!ENTITY e \"x\">]><brimsonwerk.lurvex4_Pack name=\"&e;\"/>") } } },
        { "index of another kind", { { "pack.kvx", text ("<Something name=\"x\"/>") } } },
    };

    // Taken once for all cases. No case may write anything, so the same picture has to hold after
    // each of them.
    const auto before = snapshotOf (presets.userFolder);
    // The folder that "../Escaped" would reach from the user folder.
    const auto home = presets.userFolder.getParentDirectory();

    for (const auto& c : cases)
    {
        const auto archive = buildArchive (work.getChildFile ("evil.qvpack"), c.entries);
        importAndWait (archive);
        const auto popups = drainPopups (manager);
        // Exactly one popup: neither a silent refusal nor one message per bad entry.
        ASSERT_EQ (popups.size(), 1u) << c.what;
        EXPECT_EQ (popups[0].first, KvPopupType::packImportFailed) << c.what;
        EXPECT_TRUE (presets.packs.empty()) << c.what;
        EXPECT_EQ (snapshotOf (presets.userFolder), before) << c.what;
        EXPECT_FALSE (home.getChildFile ("Escaped.kvp").exists()) << c.what;
        EXPECT_FALSE (juce::File ("/tmp/Escaped.kvp").exists()) << c.what;
    }

    // Not an archive at all, and no local file.
    work.getChildFile ("plain.qvpack").replaceWithText ("plain text");
    importAndWait (work.getChildFile ("plain.qvpack"));
    importAndWait (work.getChildFile ("absent.qvpack"));
    // One popup for the text file and one for the file that was never created; both imports also
    // reported their end, or importAndWait would have failed.
    EXPECT_EQ (drainPopups (manager).size(), 2u);

    // Entry names are only ever looked up, never used as paths; a cover name that would leave
    // the ImageCache folder is dropped while the presets come in.
    const auto archive = buildArchive (work.getChildFile ("cover.qvpack"),
                                       { { "../../Escaped.png", pngBytes() },
                                         { "_presets/p0.kvp", good },
                                         { "pack.kvx", indexNaming ("Fine", " image=\"../../Escaped\"") } });
    // A bad cover is no reason to refuse the pack, and it is dropped without a popup.
    importAndWait (archive);
    EXPECT_TRUE (drainPopups (manager).empty());
    ASSERT_EQ (presets.packs.size(), 1u);
    EXPECT_EQ (presets.packs[0]->imageName, "");
    // The index says "Fine"; the import puts the U in front, so what comes from an archive is a
    // user preset.
    EXPECT_EQ (presets.packs[0]->presetKeys, (KvPresetKeySet { "UFine" }));
    EXPECT_FALSE (home.getChildFile ("Escaped.png").exists());
    EXPECT_TRUE (presets.imageCacheFolder.getNumberOfChildFiles (juce::File::findFiles) == 0);
}

TEST_F (PackTest, PackEditsKeepOnePackPerPreset)
{
    for (auto* name : { "A", "B" })
    {
        auto pack = std::make_unique<KvPackInfo>();
        pack->name = name;
        presets.packs.push_back (std::move (pack));
    }
    // Adding UX to pack 1 takes it out of pack 0. The indices -1 and 2 lie on either side of the
    // valid 0 and 1; those calls must change nothing, so UX stays in pack 1.
    presets.addPresetToPack ("UX", 0);
    presets.addPresetToPack ("UX", 1);
    presets.addPresetToPack ("UX", -1);
    presets.addPresetToPack ("UX", 2);
    EXPECT_TRUE (presets.packs[0]->presetKeys.empty());
    EXPECT_EQ (presets.packs[1]->presetKeys, (KvPresetKeySet { "UX" }));

    // The browser shows pack 1 when that pack is removed. Its index must fall back to -1, as 1
    // would lie past the end of the one pack left.
    presets.setBrowserView (5, 1);
    presets.removePack (1, false);
    EXPECT_EQ (presets.browserPackIndex, -1);
    EXPECT_EQ (presets.packs.size(), 1u);
}
} // namespace

TEST_F (PackTest, ErasingAPackDeletesOnlyTheUserPresetsItHolds)
{
    save ("ULead"); // the user namesake of a factory preset the pack holds
    save ("UOwn");
    save ("UKept");
    // Only the list gets the key FLead; no factory file is made for it. FLead and ULead share the
    // name Lead, so the first letter alone tells them apart.
    presets.factoryPresets = { KvPresetManager::zeroStateKey, "FLead" };
    // A folder that is named like a preset file, which a delete going by path alone would take for
    // UShelf.
    ASSERT_TRUE (presets.userFolder.getChildFile ("Shelf.kvp").createDirectory());
    presets.loadLibrary();

    auto pack = std::make_unique<KvPackInfo>();
    pack->name = "Mixed";
    // A factory key, a user key, a key of a folder, a key the user set does not list.
    pack->presetKeys = { "FLead", "UOwn", "UShelf", "UGhost" };
    presets.packs.push_back (std::move (pack));
    // Written after loadLibrary, so the file is on disk while userPresets does not know it.
    ASSERT_TRUE (presets.userFolder.getChildFile ("Ghost.kvp").replaceWithText ("not listed"));

    presets.removePack (0, true);
    EXPECT_TRUE (presets.packs.empty());
    EXPECT_FALSE (presets.getPresetFilePath ("UOwn").exists());
    EXPECT_TRUE (presets.getPresetFilePath ("ULead").existsAsFile()) << "the factory key's user namesake stays";
    EXPECT_TRUE (presets.getPresetFilePath ("UKept").existsAsFile());
    EXPECT_TRUE (presets.userFolder.getChildFile ("Shelf.kvp").isDirectory()) << "never a folder";
    EXPECT_TRUE (presets.userFolder.getChildFile ("Ghost.kvp").existsAsFile()) << "only what the user set lists";
    // Not only the file stays, the list entry does too.
    EXPECT_EQ (presets.userPresets.count ("ULead"), 1u);

    // A factory key deletes nothing by itself either.
    presets.deletePreset ("FLead", false);
    EXPECT_TRUE (presets.getPresetFilePath ("ULead").existsAsFile());
}

TEST_F (PackTest, PresetPathsStayInsideTheirFolders)
{
    // The first letter picks the folder and the rest becomes the file name. Refused here are path
    // separators of both kinds, names that begin with a dot, an empty name and a line break. The
    // answer is an empty File, which callers have to check before they read, write or delete.
    for (const char* key : { "U../Outside", "U/etc/passwd", "F..", "U.hidden", "Ua\\b", "U", "Ux\ny" })
        EXPECT_EQ (presets.getPresetFilePath (key), juce::File()) << key;

    EXPECT_EQ (presets.getPresetFilePath ("UBass 1"), presets.userFolder.getChildFile ("Bass 1.kvp"));
    EXPECT_EQ (presets.getPresetFilePath ("FZero State"), presets.factoryFolder.getChildFile ("Zero State.kvp"));

    // A pack holding such keys (from a drag text or an edited library file) exports and erases
    // nothing outside the User folder.
    const auto outside = presets.userFolder.getParentDirectory().getChildFile ("Outside.kvp");
    ASSERT_TRUE (outside.replaceWithText ("keep"));
    auto pack = std::make_unique<KvPackInfo>();
    pack->name = "Bad";
    pack->presetKeys = { "U../Outside" };
    presets.packs.push_back (std::move (pack));
    // The export still succeeds and calls back: a key without a usable path is passed over like a
    // missing preset.
    const auto archive = exportAndWait (0, "Bad.qvpack");
    {
        juce::ZipFile zip (archive);
        EXPECT_EQ (zip.getNumEntries(), 1) << "only the index";
    }
    // Listed by hand, so that the lookup in userPresets cannot be what spares the file: the path
    // check has to do it.
    presets.userPresets.insert ("U../Outside");
    presets.removePack (0, true);
    EXPECT_TRUE (outside.existsAsFile());
    // The file lies outside the folders that TearDown clears.
    outside.deleteFile();
}

//==================================================================================================
namespace
{
// A stored ZIP written byte by byte, so that the central directory can say what no ZIP writer
// would: an entry without a body of its own points at another entry's (sharesBodyOf >= 0).
struct RawEntry
{
    juce::String name;
    juce::MemoryBlock bytes;
    // The index of an earlier entry in the same list. rawArchive looks up that entry's offset
    // while it is still collecting them, so a later index would read past the end.
    int sharesBodyOf = -1;
};

// Works in two passes: first the entries with their bodies, noting where each begins, then the
// directory that points back at them. The tests need both passes to agree on sizes and names, so a
// change in one has to be made in the other.
juce::MemoryBlock rawArchive (const std::vector<RawEntry>& entries)
{
    juce::MemoryOutputStream out;
    // JUCE writes these integers low byte first, the order ZIP uses. The casts keep the low 16 or
    // 32 bits.
    auto u16 = [&out] (int v) { out.writeShort ((short) v); };
    auto u32 = [&out] (juce::int64 v) { out.writeInt ((int) (std::uint32_t) v); };
    std::vector<juce::int64> offsets;

    for (const auto& e : entries)
    {
        if (e.sharesBodyOf >= 0)
        {
            // Nothing is written for such an entry, but its offset is still noted, so that offsets
            // keeps one value per entry and offsets[i] fits in the second pass. With the first
            // body at 0 and the second entry sharing it, the list starts 0, 0.
            offsets.push_back (offsets[(std::size_t) e.sharesBodyOf]);
            continue;
        }
        offsets.push_back ((juce::int64) out.getPosition());
        u32 (0x04034b50);
        u16 (20);
        u16 (0);
        u16 (0);
        u16 (0);
        u16 (0x21);
        u32 (0);
        // Both sizes are equal because the bytes are stored without compression.
        u32 ((juce::int64) e.bytes.getSize());
        u32 ((juce::int64) e.bytes.getSize());
        u16 (e.name.getNumBytesAsUTF8());
        u16 (0);
        out << e.name;
        out.write (e.bytes.getData(), e.bytes.getSize());
    }

    const auto directory = (juce::int64) out.getPosition();
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        const auto& e = entries[i];
        // A sharing entry has no bytes of its own. The directory has to give the size of the body
        // it points at, or the entry would simply look empty.
        const auto& body = e.sharesBodyOf >= 0 ? entries[(std::size_t) e.sharesBodyOf].bytes : e.bytes;
        u32 (0x02014b50);
        u16 (20);
        u16 (20);
        u16 (0);
        u16 (0);
        u16 (0);
        u16 (0x21);
        u32 (0);
        u32 ((juce::int64) body.getSize());
        u32 ((juce::int64) body.getSize());
        u16 (e.name.getNumBytesAsUTF8());
        u16 (0);
        u16 (0);
        u16 (0);
        u16 (0);
        u32 (0);
        u32 (offsets[i]);
        out << e.name;
    }
    const auto directoryBytes = (juce::int64) out.getPosition() - directory;
    u32 (0x06054b50);
    u16 (0);
    u16 (0);
    // Counts directory entries and not bodies: the shared archive has three entries over two
    // bodies.
    u16 ((int) entries.size());
    u16 ((int) entries.size());
    u32 (directoryBytes);
    u32 (directory);
    u16 (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock twoPresetIndex()
{
    return text ("<brimsonwerk.lurvex4_Pack name=\"Evil\" author=\"\" description=\"\"><Presets><P name=\"One\"/>"
                 "<P name=\"Two\"/></Presets></brimsonwerk.lurvex4_Pack>");
}
} // namespace

TEST_F (PackTest, BombsAndSharedBodiesAreRefusedAndWriteNothing)
{
    save ("UExisting");
    const auto good = bytesOf (presets.getPresetFilePath ("UExisting"));
    // The bytes are kept and the preset is taken out of the folder and, by the scan, out of the
    // list. The accepted case can then expect exactly two files, both from its archive.
    presets.getPresetFilePath ("UExisting").deleteFile();
    presets.scanUserPresets();

    // A whole preset followed by a megabyte of zeros: every element is there, and the archive
    // holds a few kilobytes.
    juce::MemoryBlock padded = good;
    // The added 1048576 bytes are zeros, which deflate shrinks to very little.
    padded.ensureSize (good.getSize() + (1 << 20), true);

    struct Case
    {
        const char* what;
        juce::MemoryBlock archive;
        bool refused;
    };
    // Goes through a file and back to bytes, so that archives from either builder are held and
    // imported in the same way.
    const auto archiveOf = [this] (const std::vector<Entry>& entries) {
        return bytesOf (buildArchive (work.getChildFile ("built.qvpack"), entries));
    };
    // The accepted case has to stay last: nothing is cleaned up between the cases, and the refused
    // ones expect that there is no pack at all.
    const Case cases[] = {
        { "a preset padded after its root element",
          archiveOf ({ { "_presets/p0.kvp", padded }, { "pack.kvx", indexNaming ("Padded") } }), true },
        { "two entries sharing one body",
          rawArchive ({ { "_presets/p0.kvp", good }, { "_presets/p1.kvp", {}, 0 }, { "pack.kvx", twoPresetIndex() } }), true },
        // The same layout with a body each is a pack like any other.
        { "two entries with their own bodies",
          rawArchive ({ { "_presets/p0.kvp", good }, { "_presets/p1.kvp", good }, { "pack.kvx", twoPresetIndex() } }), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = snapshotOf (presets.userFolder);
        const auto archive = work.getChildFile ("bomb.qvpack");
        ASSERT_TRUE (archive.replaceWithData (c.archive.getData(), c.archive.getSize()));
        importAndWait (archive);
        const auto popups = drainPopups (manager);

        if (c.refused)
        {
            ASSERT_EQ (popups.size(), 1u);
            EXPECT_EQ (popups[0].first, KvPopupType::packImportFailed);
            EXPECT_TRUE (presets.packs.empty());
            EXPECT_EQ (snapshotOf (presets.userFolder), before) << "nothing written, nothing left behind";
        }
        else
        {
            EXPECT_TRUE (popups.empty());
            ASSERT_EQ (presets.packs.size(), 1u);
            EXPECT_EQ (presets.packs[0]->presetKeys, (KvPresetKeySet { "UOne", "UTwo" }));
            EXPECT_EQ (snapshotOf (presets.userFolder).size(), 2u);
        }
    }
}

// Calls readPackArchive directly on memory, without the fixture or a manager, to see how many
// presets are handed over before the refusal.
TEST (PackArchiveReader, TheArchiveIsBoundedInAllWithinEveryEntrysBound)
{
    // Old XML presets are read to their entry's bound (they have no stated end): each below it,
    // padded with blanks that a ZIP squeezes to almost nothing.
    juce::String preset ("<Lurvex_Preset v=\"1\"/>");
    // The element has 22 characters, so each preset ends 42 bytes below its own limit and cannot
    // be refused for its own size.
    preset += juce::String::repeatedString (" ", (int) (KvPresetManager::maxPresetFileBytes - 64));

    auto archiveOf = [&preset] (int presetCount) {
        juce::ZipFile::Builder builder;
        juce::String index ("<brimsonwerk.lurvex4_Pack name=\"Blank\"><Presets>");
        for (int i = 0; i < presetCount; ++i)
        {
            index << "<P name=\"Blank " << i << "\"/>";
            builder.addEntry (new juce::MemoryInputStream (preset.toRawUTF8(), preset.getNumBytesAsUTF8(), true), 1,
                              "_presets/p" + juce::String (i) + ".kvp", juce::Time (2024, 0, 1, 0, 0));
        }
        index << "</Presets></brimsonwerk.lurvex4_Pack>";
        builder.addEntry (new juce::MemoryInputStream (index.toRawUTF8(), index.getNumBytesAsUTF8(), true), 1, "pack.kvx", juce::Time (2024, 0, 1, 0, 0));
        juce::MemoryOutputStream out;
        builder.writeToStream (out, nullptr);
        return out.getMemoryBlock();
    };

    // As many as fit in all are taken; the next one, within its own bound, is refused.
    const int fitting = (int) (kvMaxPackInflatedBytes / KvPresetManager::maxPresetFileBytes);
    const auto archive = archiveOf (fitting + 1);
    // Makes sure the premise holds: under 2 MiB on disk, so the size of the archive itself gives
    // no warning of what it inflates to.
    EXPECT_LT (archive.getSize(), 2u << 20);
    // Reads from archive without copying it, so archive has to outlive the stream.
    juce::MemoryInputStream in (archive, false);
    KvPackInfo record;
    int handed = 0;
    // Presets are handed over one by one, before the reader knows whether the whole archive will
    // do. A caller must therefore keep what it got provisional until the result is true. The
    // callback accepts each preset, so the refusal is the reader's own.
    EXPECT_FALSE (readPackArchive (in, record, [&handed] (KvPackArchivePreset&& preset) {
        EXPECT_GT (preset.bytes.getSize(), 0u);
        ++handed;
        return true;
    }));
    EXPECT_EQ (handed, fitting);
}

} // namespace pack_test
