// Plug-in scanning in scanner processes started from the built program, the plug-in manager's list
// file, and hosted instruments: the test-only VST3 fixtures (tests/fixtures/vst3) and, when
// tools/fetch-dpf-plugins.sh has built them, two synthesisers written by others.
#include "app/KvPluginScannerWorker.h"
#include "engine/host/KvPluginInstrument.h"
#include "engine/host/ProcessorRig.h"
#include "engine/host/KvPluginManager.h"
#include "support/TestSupport.h"
#include "support/TrackRenderThread.h"

#include <sys/stat.h>
#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <dirent.h>
#include <cstdio>
#include <thread>
#include <unistd.h>

using namespace lurvex::test;

namespace
{
// The test program cannot act as the scanner itself, so scans start this separately built program;
// its path is fixed at compile time.
const juce::File appFile { LURVEX_APP_PATH };
const juce::File fixtureFolder { LURVEX_TEST_VST3_DIR };

// The kind goes in the middle of the bundle name: "Synth" gives LurvexFixtureSynth.vst3 in the
// fixture folder.
juce::File fixture (const char* kind)
{
    return fixtureFolder.getChildFile (juce::String ("LurvexFixture") + kind + ".vst3");
}

// Files below /proc report no size, so they are read to their end. A process that ends meanwhile
// makes the read fail (ESRCH): that gives what was read, never an exception, which would unwind
// past a test's running thread.
juce::String readProcFile (const juce::File& file)
{
    std::string text;
    if (auto* f = std::fopen (file.getFullPathName().toRawUTF8(), "rb"))
    {
        char buffer[4096];
        // fread gives 0 both at the end and on an error, so either one ends the loop and keeps the
        // bytes gathered so far.
        for (std::size_t n; (n = std::fread (buffer, 1, sizeof (buffer), f)) > 0;)
            text.append (buffer, n);
        std::fclose (f);
    }
    // The arguments in a cmdline file are separated by zero bytes, which would end the text at the
    // first argument. As spaces they let the caller search the whole command line.
    std::replace (text.begin(), text.end(), '\0', ' ');
    return juce::String (text);
}

// Scanner processes this test process started that are still alive (not yet ended).
int liveScannerProcesses()
{
    int count = 0;
    // Kept as text because the parent id is compared as a field cut out of the stat line.
    const auto self = juce::String (::getpid());
    auto* proc = ::opendir ("/proc");
    if (proc == nullptr)
        return 0;

    while (auto* entry = ::readdir (proc))
    {
        const juce::String pid (entry->d_name);
        // Process folders in /proc are named by their number; entries such as "self" or "meminfo"
        // are passed over.
        if (! pid.containsOnly ("0123456789"))
            continue;
        const juce::File folder ("/proc/" + pid);
        const auto stat = readProcFile (folder.getChildFile ("stat"));
        // pid (name) state ppid ...
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), false);
        // The name may itself hold spaces or brackets, so the fields count from the last ")": "123
        // (a b) S 45 ..." gives "S" and "45", the state and the parent. Fewer than two fields
        // means the process went away while being read. State Z has ended and merely waits to be
        // collected by its parent.
        if (fields.size() < 2 || fields[1] != self || fields[0] == "Z")
            continue;
        // The test process may have other children; the scanner id on the command line picks out
        // those that matter here.
        if (readProcFile (folder.getChildFile ("cmdline")).contains (kvPluginScannerId))
            ++count;
    }
    ::closedir (proc);
    return count;
}

// A scanner process stuck in a plug-in ends itself about two seconds after its connection closed;
// on a busy machine that can take several times as long.
bool noScannerProcessLeft (int timeoutMs = 15000)
{
    // Pumping messages is part of the wait: a coordinator let go on a scan thread is ended by the
    // message thread, so sleeping here would keep its process alive.
    return pumpMessagesUntil ([] { return liveScannerProcesses() == 0; }, timeoutMs);
}

// A known list whose files are examined in scanner processes of the built program.
struct ScanRig
{
    explicit ScanRig (int fileTimeLimitMs = 4000)
    {
        auto owned = std::make_unique<KvOutOfProcessScanner>();
        // The list takes ownership below, so the plain pointer is fetched before the move. It
        // stays valid while the list keeps this scanner.
        scanner = owned.get();
        scanner->setScannerExecutable (appFile);
        scanner->setFileTimeLimit (fileTimeLimitMs);
        list.setCustomScanner (std::move (owned));
    }

    // Scans the given bundles as the browser's scan does; returns the names of the files handled.
    void scan (const juce::Array<juce::File>& bundles)
    {
        juce::StringArray files;
        for (const auto& b : bundles)
            files.add (b.getFullPathName());

        // The search path is empty, so the constructor finds nothing by itself and the scan covers
        // just the files set on the next line. The empty File means that no record of crashed
        // plug-ins is kept on disk.
        juce::PluginDirectoryScanner directoryScanner (list, format, {}, true, juce::File(), true);
        directoryScanner.setFilesOrIdentifiersToScan (files);
        juce::String name;
        // The first argument skips files that are already listed and up to date. The loop ends
        // when no file is left; a failed file does not end it.
        while (directoryScanner.scanNextFile (true, name))
        {
        }
    }

    // Matches on the full bundle path, so an empty result covers a bundle that failed as well as
    // one that was never scanned.
    juce::Array<juce::PluginDescription> typesIn (const juce::File& bundle) const
    {
        juce::Array<juce::PluginDescription> found;
        for (const auto& d : list.getTypes())
            if (d.fileOrIdentifier == bundle.getFullPathName())
                found.add (d);
        return found;
    }

    juce::VST3PluginFormat format;
    juce::KnownPluginList list;
    // Owned by the list, not by this struct; the tests use it to set limits, abort and read
    // errors.
    KvOutOfProcessScanner* scanner = nullptr;
};

// Loads the module into the test process itself, without the protection of a scanner process, so
// it suits fixtures that behave, such as Synth and Mono. A bundle without a type gives an empty
// description, which callers can tell by its empty name.
juce::PluginDescription describeInProcess (const juce::File& bundle)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());
    return found.isEmpty() ? juce::PluginDescription() : *found[0];
}

// Keeps the announcements in order, so a test can tell a completed change ("about", then "changed
// <name>") from a failed one ("about" alone).
struct NameListener : KvAudioTrackManager::Listener
{
    void instrumentAboutToChange() override { events.add ("about"); }
    void instrumentChanged (const juce::String& name) override { events.add ("changed " + name); }
    juce::StringArray events;
};

// Plays one note for about a tenth of a second, offline, and returns the output.
juce::AudioBuffer<float> renderNote (KvAudioTrackManager& track, int blocks = 9, int blockSize = 512)
{
    // With the defaults this is 9 * 512 = 4608 samples, about 0.104 seconds at 44100 Hz. The block
    // size must fit what the track was prepared with.
    juce::AudioBuffer<float> all (2, blocks * blockSize);
    all.clear();
    juce::MidiBuffer riffs[6];

    for (int b = 0; b < blocks; ++b)
    {
        // The buffers are reused for all blocks; without clearing, the note-on of block 0 would be
        // sent again in each later block.
        for (auto& r : riffs)
            r.clear();
        // The note starts at sample 10 of the first block, so samples 0 to 9 must be silent. No
        // note-off follows: the note is held to the end of the render.
        if (b == 0)
            riffs[2].addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 110), 10);

        juce::AudioBuffer<float> block (2, blockSize);
        block.clear();
        track.render (block, riffs);
        // Block b lands at b * blockSize, so the blocks join without gaps: block 2 of 512 samples
        // starts at sample 1024.
        for (int ch = 0; ch < 2; ++ch)
            all.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);
    }
    return all;
}

float peak (const juce::AudioBuffer<float>& b, int ch) { return b.getMagnitude (ch, 0, b.getNumSamples()); }

// Stops the shared plug-in manager when the scope ends, also when a failed ASSERT leaves the test
// early, so that the next test starts with a new one.
struct StoppedPluginManager
{
    ~StoppedPluginManager() { KvPluginManager::stop(); }
};

// An audio track prepared for offline rendering, with its announcements recorded.
struct HostedTrack
{
    explicit HostedTrack (double rate = 44100.0, int blockSize = 512)
    {
        track.addListener (&listener);
        track.prepare (rate, blockSize);
    }
    // The listener is declared after the track and so destroyed before it; it has to be removed
    // here, while both still exist.
    ~HostedTrack() { track.removeListener (&listener); }

    // Must stay the first member. Members are destroyed in reverse order, so the track and its
    // hosted plug-in are gone before the plug-in manager stops.
    StoppedPluginManager stopAfterwards;
    KvAudioTrackManager track;
    NameListener listener;
};
} // namespace

//==================================================================================================
TEST (PluginScanner, EachFixtureIsExaminedInAScannerProcessAndMisbehaviourCostsOnlyItsFile)
{
    ScanRig rig;
    const auto started = juce::Time::getMillisecondCounter();
    rig.scan ({ fixture ("Crash"), fixture ("Synth"), fixture ("Hang"), fixture ("Mono") });
    // Both values are unsigned, so the difference stays right even if the millisecond counter
    // wraps during the scan.
    const auto elapsed = juce::Time::getMillisecondCounter() - started;

    const auto synth = rig.typesIn (fixture ("Synth"));
    ASSERT_EQ (synth.size(), 1);
    EXPECT_EQ (synth[0].name, "LurvexFixture");
    EXPECT_EQ (synth[0].pluginFormatName, "VST3");
    EXPECT_TRUE (synth[0].isInstrument);
    EXPECT_EQ (synth[0].numInputChannels, 0);
    EXPECT_EQ (synth[0].numOutputChannels, 2);

    const auto mono = rig.typesIn (fixture ("Mono"));
    ASSERT_EQ (mono.size(), 1);
    EXPECT_EQ (mono[0].numOutputChannels, 1);

    // The crash is noticed when the connection breaks, the hang when its time runs out; both files
    // are failed and the files after them were still examined.
    EXPECT_TRUE (rig.list.getBlacklistedFiles().contains (fixture ("Crash").getFullPathName()));
    EXPECT_TRUE (rig.list.getBlacklistedFiles().contains (fixture ("Hang").getFullPathName()));
    // Exactly two: Synth and Mono must not be failed because they shared a scan with the crash and
    // the hang.
    EXPECT_EQ (rig.list.getBlacklistedFiles().size(), 2);
    EXPECT_TRUE (rig.typesIn (fixture ("Crash")).isEmpty());
    EXPECT_GE (elapsed, 4000u) << "the hanging file had its whole time";
    EXPECT_LT (elapsed, 30000u);

    // The scan is over: no scanner process stays behind, not even the one stuck in the hang.
    EXPECT_TRUE (noScannerProcessLeft());
}

TEST (PluginScanner, AbortingTheWaitSkipsTheFileWithoutFailingIt)
{
    // A limit of 60 seconds is far beyond the waits below (15 and 3 seconds), so it is the abort
    // that ends the request and not the time limit.
    ScanRig rig (60000);
    juce::OwnedArray<juce::PluginDescription> found;
    std::atomic<bool> returned { false };
    bool result = false;

    // The request blocks its thread, so it runs apart from the message thread. The result and the
    // found types are plain variables and are read after the join; the returned flag is polled
    // while the thread runs and so is atomic.
    std::thread scanning ([&] {
        result = rig.scanner->findPluginTypesFor (rig.format, found, fixture ("Hang").getFullPathName());
        returned = true;
    });

    // From here to the join the checks are EXPECT, not ASSERT: leaving the test with the thread
    // still joinable would terminate the program.
    EXPECT_TRUE (pumpMessagesUntil ([] { return liveScannerProcesses() == 1; }, 15000));
    juce::Thread::sleep (300);
    // With the scanner process up and a further 300 ms gone, a request that is still out shows
    // that it really waits on the hanging file.
    EXPECT_FALSE (returned.load());

    rig.scanner->abortCurrentRequest();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return returned.load(); }, 3000));
    scanning.join();

    EXPECT_TRUE (result) << "an aborted file is not failed";
    EXPECT_TRUE (found.isEmpty());
    EXPECT_TRUE (noScannerProcessLeft());

    // The next file gets a new scanner process.
    EXPECT_TRUE (rig.scanner->findPluginTypesFor (rig.format, found, fixture ("Synth").getFullPathName()));
    EXPECT_EQ (found.size(), 1);

    // While the cancel flag is set, requests return at once with nothing.
    rig.scanner->cancel = true;
    found.clear();
    // Returns true although Mono was not examined: as with an abort, a cancelled file must not
    // count as failed.
    EXPECT_TRUE (rig.scanner->findPluginTypesFor (rig.format, found, fixture ("Mono").getFullPathName()));
    EXPECT_TRUE (found.isEmpty());

    // The end of a scan clears the flag and ends the process.
    rig.scanner->scanFinished();
    EXPECT_FALSE (rig.scanner->cancel.load());
    EXPECT_TRUE (noScannerProcessLeft());
}

// A coordinator's connection reports a failed ping on the message thread; one deleted on a scan
// thread at that moment was freed under that report (a pure virtual call, aborting the program).
// So a coordinator let go on a scan thread ends only when the message thread gets to it.
TEST (PluginScannerThreading, ACoordinatorLetGoOnAScanThreadEndsOnTheMessageThread)
{
    ScanRig rig;
    // Repeated with the same scanner, so each round also shows that a new process starts after the
    // previous scan was finished.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        // Starts at -1 so that a thread body that never got this far differs from a scan that
        // found nothing.
        int found = -1;
        std::thread scanning ([&] {
            juce::OwnedArray<juce::PluginDescription> types;
            rig.scanner->findPluginTypesFor (rig.format, types, fixture ("Synth").getFullPathName());
            found = types.size();
            rig.scanner->scanFinished();
        });
        // The message thread is blocked in this join and delivers nothing, so the coordinator let
        // go by scanFinished must still exist at the count below. The pumping in the last check
        // then lets it end.
        scanning.join();

        EXPECT_EQ (found, 1);
        EXPECT_EQ (liveScannerProcesses(), 1) << "still waiting for the message thread";
        EXPECT_TRUE (noScannerProcessLeft());
    }
}

TEST (PluginScanner, AScannerThatCannotStartIsReportedAndNothingIsFailed)
{
    const auto missing = testHome().getChildFile ("no-such-program");
    ScanRig rig;
    rig.scanner->setScannerExecutable (missing);

    juce::OwnedArray<juce::PluginDescription> found;
    // True with nothing found: a false result would put the file on the blacklist, although the
    // fault lies with the scanner program.
    EXPECT_TRUE (rig.scanner->findPluginTypesFor (rig.format, found, fixture ("Synth").getFullPathName()));
    EXPECT_TRUE (found.isEmpty());
    EXPECT_EQ (rig.scanner->getErrorText(),
               "Could not start the plug-in scanner: " + missing.getFullPathName()
                   + ". Check that the application can run, then try again.");

    // The same through a whole scan: neither of the two files may end up as a type or on the
    // blacklist.
    rig.scan ({ fixture ("Synth"), fixture ("Mono") });
    EXPECT_TRUE (rig.list.getTypes().isEmpty());
    EXPECT_TRUE (rig.list.getBlacklistedFiles().isEmpty());
}

TEST (PluginScanner, TheWorkerScansOnTheMessageThreadAndRepliesWithAPluginsElement)
{
    // The worker is called directly, without a process or connection, so the decoding of requests
    // and the encoding of replies are tested alone.
    KvPluginScannerWorker worker;
    const auto synth = fixture ("Synth").getFullPathName();

    struct Case
    {
        const char* what;
        juce::MemoryBlock request;
        int expected;
    };
    // The last request is just the four bytes "VST3", not an encoded pair of format and file. Like
    // an unknown format or a folder without a plug-in, it must give an empty result and not a
    // failure.
    const Case cases[] = {
        { "synth", kvEncodeScanRequest ("VST3", synth), 1 },
        { "unknown format", kvEncodeScanRequest ("AudioUnit", synth), 0 },
        { "no plug-in", kvEncodeScanRequest ("VST3", testHome().getFullPathName()), 0 },
        { "malformed", juce::MemoryBlock ("VST3", 4), 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (worker.scanRequest (c.request).size(), c.expected);
    }

    // Off the message thread the format is not used: the request waits for the message thread.
    int foundElsewhere = -1;
    // The same request found one type on the message thread just above, so a 0 here comes from the
    // calling thread alone.
    std::thread connection ([&] { foundElsewhere = worker.scanRequest (cases[0].request).size(); });
    connection.join();
    EXPECT_EQ (foundElsewhere, 0);

    const auto found = worker.scanRequest (cases[0].request);
    const auto reply = juce::parseXML (KvPluginScannerWorker::createReply (found));
    ASSERT_NE (reply, nullptr);
    EXPECT_EQ (reply->getTagName(), "PLUGINS");
    ASSERT_EQ (reply->getNumChildElements(), 1);
    juce::PluginDescription back;
    ASSERT_TRUE (back.loadFromXml (*reply->getChildElement (0)));
    // The description is read back from the XML as the receiving side would do it, then compared
    // by plug-in identity and not field by field.
    EXPECT_TRUE (back.isDuplicateOf (*found[0]));

    // The XML declaration is cut off before comparing. An empty result still gives a complete
    // element, so the receiver can tell "nothing found" from a broken reply.
    EXPECT_EQ (KvPluginScannerWorker::createReply ({}).fromFirstOccurrenceOf ("?>", false, false).trim(),
               "<PLUGINS/>");
}

//==================================================================================================
TEST (PluginManager, KeepsTheKnownListInItsFileUnlessLoadingOrABrowserScanRuns)
{
    StoppedPluginManager stopAfterwards;
    const auto file = KvPluginManager::getPluginListFile();
    file.deleteFile();
    ASSERT_EQ (file.getFileName(), ".brwklurv.pgl");
    // The steps below overwrite and delete this path repeatedly, so it has to lie in the test's
    // own home folder.
    ASSERT_TRUE (file.isAChildOf (testHome()));

    auto* manager = KvPluginManager::getInstance();
    ASSERT_NE (manager, nullptr);
    EXPECT_EQ (KvPluginManager::getInstance(), manager);
    ASSERT_EQ (manager->formatManager.getNumFormats(), 1);
    EXPECT_EQ (manager->formatManager.getFormat (0)->getName(), "VST3");

    const auto synth = describeInProcess (fixture ("Synth"));
    const auto mono = describeInProcess (fixture ("Mono"));
    ASSERT_TRUE (synth.name.isNotEmpty());

    // Changes while either flag is set write nothing.
    for (bool* flag : { &manager->browserScanRunning, &manager->loadingList })
    {
        *flag = true;
        manager->knownPluginList.addType (synth);
        manager->knownPluginList.addToBlacklist ("/nowhere/Broken.vst3");
        // Change notices arrive later, on the message thread. They must be delivered while the
        // flag is still set; resetting it first would let the pending notice write the file.
        pumpMessages (100);
        *flag = false;
        EXPECT_FALSE (file.exists());
        // Clearing the lists with the flag off is itself a change that writes the file. So the
        // notice is pumped through and the file deleted before the next round, which again expects
        // no file.
        manager->knownPluginList.clear();
        manager->knownPluginList.clearBlacklistedFiles();
        pumpMessages (100);
        file.deleteFile();
    }

    // Otherwise each change notice writes it.
    manager->knownPluginList.addType (synth);
    manager->knownPluginList.addType (mono);
    manager->knownPluginList.addToBlacklist ("/nowhere/Broken.vst3");
    // The notices may be merged or come in turn, so the wait is for the entry that was added last;
    // once it is in the file, both types are there too.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return file.loadFileAsString().contains ("Broken.vst3"); }));

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    // Once all CR LF pairs are removed, a remaining line feed would be one without its carriage
    // return.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "CR LF line ends";

    // A new manager reads it back.
    KvPluginManager::stop();
    // Being a new object, it can know the two types and the blacklisted path from the file alone.
    manager = KvPluginManager::getInstance();
    ASSERT_NE (manager, nullptr);
    EXPECT_EQ (manager->knownPluginList.getNumTypes(), 2);
    EXPECT_NE (manager->knownPluginList.getTypeForFile (fixture ("Mono").getFullPathName()), nullptr);
    EXPECT_EQ (manager->knownPluginList.getBlacklistedFiles(), juce::StringArray ("/nowhere/Broken.vst3"));
    // The flag must be off again after loading; while it is set, later changes are not written.
    EXPECT_FALSE (manager->loadingList);

    // An unreadable file gives an empty list.
    KvPluginManager::stop();
    // The text breaks off in the middle of an attribute, so it does not parse as XML.
    file.replaceWithText ("<KNOWNPLUGINS><PLUGIN name=");
    manager = KvPluginManager::getInstance();
    EXPECT_EQ (manager->knownPluginList.getNumTypes(), 0);
    file.deleteFile();

    // Nor may a hostile one hang the start: entities that expand without end, a tag that sends the
    // parser in circles, a FIFO whose open would wait for a writer.
    for (const char* hostile : { "<!DOCTYPE a [<!ENTITY a \"&a;&a;\">]><KNOWNPLUGINS>&a;</KNOWNPLUGINS>",
                                 "<KNOWNPLUGINS><PLUGIN name=\"a>b\"/></KNOWNPLUGINS>" })
    {
        // The old manager is stopped before the file is replaced, so the text is read by the new
        // manager's start and no pending notice of the old one can overwrite it.
        KvPluginManager::stop();
        file.replaceWithText (hostile);
        manager = KvPluginManager::getInstance();
        EXPECT_EQ (manager->knownPluginList.getNumTypes(), 0) << hostile;
    }

    KvPluginManager::stop();
    file.deleteFile();
    // mkfifo fails if the path exists, hence the delete above. Nothing ever writes to this FIFO,
    // so a plain blocking open in the start below would hang the test.
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    manager = KvPluginManager::getInstance();
    EXPECT_EQ (manager->knownPluginList.getNumTypes(), 0);
    KvPluginManager::stop();
    file.deleteFile();
}

TEST (PluginManager, ScansTheDefaultFoldersOnItsOwnThread)
{
    StoppedPluginManager stopAfterwards;
    // A .vst3 folder in the user's home is one of the standard places for VST3 bundles on Linux,
    // so the scan should find the copy without being given a path.
    const auto userFolder = testHome().getChildFile (".vst3");
    ASSERT_TRUE (userFolder.createDirectory());
    ASSERT_TRUE (fixture ("Synth").copyDirectoryTo (userFolder.getChildFile ("LurvexFixtureSynth.vst3")));
    // Deleted before the manager starts, so that the type found below comes from the scan and not
    // from a list saved earlier.
    KvPluginManager::getPluginListFile().deleteFile();

    auto* manager = KvPluginManager::getInstance();
    manager->getOutOfProcessScanner()->setScannerExecutable (appFile);

    std::atomic<int> reports { 0 };
    juce::String reported = "unset";
    // The text is stored before the counter goes up, so a wait that sees the counter above 0 also
    // sees the finished text.
    manager->scanAllFormatsAsync ([&] (const juce::String& error) { reported = error; ++reports; });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return reports.load() > 0; }, 30000));
    EXPECT_EQ (reported, "");
    EXPECT_NE (manager->knownPluginList.getTypeForFile (userFolder.getChildFile ("LurvexFixtureSynth.vst3").getFullPathName()),
               nullptr);
    // The report may come before the list's change notice is handled, so the file is waited for
    // separately.
    EXPECT_TRUE (pumpMessagesUntil ([] { return KvPluginManager::getPluginListFile().existsAsFile(); }));

    // Without a scanner program the scan stops and reports that once.
    manager->knownPluginList.clear();
    manager->getOutOfProcessScanner()->setScannerExecutable (testHome().getChildFile ("missing"));
    // With a second bundle there are two files that could each fail to start a scanner, which
    // gives the count of one report below its meaning.
    ASSERT_TRUE (fixture ("Mono").copyDirectoryTo (userFolder.getChildFile ("LurvexFixtureMono.vst3")));
    reports = 0;
    manager->scanAllFormatsAsync ([&] (const juce::String& error) { reported = error; ++reports; });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return reports.load() > 0; }, 30000));
    // Leaves time for a second report to arrive before the count is checked.
    pumpMessages (100);
    EXPECT_EQ (reports.load(), 1);
    EXPECT_TRUE (reported.startsWith ("Could not start the plug-in scanner: "));
    EXPECT_EQ (manager->knownPluginList.getNumTypes(), 0);
    EXPECT_TRUE (manager->knownPluginList.getBlacklistedFiles().isEmpty());

    // Removed so that later scans of the default folders do not pick up the copies.
    userFolder.deleteRecursively();
    EXPECT_TRUE (noScannerProcessLeft());
}

//==================================================================================================
TEST (PluginInstrument, TheFixtureSynthLoadsAndPlaysANote)
{
    HostedTrack hosted;
    auto& track = hosted.track;
    auto& listener = hosted.listener;

    ASSERT_TRUE (track.loadPlugin (describeInProcess (fixture ("Synth"))));
    // One "about" before the swap and one "changed" after it, in this order.
    EXPECT_EQ (listener.events, juce::StringArray ("about", "changed LurvexFixture"));
    ASSERT_NE (track.getHostedPlugin(), nullptr);
    EXPECT_EQ (track.getInstrumentName(), "LurvexFixture");
    EXPECT_TRUE (track.getLastErrorText().isEmpty());

    const auto out = renderNote (track);
    EXPECT_GT (peak (out, 0), 0.1f);
    EXPECT_GT (peak (out, 1), 0.1f);
    // Exactly zero, not merely quiet: the note-on lies at sample 10, just after this range.
    EXPECT_EQ (out.getMagnitude (0, 0, 10), 0.0f) << "silent before the note";
}

TEST (PluginInstrument, AMonoOutputIsSwitchedToStereo)
{
    // Rate and block size differ from the defaults, so the check of the plug-in's sample rate
    // shows that the track's own settings reached it.
    HostedTrack hosted (48000.0, 256);
    auto& track = hosted.track;

    const auto mono = describeInProcess (fixture ("Mono"));
    ASSERT_EQ (mono.numOutputChannels, 1);
    ASSERT_TRUE (track.loadPlugin (mono));
    EXPECT_EQ (track.getHostedPlugin()->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (track.getHostedPlugin()->getSampleRate(), 48000.0);

    const auto out = renderNote (track, 12, 256);
    EXPECT_GT (peak (out, 0), 0.1f);
    // Both sides carry the same signal level; a mono output copied into a single channel would
    // leave the other at 0.
    EXPECT_FLOAT_EQ (peak (out, 0), peak (out, 1));
}

TEST (PluginInstrument, AFailedLoadKeepsTheCurrentInstrumentAndSaysWhy)
{
    HostedTrack hosted;
    auto& track = hosted.track;
    auto& listener = hosted.listener;
    ASSERT_TRUE (track.loadPlugin (describeInProcess (fixture ("Synth"))));
    // Kept for its address: comparing it after each failure shows that the very same instance
    // stays, not a reloaded copy.
    auto* loaded = track.getHostedPlugin();

    auto vanished = describeInProcess (fixture ("Synth"));
    vanished.fileOrIdentifier = testHome().getChildFile ("Gone.vst3").getFullPathName();
    auto otherFormat = describeInProcess (fixture ("Synth"));
    // The bundle exists here, but the manager knows VST3 alone, so the description matches no
    // format and counts as not found.
    otherFormat.pluginFormatName = "AudioUnit";

    // A bundle folder that holds no module: the format itself fails.
    const auto empty = testHome().getChildFile ("Empty.vst3");
    // The folder exists, so the load gets past the "not found" check and fails later, with an
    // error text of the format's own that is not fixed here.
    ASSERT_TRUE (empty.getChildFile ("Contents/x86_64-linux").createDirectory());
    auto broken = describeInProcess (fixture ("Synth"));
    broken.fileOrIdentifier = empty.getFullPathName();

    struct Case
    {
        const char* what;
        juce::PluginDescription description;
        bool notFound;
    };
    const Case cases[] = { { "vanished", vanished, true }, { "other format", otherFormat, true }, { "no module", broken, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        listener.events.clear();
        EXPECT_FALSE (track.loadPlugin (c.description));
        if (c.notFound)
            EXPECT_EQ (track.getLastErrorText(), "Plugin not found on this system");
        else
            EXPECT_TRUE (track.getLastErrorText().isNotEmpty());
        // No "changed" may follow a failed load, since the instrument is still the old one.
        EXPECT_EQ (listener.events, juce::StringArray ("about"));
        EXPECT_EQ (track.getHostedPlugin(), loaded);
        EXPECT_GT (peak (renderNote (track), 0), 0.1f) << "the kept instrument still plays";
    }

    empty.deleteRecursively();
}

TEST (PluginInstrument, SwapsFailuresAndRemovalWhileBlocksRender)
{
    HostedTrack hosted (44100.0, 256);
    auto& track = hosted.track;

    const auto synth = describeInProcess (fixture ("Synth"));
    const auto mono = describeInProcess (fixture ("Mono"));
    auto vanished = synth;
    vanished.fileOrIdentifier = "/nowhere/Gone.vst3";

    // Renders on its own thread from here on, so each change below happens while blocks are being
    // processed.
    TrackRenderThread audio (track);

    // Twelve rounds are three passes through the four actions, so each kind of change also follows
    // the built-in instrument and a hosted one.
    for (int round = 0; round < 12; ++round)
    {
        switch (round % 4)
        {
            case 0: EXPECT_TRUE (track.loadPlugin (synth)); break;
            case 1: EXPECT_FALSE (track.loadPlugin (vanished)); break;
            case 2: EXPECT_TRUE (track.loadPlugin (mono)); break;
            // Reached when round % 4 is 3, so the type set is 4; this takes the hosted plug-in out
            // again.
            default: track.setInstrumentType (1 + round % 4); break;
        }
        // Lets twenty blocks pass, so that each state is really rendered before the next change.
        audio.waitForBlocks (20);
    }

    // Stopped before the counters are read, so that both belong to the same finished run.
    audio.stop();
    EXPECT_GT (audio.audibleBlocks.load(), audio.blocks.load() / 2) << "sound throughout";
}

TEST (PluginInstrument, AProcessorWithAHostedPluginGoesAwayCleanly)
{
    {
        // The rig lives in this inner scope so that the processor is destroyed, with the plug-in
        // still loaded, before the checks after it.
        ProcessorRig rig;
        ASSERT_TRUE (rig.proc().getManager().audioTrackManager.loadPlugin (describeInProcess (fixture ("Synth"))));
        juce::AudioBuffer<float> out (2, 512);
        juce::MidiBuffer midi;
        rig.proc().processBlock (out, midi);
        ASSERT_NE (KvPluginManager::getInstance(), nullptr);
    }
    // The processor stopped the plug-in manager; a new one starts on the next use.
    EXPECT_NE (KvPluginManager::getInstance(), nullptr);
    // The check above started a new manager, which no processor owns, so it is stopped by hand.
    KvPluginManager::stop();
}

//==================================================================================================
// Kars and Nekobi from Debian's dpf-plugins source, built by tools/fetch-dpf-plugins.sh.
TEST (PluginInstrument, ThirdPartySynthsScanLoadAndPlay)
{
    const juce::File dpfFolder { LURVEX_DPF_VST3_DIR };
    const auto kars = dpfFolder.getChildFile ("Kars.vst3"), nekobi = dpfFolder.getChildFile ("Nekobi.vst3");
    // Both bundles must be there; if one is missing the test is skipped and not failed, since
    // building them is optional.
    if (! kars.isDirectory() || ! nekobi.isDirectory())
        GTEST_SKIP() << "dpf-plugins not built in " << dpfFolder.getFullPathName()
                     << " (run tools/fetch-dpf-plugins.sh; it needs the network once)";

    StoppedPluginManager stopAfterwards;
    ScanRig rig;
    rig.scan ({ kars, nekobi });
    EXPECT_TRUE (rig.list.getBlacklistedFiles().isEmpty());

    for (const auto& bundle : { kars, nekobi })
    {
        SCOPED_TRACE (bundle.getFileName());
        const auto types = rig.typesIn (bundle);
        ASSERT_EQ (types.size(), 1);
        EXPECT_TRUE (types[0].isInstrument);
        // The scan reports a single output, so the sound checked on channel 1 below depends on the
        // switch to stereo at loading.
        EXPECT_EQ (types[0].numOutputChannels, 1);

        KvAudioTrackManager track;
        track.prepare (44100.0, 512);
        ASSERT_TRUE (track.loadPlugin (types[0])) << track.getLastErrorText();
        // Twenty blocks of 512 are 10240 samples, about 0.23 seconds: longer than for the
        // fixtures, and with a lower threshold, as the level of these synths is not set by the
        // tests.
        const auto out = renderNote (track, 20);
        EXPECT_GT (peak (out, 0), 0.01f);
        EXPECT_GT (peak (out, 1), 0.01f);
    }
    EXPECT_TRUE (noScannerProcessLeft());
}
