// The global settings file: its exact format, the tolerant load with its clamps, the one-run
// legacy engine, damaged and hostile files, the replace-by-rename write and the listeners.
#include "engine/KvAppFolders.h"
#include "engine/KvGlobalSettingsManager.h"
#include "files/KvUserFileReader.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace global_settings_test
{

namespace
{
// A fresh folder per test; "settings.kvx" inside it is not created until a test writes it.
struct SettingsFolder
{
    // Supplies an unused name in the temporary folder; the constructor turns it into a directory.
    // The destructor empties and removes it itself, because the plain delete done by TemporaryFile
    // does not remove a directory that still has content.
    juce::TemporaryFile folder { "settings-test" };
    SettingsFolder() { folder.getFile().createDirectory(); }
    ~SettingsFolder() { folder.getFile().deleteRecursively(); }
    juce::File file() const { return folder.getFile().getChildFile ("settings.kvx"); }
    // The null line ending keeps every "\n" as given and no byte order mark is added, so a later
    // comparison with the same text shows whether anything rewrote the file.
    void write (const juce::String& text) const { ASSERT_TRUE (file().replaceWithText (text, false, false, nullptr)); }
    // Lists the direct children, folders and hidden files included, so a result of just
    // "settings.kvx" also shows that no temporary file was left beside it.
    juce::StringArray entries() const
    {
        juce::StringArray names;
        for (const auto& f : folder.getFile().findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (f.getFileName());
        return names;
    }
};

// Ends its lines with LF, whereas a save writes CRLF, so a file made here can be told from one the
// manager has saved even when the values agree.
juce::String settingsXml (const juce::String& attributes)
{
    return "<?xml version=\"1.0\"?>\n<LurvexSettings " + attributes + "/>\n";
}

// Writes down each notification together with what the settings file holds at that very moment.
// The two vectors grow in step, so index i of one belongs to index i of the other. The file member
// must be set before the first change.
struct RecordingListener final : KvGlobalSettingsManager::Listener
{
    std::vector<juce::String> calls;
    juce::File file;
    std::vector<juce::String> fileAtCall;

    void note (const juce::String& call)
    {
        calls.push_back (call);
        fileAtCall.push_back (file.loadFileAsString());
    }
    void displayHintsChanged (bool v) override { note ("hints " + juce::String ((int) v)); }
    void extraFontHeightChanged (int v) override { note ("font " + juce::String (v)); }
    void randomizationEngineChanged (std::uint8_t v) override { note ("engine " + juce::String ((int) v)); }
    void gategridPreviewNotesAsDotsChanged (bool v) override { note ("dots " + juce::String ((int) v)); }
};
} // namespace

TEST (GlobalSettings, DefaultsWithoutAFileAndNothingWritten)
{
    SettingsFolder folder;
    KvGlobalSettingsManager settings (folder.file());
    EXPECT_EQ (settings.getExtraFontHeight(), 0);
    EXPECT_TRUE (settings.getDisplayHints());
    EXPECT_FALSE (settings.getAutosaveRemix());
    EXPECT_FALSE (settings.getGategridPreviewNotesAsDots());
    EXPECT_EQ (settings.getRandomizationEngine(), 0);
    EXPECT_FALSE (folder.file().exists()) << "loading never creates the file";
}

TEST (GlobalSettings, SavesTheExactFormatAndReadsItBack)
{
    SettingsFolder folder;
    // The folder in between does not exist, so the first save has to create it before it can write
    // the file.
    const auto nested = folder.folder.getFile().getChildFile ("not yet made").getChildFile ("settings.kvx");
    {
        KvGlobalSettingsManager settings (nested);
        settings.setExtraFontHeight (10);
        settings.setDisplayHints (false);
        settings.setGategridPreviewNotesAsDots (true);
    }
    ASSERT_TRUE (nested.existsAsFile()) << "the folder is made when missing";
    // Compares the whole text: CRLF line ends, the blank line after the declaration, the attribute
    // order and the wrapped last attribute. The two settings this test never touches are written
    // too, with their defaults.
    EXPECT_EQ (nested.loadFileAsString(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
               "\r\n"
               "<LurvexSettings extraFontHeight=\"10\" autosaveRemix=\"0\" displayHints=\"0\" gategridPreviewNotesAsDots=\"1\"\r\n"
               "                randomizationEngine=\"0\"/>\r\n");

    KvGlobalSettingsManager reloaded (nested);
    EXPECT_EQ (reloaded.getExtraFontHeight(), 10);
    EXPECT_FALSE (reloaded.getDisplayHints());
    EXPECT_FALSE (reloaded.getAutosaveRemix());
    EXPECT_TRUE (reloaded.getGategridPreviewNotesAsDots());
}

TEST (GlobalSettings, AutosaveRemixIsWrittenBackUnchanged)
{
    SettingsFolder folder;
    // Starts from 1 because the default is 0: an attribute lost in the save would otherwise read
    // back the same. The save itself is set off by another setting, the font height.
    folder.write (settingsXml ("autosaveRemix=\"1\""));
    {
        KvGlobalSettingsManager settings (folder.file());
        EXPECT_TRUE (settings.getAutosaveRemix());
        settings.setExtraFontHeight (20);
    }
    KvGlobalSettingsManager reloaded (folder.file());
    EXPECT_TRUE (reloaded.getAutosaveRemix());
    EXPECT_EQ (reloaded.getExtraFontHeight(), 20);
}

TEST (GlobalSettings, LoadClampsAndConvertsLikeTheCLibrary)
{
    // Each row states all three results, so it also checks that the settings it leaves out keep
    // their defaults. The font height is read as leading blanks, a sign and digits up to the first
    // other character, then limited to 0..20: " 12px" gives 12 and 35 gives 20. A present but
    // empty displayHints is false, although a missing one is true.
    struct Case
    {
        const char* attributes;
        int fontHeight;
        bool hints;
        bool dots;
    };
    const Case cases[] = {
        { "extraFontHeight=\"35\"", 20, true, false },
        { "extraFontHeight=\"-5\"", 0, true, false },
        { "extraFontHeight=\"abc\"", 0, true, false },
        { "extraFontHeight=\" 12px\"", 12, true, false },
        { "extraFontHeight=\"+7\"", 7, true, false },
        { "extraFontHeight=\"99999999999999999999999\"", 20, true, false },
        { "extraFontHeight=\"-99999999999999999999999\"", 0, true, false },
        { "extraFontHeight=\"4294967306\"", 20, true, false }, // 2^32 + 10 must not wrap to 10
        { "extraFontHeight=\"15\" extraFontHeight=\"3\"", 15, true, false },
        { "displayHints=\"false\"", 0, false, false },
        { "displayHints=\"0\"", 0, false, false },
        { "displayHints=\"\"", 0, false, false },
        { "displayHints=\"  yes\"", 0, true, false },
        { "gategridPreviewNotesAsDots=\"True\"", 0, true, true },
        { "gategridPreviewNotesAsDots=\"on\"", 0, true, false },
        { "", 0, true, false },
    };
    // The rows with numbers too large for any integer must end at the nearer limit, 20 or 0, and
    // of two attributes with the same name the first one counts, giving 15 and not 3.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        SettingsFolder folder;
        folder.write (settingsXml (c.attributes));
        KvGlobalSettingsManager settings (folder.file());
        EXPECT_EQ (settings.getExtraFontHeight(), c.fontHeight);
        EXPECT_EQ (settings.getDisplayHints(), c.hints);
        EXPECT_EQ (settings.getGategridPreviewNotesAsDots(), c.dots);
    }
}

TEST (GlobalSettings, LegacyEngineLastsOneRun)
{
    struct Case
    {
        const char* value;
        // Whether loading alone must write the file again. 257 is 256 + 1, so its low byte is 1
        // and it counts as the legacy engine; "2" and "x" load as 0 but stay in the file as they
        // are.
        bool rewritten;
    };
    // The stored value counts by its low byte.
    const Case cases[] = { { "1", true }, { "257", true }, { "0", false }, { "2", false }, { "x", false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        SettingsFolder folder;
        // Hand-written (LF line ends, own attribute order) so that any rewrite shows.
        const auto original = settingsXml ("randomizationEngine=\"" + juce::String (c.value) + "\" extraFontHeight=\"10\"");
        folder.write (original);

        // The constructor loads, so a stored 1 has already been replaced by 0 on disk when the
        // next lines look, without any setter being called.
        KvGlobalSettingsManager settings (folder.file());
        EXPECT_EQ (settings.getRandomizationEngine(), 0);
        const auto after = folder.file().loadFileAsString();
        if (c.rewritten)
        {
            EXPECT_NE (after, original);
            EXPECT_TRUE (after.contains ("randomizationEngine=\"0\""));
            EXPECT_TRUE (after.contains ("extraFontHeight=\"10\"")) << "the other settings are kept";
        }
        else
        {
            // Equality down to the line ends means that no save took place, since a save would
            // have changed LF to CRLF and reordered the attributes.
            EXPECT_EQ (after, original);
        }
    }

    SettingsFolder folder;
    KvGlobalSettingsManager settings (folder.file());
    // A choice made through the setter is different: it is in force and on disk as 1 until the
    // next load, which the explicit load() below stands for, and that load drops it back to 0.
    settings.setRandomizationEngine (1);
    EXPECT_EQ (settings.getRandomizationEngine(), 1);
    EXPECT_TRUE (folder.file().loadFileAsString().contains ("randomizationEngine=\"1\""));
    settings.load();
    EXPECT_EQ (settings.getRandomizationEngine(), 0);
}

TEST (GlobalSettings, DamagedOrHostileFilesLoadTheDefaults)
{
    // The root tag is complete and the 20000 elements after it are never closed, about 60,000
    // bytes in all. The load must still deliver 10 and false from the root, and must cope with the
    // depth.
    juce::String deep = "<LurvexSettings extraFontHeight=\"10\" displayHints=\"0\">";
    for (int i = 0; i < 20000; ++i) // stays below the size bound
        deep << "<a>";

    // The opposite case: well-formed settings followed by 16 × 10000 = 160,000 bytes of comments.
    // The value 10 is readable at the start, yet the size alone must make the load fall back to
    // the defaults.
    juce::String huge = settingsXml ("extraFontHeight=\"10\"");
    huge << juce::String::repeatedString ("<!-- padding -->", 10000);

    struct Case
    {
        const char* name;
        juce::String text;
        int fontHeight;
        bool hints;
    };
    // The root's name is not checked, so <Other> still supplies 5, while a value cut off before
    // its closing quote is dropped and not taken as 10.
    const Case cases[] = {
        { "empty", "", 0, true },
        { "binary", juce::String::fromUTF8 ("\x01\x02\xff\xfe<<\x00", 7), 0, true },
        { "truncated root", "<?xml version=\"1.0\"?><LurvexSettings extraFontHeight=\"10", 0, true },
        { "not xml", "extraFontHeight=10\ndisplayHints=0\n", 0, true },
        // Only the root's attributes are settings: a broken body does not hide them.
        { "deeply nested body", deep, 10, false },
        { "other root name", "<Other extraFontHeight=\"5\"/>", 5, true },
        { "oversized", huge, 0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SettingsFolder folder;
        folder.write (c.text);
        KvGlobalSettingsManager settings (folder.file());
        EXPECT_EQ (settings.getExtraFontHeight(), c.fontHeight);
        EXPECT_EQ (settings.getDisplayHints(), c.hints);
        // No row names these two settings, so they must hold their defaults whatever the damage.
        EXPECT_FALSE (settings.getGategridPreviewNotesAsDots());
        EXPECT_EQ (settings.getRandomizationEngine(), 0);
    }
}

// A FIFO would block the open (and so the start) until a writer came; a device never ends. Each
// loads the defaults at once, and the shared reader never takes more than the limit plus a byte.
TEST (GlobalSettings, AFifoOrDeviceInTheFilesPlaceLoadsTheDefaults)
{
    struct Case
    {
        const char* name;
        // Puts the special file in place of the settings file and returns whether that worked, so
        // a failed setup is not mistaken for a correct load.
        std::function<bool (const juce::File&)> make;
    };
    const Case cases[] = {
        { "fifo", [] (const juce::File& f) { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; } },
        { "link to /dev/zero", [] (const juce::File& f) { return ::symlink ("/dev/zero", f.getFullPathName().toRawUTF8()) == 0; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SettingsFolder folder;
        ASSERT_TRUE (c.make (folder.file()));

        // On a thread of its own, so that a hanging load fails the test instead of stopping it.
        auto done = std::make_shared<std::promise<std::pair<int, bool>>>();
        auto loaded = done->get_future();
        // Detached and given its own copies of the promise pointer and the path: if the load
        // hangs, the test returns at the assertion below while this thread lives on, and
        // references to the test's locals would dangle.
        std::thread ([done, file = folder.file()] {
            KvGlobalSettingsManager settings (file);
            done->set_value ({ settings.getExtraFontHeight(), settings.getDisplayHints() });
        }).detach();
        ASSERT_EQ (loaded.wait_for (std::chrono::seconds (20)), std::future_status::ready) << "the load hangs";
        EXPECT_EQ (loaded.get(), std::make_pair (0, true));
        // Asks the shared reader directly as well; for both kinds of file it must report something
        // other than ok. This call runs on the test's own thread, so it comes after the guarded
        // load.
        EXPECT_NE (readUserFile (folder.file(), 1000).status, KvUserFileStatus::ok);
    }
}

TEST (GlobalSettings, AFolderInTheFilesPlace)
{
    SettingsFolder folder;
    ASSERT_TRUE (folder.file().createDirectory());
    KvGlobalSettingsManager emptyFolder (folder.file());
    EXPECT_EQ (emptyFolder.getExtraFontHeight(), 0);
    emptyFolder.setExtraFontHeight (10);
    EXPECT_TRUE (folder.file().existsAsFile()) << "an empty folder is replaced";

    SettingsFolder other;
    // create() also makes the missing parent, so settings.kvx becomes a folder with one file in
    // it. Unlike the empty folder above, it must survive the save.
    ASSERT_TRUE (other.file().getChildFile ("keep.txt").create());
    KvGlobalSettingsManager fullFolder (other.file());
    fullFolder.setExtraFontHeight (10);
    EXPECT_TRUE (other.file().getChildFile ("keep.txt").existsAsFile()) << "a folder with content is never removed";
    EXPECT_EQ (other.entries(), juce::StringArray ("settings.kvx")) << "no temporary file left behind";
}

TEST (GlobalSettings, AFailedWriteKeepsThePreviousFile)
{
    SettingsFolder folder;
    {
        KvGlobalSettingsManager settings (folder.file());
        settings.setExtraFontHeight (10);
    }
    const auto before = folder.file().loadFileAsString();
    ASSERT_TRUE (before.contains ("extraFontHeight=\"10\""));

    // Limit the size of any file this process writes, so that the next save cannot complete
    // (root ignores permissions; it does not ignore this).
    rlimit old {};
    // RLIMIT_FSIZE makes a write past the limit fail. By default the process would also be killed
    // by SIGXFSZ, so the signal is ignored before the limit is set and its handler is put back
    // after the limit is lifted.
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit tiny = old;
    // Lowers just the soft limit, which an ordinary process may raise again up to the untouched
    // hard one. Sixteen bytes do not even hold the XML declaration.
    tiny.rlim_cur = 16;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &tiny), 0);
    {
        // Reading is not limited, so this manager loads 10; setting 20 is then a real change and
        // attempts a save.
        KvGlobalSettingsManager settings (folder.file());
        settings.setExtraFontHeight (20);
        EXPECT_EQ (settings.getExtraFontHeight(), 20) << "the value still applies for this run";
    }
    ::setrlimit (RLIMIT_FSIZE, &old);
    std::signal (SIGXFSZ, oldHandler);

    EXPECT_EQ (folder.file().loadFileAsString(), before);
    EXPECT_EQ (folder.entries(), juce::StringArray ("settings.kvx")) << "no temporary file left behind";
    // A fresh manager finds the old 10, so the 20 lived only in the memory of the manager whose
    // save failed.
    EXPECT_EQ (KvGlobalSettingsManager (folder.file()).getExtraFontHeight(), 10);
}

TEST (GlobalSettings, SettersSaveThenNotifyOnlyOnChange)
{
    SettingsFolder folder;
    KvGlobalSettingsManager settings (folder.file());
    RecordingListener listener;
    listener.file = folder.file();
    settings.addListener (&listener);

    // Ten setter calls lead to seven notifications. The second 10, the hints that are already true
    // and the second dots call are silent, while 35 and -1 are announced as the limited values 20
    // and 0.
    settings.setExtraFontHeight (10);
    settings.setExtraFontHeight (10);
    settings.setExtraFontHeight (35);
    settings.setExtraFontHeight (-1);
    settings.setDisplayHints (true); // already true
    settings.setDisplayHints (false);
    settings.setGategridPreviewNotesAsDots (true);
    settings.setGategridPreviewNotesAsDots (true);
    settings.setRandomizationEngine (1);
    settings.setRandomizationEngine (0);

    const std::vector<juce::String> expected { "font 10", "font 20", "font 0", "hints 0", "dots 1", "engine 1", "engine 0" };
    EXPECT_EQ (listener.calls, expected);
    // Stops here on a wrong count, because the checks below index into the vector.
    ASSERT_EQ (listener.fileAtCall.size(), expected.size());
    EXPECT_TRUE (listener.fileAtCall[0].contains ("extraFontHeight=\"10\"")) << "saved before the listeners hear of it";
    EXPECT_TRUE (listener.fileAtCall[1].contains ("extraFontHeight=\"20\""));
    EXPECT_TRUE (listener.fileAtCall[3].contains ("displayHints=\"0\""));

    // An unchanged value writes nothing: a removed file stays removed.
    ASSERT_TRUE (folder.file().deleteFile());
    // Both values equal the current ones, 0 from the -1 above and false from the earlier call.
    settings.setExtraFontHeight (0);
    settings.setDisplayHints (false);
    EXPECT_FALSE (folder.file().exists());

    // The listener is declared after the manager and so is destroyed first; it has to be removed
    // before that. The next change is still saved, but no longer recorded.
    settings.removeListener (&listener);
    settings.setExtraFontHeight (10);
    EXPECT_EQ (listener.calls.size(), expected.size());
    EXPECT_TRUE (folder.file().existsAsFile());
}

TEST (GlobalSettings, WithoutAPathNothingIsWritten)
{
    KvGlobalSettingsManager settings { juce::File() };
    settings.setExtraFontHeight (10);
    EXPECT_EQ (settings.getExtraFontHeight(), 10);
    // Joining an empty folder path with the file name would point at the root of the disk, so that
    // is where a stray write would show.
    EXPECT_FALSE (juce::File ("/settings.kvx").exists());
}

TEST (GlobalSettings, TheSharedInstanceLivesInTheAppDataFolder)
{
    auto* settings = KvGlobalSettingsManager::getInstance();
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings, KvGlobalSettingsManager::getInstance());
    EXPECT_EQ (settings->getSettingsFile(), getApplicationFolders().appDataFolder.getChildFile ("settings.kvx"));
    // The shared instance must resolve to a path under the test home, otherwise the tests that
    // change it would write outside that folder.
    EXPECT_TRUE (settings->getSettingsFile().isAChildOf (lurvex::test::testHome()));
}

// A roll on the audio thread reads the engine choice through the shared instance: once it exists,
// reaching it and reading the byte allocate nothing, and a choice made on the message thread shows.
TEST (GlobalSettings, TheSharedEngineChoiceIsReadWithoutAllocating)
{
    // Fetched here first, so that creating the instance is not counted on the audio thread. The
    // engine is then set to 1, which differs from the default 0 and shows that the thread sees the
    // choice.
    auto* settings = KvGlobalSettingsManager::getInstance();
    settings->setRandomizationEngine (1);

    // Both start at -1, a value neither expectation accepts. Plain integers are enough because the
    // join comes between the thread's writes and the reads below.
    std::int64_t allocations = -1;
    int seen = -1;
    std::thread audio ([&] {
        lurvex::test::AllocationCounter counter;
        seen = KvGlobalSettingsManager::getInstance()->getRandomizationEngine();
        allocations = counter.count();
    });
    audio.join();
    // Later tests in the same process get the same instance, so the choice goes back to 0.
    settings->setRandomizationEngine (0);

    EXPECT_EQ (seen, 1);
    EXPECT_EQ (allocations, 0);
}

} // namespace global_settings_test
