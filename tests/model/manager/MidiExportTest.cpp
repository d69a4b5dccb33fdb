/*
 * Checks how riffs become MIDI events and files, at three levels. The first test compares the
 * event list built in memory with exact tick positions, the second inspects the bytes and the file
 * handling, and the last two have a Python script using mido read the file back. Those two are
 * skipped without mido, unless the CI environment variable is set, in which case they fail. The
 * tests share a fixture that creates an output folder and deletes it afterwards, and they set up a
 * riff's channel, lanes and notes before exporting it.
 */
#include "model/riff/RiffEditFixture.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <sstream>

namespace midi_export_test
{

using namespace riffedit;

namespace
{
using Events = std::vector<std::string>;

// "time kind ..." per event, in sequence order.
Events describe (const juce::MidiMessageSequence& sequence)
{
    Events events;

    for (const auto* holder : sequence)
    {
        const auto& m = holder->message;
        std::ostringstream s;
        // Times are in ticks and may be fractional. The stream's default of six significant digits
        // is enough for values such as 1497.6, but would round longer ones.
        s << m.getTimeStamp() << " ";

        // JUCE counts a note-on with velocity 0 as a note-off, so such an event is listed as "off"
        // and never as "on ... v0".
        if (m.isNoteOn())
            s << "on ch" << m.getChannel() << " " << m.getNoteNumber() << " v" << (int) m.getVelocity();
        else if (m.isNoteOff())
            s << "off " << m.getNoteNumber();
        else if (m.isController())
            s << "cc" << m.getControllerNumber() << " ch" << m.getChannel();
        else if (m.isEndOfTrackMetaEvent())
            s << "end";
        else if (m.isTempoMetaEvent())
            s << "tempo";
        else
            s << "other";

        events.push_back (s.str());
    }

    return events;
}

// Gives each test a fresh folder and riffs whose blocks are all switched on, so that a gap in the
// output comes from the test's own setup.
class MidiExport : public RiffFixture
{
protected:
    MidiExport()
    {
        folder.createDirectory();

        for (int i = 0; i < KvManager::numRiffs; ++i)
            setBlocks (i, { 1, 1, 1, 1, 1, 1, 1, 1 });

        // Only r0 gets the known velocity of 90. A test that checks velocities or needs sounding
        // notes on another riff should fill that riff's lane itself.
        std::fill (std::begin (r0.volumeLane), std::end (r0.volumeLane), (std::uint8_t) 90);
    }

    ~MidiExport() override { folder.deleteRecursively(); }

    // Stops before any file is written, so fractional ticks and the order of events at one tick
    // remain visible.
    Events eventsOf (const KvSequencer& riff)
    {
        juce::MidiMessageSequence sequence;
        riff.buildExportEvents (sequence);
        return describe (sequence);
    }

    // Initialised before the constructor body runs, which is why the body can create the folder
    // straight away.
    juce::File folder = lurvex::test::testHome().getChildFile ("midi-export");
};

// What a Python script prints about the file given as its argument.
juce::String runPython (const char* script, const juce::File& file)
{
    juce::ChildProcess python;

    // The arguments are passed as a list with no shell involved, so quotes and line breaks in the
    // script and spaces in the path need no escaping. The text returned on failure matches no
    // expected result, so the calling test fails with a readable message.
    if (! python.start (juce::StringArray { "/usr/bin/python3", "-c", script, file.getFullPathName() }))
        return "no python";

    // Reads before waiting: a child that fills its output pipe blocks until someone drains it.
    // ChildProcess captures the error stream too by default, so a Python traceback ends up in the
    // failure message. The trim removes the newline that print adds.
    const auto output = python.readAllProcessOutput().trim();
    python.waitForProcessToFinish (10000);
    return output;
}

// The file read back by a reader that has nothing to do with this program's writer or reader.
juce::String readWithMido (const juce::File& file)
{
    // A note-on with velocity 0 counts as a note-off here, as the MIDI standard has it. Controller
    // 123 is All Notes Off. The final value is True only if there is exactly one end_of_track and
    // it is the last message.
    const char* script = "import sys, mido\n"
                         "f = mido.MidiFile(sys.argv[1])\n"
                         "t = f.tracks[0]\n"
                         "ends = [i for i, m in enumerate(t) if m.type == 'end_of_track']\n"
                         "ons = sum(1 for m in t if m.type == 'note_on' and m.velocity > 0)\n"
                         "offs = sum(1 for m in t if m.type == 'note_off' or (m.type == 'note_on' and m.velocity == 0))\n"
                         "chans = sorted(set(m.channel for m in t if m.type == 'control_change' and m.control == 123))\n"
                         "tempo = [m.tempo for m in t if m.type == 'set_tempo']\n"
                         "print(f.type, len(f.tracks), f.ticks_per_beat, tempo, ons, offs, chans, ends == [len(t) - 1])\n";

    return runPython (script, file);
}

bool midoAvailable()
{
    // The exit code means something only after the process has finished, so the order of these
    // conditions matters. A failed import makes Python exit with a nonzero code.
    juce::ChildProcess python;
    return python.start (juce::StringArray { "/usr/bin/python3", "-c", "import mido" })
        && python.waitForProcessToFinish (10000) && python.getExitCode() == 0;
}
} // namespace

TEST_F (MidiExport, NotesBecomeEventsAtExactTicks)
{
    struct Case
    {
        const char* name;
        std::function<void (KvSequencer&)> setup;
        Notes notes;
        Events expected;
    };

    // Note positions and lengths are in hundredths of a step. At the default quantization a step
    // is 240 ticks, so one unit is 2.4 ticks: note (400, 200) runs from 960 to 1440, and 32 steps
    // end at 7680. Legato lengthens that note to 224 units, 537.6 ticks, and staccato shortens it
    // to 109 units, 261.6 ticks. Where strikes touch, the off comes before the on at the same
    // tick; the other way round, the off would silence the new strike.
    const Case cases[] = {
        { "plain", [] (KvSequencer&) {}, { note (400, 200) }, { "960 on ch1 60 v90", "1440 off 60", "7680 cc123 ch1", "7680 end" } },
        { "staccato", [] (KvSequencer& r) { r.staccatoAll = true; }, { note (400, 200) }, { "960 on ch1 60 v90", "1221.6 off 60", "7680 cc123 ch1", "7680 end" } },
        { "legato", [] (KvSequencer& r) { r.legatoAll = true; }, { note (400, 200) }, { "960 on ch1 60 v90", "1497.6 off 60", "7680 cc123 ch1", "7680 end" } },
        { "silent step", [] (KvSequencer& r) { r.volumeLane[4] = 0; }, { note (400, 200) }, { "7680 cc123 ch1", "7680 end" } },
        { "excluded step takes the step record's velocity",
          [] (KvSequencer& r) {
              // The lane still holds 90 at this step, so the expected v50 proves that the
              // exclusion switches the source of the velocity.
              r.volumeLaneExcluded[4] = true;
              r.steps[4].volume = 50;
          },
          { note (400, 100) },
          { "960 on ch1 60 v50", "1200 off 60", "7680 cc123 ch1", "7680 end" } },
        { "density 4 strikes four times", [] (KvSequencer& r) { r.steps[4].density = 4; }, { note (400, 100) }, { "960 on ch1 60 v90", "1020 off 60", "1020 on ch1 60 v90", "1080 off 60", "1080 on ch1 60 v90", "1140 off 60", "1140 on ch1 60 v90", "1200 off 60", "7680 cc123 ch1", "7680 end" } },
        { "density bypass", [] (KvSequencer& r) { r.steps[4].density = 4; r.densityBypass = true; }, { note (400, 100) }, { "960 on ch1 60 v90", "1200 off 60", "7680 cc123 ch1", "7680 end" } },
        { "density 12 counts as 8", [] (KvSequencer& r) { r.steps[0].density = 12; }, { note (0, 100) }, { "0 on ch1 60 v90", "30 off 60", "30 on ch1 60 v90", "60 off 60", "60 on ch1 60 v90", "90 off 60", "90 on ch1 60 v90", "120 off 60", "120 on ch1 60 v90", "150 off 60", "150 on ch1 60 v90", "180 off 60", "180 on ch1 60 v90", "210 off 60", "210 on ch1 60 v90", "240 off 60", "7680 cc123 ch1", "7680 end" } },
        { "a range 4..11, a note reaching in from before it",
          [] (KvSequencer& r) { r.range = { 4, 11 }; },
          { note (200, 400), note (1300, 100) },
          { "0 on ch1 60 v90", "480 off 60", "1920 cc123 ch1", "1920 end" } },
        { "only the part under a switched-on block",
          [] (KvSequencer& r) { r.blockActive[1] = false; },
          { note (400, 800) },
          { "1920 on ch1 60 v90", "2880 off 60", "7680 cc123 ch1", "7680 end" } },
        { "the riff's channel and transposition",
          [] (KvSequencer& r) {
              // Two steps of transposition turn key 60 into 62. The note-off must carry the
              // transposed key too, and the closing controller goes to the riff's channel.
              r.midiManager.riffOutputs[1].channel = 3;
              r.setTransposition (2, false);
          },
          { note (0, 100) },
          { "0 on ch3 62 v90", "240 off 62", "7680 cc123 ch3", "7680 end" } },
        { "a one-tick note at the end of a 1/64 riff: nothing after the end",
          [] (KvSequencer& r) { r.quantization = KvNoteLength::n1_64; },
          { note (3199, 1) },
          { "1919.4 on ch1 60 v90", "1920.4 off 60", "1920.4 cc123 ch1", "1920.4 end" } },
    };

    // In the 1/64 case a step is 60 ticks and a unit 0.6, so note (3199, 1) starts at 1919.4. Its
    // 0.6 ticks are lengthened to one whole tick, ending at 1920.4, and the end of the track moves
    // from 1920 to 1920.4 with it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A riff of its own per case, on riff 1's output.
        KvSequencer riff (manager, playhead, manager.midiManager, 1);
        // The fixture filled only r0's lane, and this riff is a new object.
        std::fill (std::begin (riff.volumeLane), std::end (riff.volumeLane), (std::uint8_t) 90);
        // The manager outlives the loop pass, so the channel is set back before setup runs;
        // otherwise a case that changes it would affect the ones after it.
        manager.midiManager.riffOutputs[1].channel = 1;
        c.setup (riff);
        setNotes (riff, c.notes);

        EXPECT_EQ (eventsOf (riff), c.expected);
    }
}

TEST_F (MidiExport, FilesHoldOneTrackWithTheTempoAndReplaceTheTarget)
{
    // A different channel per riff keeps equal keys in different riffs from cutting each other
    // short.
    for (int i = 0; i < KvManager::numRiffs; ++i)
        manager.midiManager.riffOutputs[i].channel = (std::uint8_t) (i + 1);

    setNotes (r0, { note (0, 100), note (800, 100, 62) });
    setNotes (riff (1), { note (400, 200, 64) });
    setNotes (riff (4), { note (0, 100, 70) });
    riff (4).active = false; // muted: not sounding, not exported

    // Wrong extension: written as .mid beside it.
    ASSERT_TRUE (manager.exportAllRiffsToMidiFile (folder.getChildFile ("all.txt")));
    const auto all = folder.getChildFile ("all.mid");
    EXPECT_FALSE (folder.getChildFile ("all.txt").exists());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (all.loadFileAsData (bytes));
    // The header is big-endian: four bytes of name, four of length, then two each for format,
    // track count and ticks per quarter note. Byte 9 is thus the low half of the format.
    const auto* b = static_cast<const std::uint8_t*> (bytes.getData());
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) b, 4), "MThd");
    EXPECT_EQ (b[9], 1);                   // format 1 with every riff selected
    EXPECT_EQ ((b[10] << 8) | b[11], 1);   // one track
    EXPECT_EQ ((b[12] << 8) | b[13], 960); // ticks per quarter note
    // A tempo event holds microseconds per quarter note in three bytes: 0x07A120 is 500000, which
    // is 120 beats per minute.
    const std::uint8_t tempo120[] = { 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20 };
    // std::search returns the end pointer when the pattern is absent, so "not equal to the end"
    // means found.
    EXPECT_NE (std::search (b, b + bytes.getSize(), std::begin (tempo120), std::end (tempo120)), b + bytes.getSize());

    // -1 stands for all riffs. Two notes from r0 and one from riff 1 make three note-ons; the
    // muted riff 4 adds none. The riffs' events are merged under a single end event.
    const auto sequence = manager.buildMidiExportSequence (-1);
    const auto events = describe (sequence);
    EXPECT_EQ (std::count_if (events.begin(), events.end(), [] (auto& e) { return e.find (" on ") != std::string::npos; }), 3);
    EXPECT_EQ (std::count_if (events.begin(), events.end(), [] (auto& e) { return e.find (" end") != std::string::npos; }), 1);
    EXPECT_EQ (events.back(), "7680 end");
    EXPECT_EQ (events.front(), "0 tempo");

    // One riff selected: format 0, the name in capitals kept, an existing file replaced.
    manager.selectRiff (1);
    playhead.setBpm (90.0);
    const auto one = folder.getChildFile ("one.MIDI");
    // Much larger than the export, so the size check below would reveal leftover bytes if the old
    // contents were overwritten in place and not truncated.
    one.replaceWithText (juce::String::repeatedString ("x", 100000));
    ASSERT_TRUE (manager.exportRiffToMidiFile (one, 1));
    bytes.reset();
    ASSERT_TRUE (one.loadFileAsData (bytes));
    b = static_cast<const std::uint8_t*> (bytes.getData());
    EXPECT_EQ (b[9], 0);
    EXPECT_LT (bytes.getSize(), 200u);
    const std::uint8_t tempo90[] = { 0xff, 0x51, 0x03, 0x0a, 0x2c, 0x2b }; // 666667
    EXPECT_NE (std::search (b, b + bytes.getSize(), std::begin (tempo90), std::end (tempo90)), b + bytes.getSize());
    // The two entries are all.mid and one.MIDI. The count relies on the fixture starting with an
    // empty folder and must come before dir.mid is created.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false).size(), 2); // no temporary left

    // A folder of the target's name is neither removed nor replaced.
    const auto dir = folder.getChildFile ("dir.mid");
    dir.createDirectory();
    EXPECT_FALSE (manager.exportRiffToMidiFile (dir, 0));
    EXPECT_TRUE (dir.isDirectory());
    // A missing parent folder makes the export return false.
    EXPECT_FALSE (manager.exportRiffToMidiFile (folder.getChildFile ("no-such-folder").getChildFile ("x.mid"), 0));
}

TEST_F (MidiExport, AnIndependentReaderReadsTheWholeFile)
{
    if (! midoAvailable())
    {
        // Where CI is set, a missing reader must fail: a skipped test would look like a passing
        // run.
        if (juce::SystemStats::getEnvironmentVariable ("CI", {}).isNotEmpty())
            FAIL() << "python3-mido is missing (tools/install-deps.sh installs it)";
        GTEST_SKIP() << "python3-mido is not installed";
    }

    for (int i = 0; i < KvManager::numRiffs; ++i)
        manager.midiManager.riffOutputs[i].channel = (std::uint8_t) (i + 1);

    // The last riff's one-tick note at the very end of a 1/64 pass ends after every other riff.
    setNotes (r0, { note (0, 100), note (800, 100, 62) });
    setNotes (riff (1), { note (400, 200, 64) });
    // Splits the note at step 4 into three strikes, so this riff contributes three note-ons.
    riff (1).steps[4].density = 3;
    setNotes (riff (5), { note (3199, 1, 50) });
    riff (5).quantization = KvNoteLength::n1_64;
    std::fill (std::begin (riff (5).volumeLane), std::end (riff (5).volumeLane), (std::uint8_t) 70);
    // Muted, so its channel must be absent from the list of All Notes Off channels.
    riff (3).active = false;

    const auto file = folder.getChildFile ("all.mid");
    ASSERT_TRUE (manager.exportAllRiffsToMidiFile (file));

    // type, tracks, ticks per beat, tempo, note-ons, note-offs, All Notes Off channels, one End
    // of Track and it is the last event.
    EXPECT_EQ (readWithMido (file), "1 1 960 [500000] 6 6 [0, 1, 2, 4, 5] True");
}

namespace
{
// Every note of the file's first track as "start+length:key", in time order, as a reader that
// ends the oldest sounding note of a key first hears it; a note-off that ends nothing shows as
// "stray@tick" and a note never ended as "unended@tick".
juce::String notesWithMido (const juce::File& file)
{
    // Message times in a track are deltas, so they are summed into absolute ticks. Sounding notes
    // are queued per channel and key, oldest first. Faults are printed after the sorted notes, so
    // a single one makes the comparison fail.
    const char* script = "import sys, mido\n"
                         "t, sounding, notes, faults = 0, {}, [], []\n"
                         "for m in mido.MidiFile(sys.argv[1]).tracks[0]:\n"
                         "    t += m.time\n"
                         "    if m.type == 'note_on' and m.velocity > 0:\n"
                         "        sounding.setdefault((m.channel, m.note), []).append(t)\n"
                         "    elif m.type in ('note_on', 'note_off'):\n"
                         "        q = sounding.get((m.channel, m.note), [])\n"
                         "        if q:\n"
                         "            s = q.pop(0)\n"
                         "            notes.append((s, t - s, m.note))\n"
                         "        else:\n"
                         "            faults.append('stray@%d' % t)\n"
                         "faults += ['unended@%d' % s for q in sounding.values() for s in q]\n"
                         "print(' '.join(['%d+%d:%d' % n for n in sorted(notes)] + faults))\n";

    return runPython (script, file);
}
} // namespace

// Two sounding notes of one key cannot be told apart in a file: the earlier one ends where the
// later one starts, which keeps its own length, and every note-off ends a note.
TEST_F (MidiExport, NotesOfOneKeyThatOverlapAreWrittenAsTheyPlay)
{
    if (! midoAvailable())
    {
        if (juce::SystemStats::getEnvironmentVariable ("CI", {}).isNotEmpty())
            FAIL() << "python3-mido is missing (tools/install-deps.sh installs it)";
        GTEST_SKIP() << "python3-mido is not installed";
    }

    struct Case
    {
        const char* name;
        std::function<void (KvManager&)> setup;
        Notes notes;
        Notes secondRiff; // riff 1 on riff 0's channel, exported with it when not empty
        const char* expected;
    };

    auto legato = [] (KvManager& m) { m.sequencers[0]->legatoAll = true; };

    const Case cases[] = {
        { "legato into the same pitch, range 0..3",
          [&] (KvManager& m) {
              // Legato makes the first note 124 units long, past the second one's start at 100, so
              // it is cut at tick 240. The second keeps its 124 units: 297.6 ticks, which end at
              // 538 in whole ticks and read as 298.
              legato (m);
              m.sequencers[0]->range = { 0, 3 };
          },
          { note (0, 100), note (100, 100) },
          {},
          "0+240:60 240+298:60" },
        { "a long note under the next one", [] (KvManager&) {}, { note (0, 400), note (200, 400) }, {}, "0+480:60 480+960:60" },
        { "the same start: the first listed sounds", [] (KvManager&) {}, { note (0, 100), note (0, 300) }, {}, "0+240:60" },
        { "stutter strikes of a legato note, the last cut by the next note",
          [&] (KvManager& m) {
              // Two strikes share the 240-tick step at 0 and 120. Legato would carry the second
              // past 240, but the next note starts there and cuts it.
              legato (m);
              m.sequencers[0]->steps[0].density = 2;
          },
          { note (0, 100), note (100, 100) },
          {},
          "0+120:60 120+120:60 240+298:60" },
        { "the second piece of a note split by a switched-off block",
          [] (KvManager& m) { m.sequencers[0]->blockActive[1] = false; },
          { note (200, 800), note (900, 200) },
          {},
          "480+480:60 1920+240:60 2160+480:60" },
        { "legato notes cut at the end of the range",
          [&] (KvManager& m) {
              // The range ends at 400 units, tick 960. The first note is cut at 720 by the second,
              // and the second at 960 by the range, whatever legato would add.
              legato (m);
              m.sequencers[0]->range = { 0, 3 };
          },
          { note (200, 300), note (300, 200) },
          {},
          "480+240:60 720+240:60" },
        { "another key in between is left alone", [&] (KvManager& m) { legato (m); }, { note (0, 100), note (80, 40, 62), note (100, 100) }, {}, "0+240:60 192+154:62 240+298:60" },
        { "two riffs on one channel", [] (KvManager&) {}, { note (0, 400) }, { note (200, 400) }, "0+480:60 480+960:60" },
    };

    int index = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& second = riff (1);
        // r0 belongs to the fixture and keeps its state from one case to the next, so whatever a
        // setup may change is restored before setup runs.
        r0.legatoAll = false;
        r0.range = { 0, 31 };
        r0.steps[0].density = 1;
        setBlocks (0, { 1, 1, 1, 1, 1, 1, 1, 1 });
        // Sharing riff 0's channel is what makes equal keys of the two riffs collide.
        manager.midiManager.riffOutputs[1].channel = manager.midiManager.riffOutputs[0].channel.load();
        std::fill (std::begin (second.volumeLane), std::end (second.volumeLane), (std::uint8_t) 90);
        c.setup (manager);
        setNotes (r0, c.notes);
        setNotes (second, c.secondRiff);

        // A file per case, so no case can read the previous one's output.
        const auto file = folder.getChildFile ("overlap" + juce::String (index++) + ".mid");
        // Cases without a second riff export riff 0 alone; the last case needs the export of all
        // riffs to have both merged into the track.
        ASSERT_TRUE (c.secondRiff.empty() ? manager.exportRiffToMidiFile (file, 0) : manager.exportAllRiffsToMidiFile (file));
        EXPECT_EQ (notesWithMido (file), c.expected);
    }
}

} // namespace midi_export_test
