/*
 * Builds MIDI files in memory, writes them to a temporary folder and imports them into a riff,
 * then compares the riffs, volumes, popups, grid mode and undo lists with what the file should
 * give. Bytes come either from the JUCE writer or from a hand-made chunk, and reach the riff in
 * two ways: performMidiImport imports directly, while importMidi only queues a choice popup whose
 * onResult callback starts the import. Riffs and the popup queue keep their state from one import
 * to the next inside a test, so the order of calls matters and several tests clear the queue
 * between steps. One test skips riffs altogether and calls readMidiImport on a stream.
 */
#include "model/riff/KvMidiImport.h"
#include "model/riff/RiffEditFixture.h"
#include "support/TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace midi_import_test
{

using namespace riffedit;

namespace
{
// Times are in file ticks, so their musical length depends on the ticks per quarter passed to
// smfWithNotes. Pitch and velocity have defaults so that a case can give just a start and a
// length.
struct FileNote
{
    double tick;
    double length;
    int pitch = 60;
    int velocity = 100;
};

// A Standard MIDI File written by the framework's writer: one track of notes, optionally with a
// time signature first.
juce::MemoryBlock smfWithNotes (int ticksPerQuarter, const std::vector<FileNote>& notes, int numerator = 0,
                                int denominator = 4)
{
    juce::MidiMessageSequence track;

    // With the default numerator of 0 no time signature is written, and the expected results then
    // rest on bars of four quarters. The event has time stamp 0, so it precedes the notes.
    if (numerator > 0)
        track.addEvent (juce::MidiMessage::timeSignatureMetaEvent (numerator, denominator));

    // addEvent places each event by its time stamp, so the notes may overlap, form chords or be
    // listed in any order.
    for (const auto& n : notes)
    {
        track.addEvent (juce::MidiMessage::noteOn (1, n.pitch, (juce::uint8) n.velocity).withTimeStamp (n.tick));
        track.addEvent (juce::MidiMessage::noteOff (1, n.pitch).withTimeStamp (n.tick + n.length));
    }

    track.updateMatchedPairs();

    juce::MidiFile file;
    // The time stamps are already ticks and are written as such; this value only sets how long a
    // tick is. At 480, a 1/16 step is 120 ticks.
    file.setTicksPerQuarterNote (ticksPerQuarter);
    file.addTrack (track);

    juce::MemoryOutputStream out;
    file.writeTo (out);
    return out.getMemoryBlock();
}

// A file built byte by byte, for headers the framework's writer would not produce: the division
// word as given and one track of raw events (delta times included), closed by an End of Track
// unless asked not to be.
juce::MemoryBlock rawSmf (std::uint16_t division, std::vector<std::uint8_t> events, bool endOfTrack = true)
{
    // The header chunk: a length of 6, format 0, one track, then the division with its high byte
    // first. For example 0xe728 becomes 0xe7, 0x28, whose set top bit marks SMPTE timing.
    std::vector<std::uint8_t> b { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, (std::uint8_t) (division >> 8), (std::uint8_t) division };
    // This must come before the size is taken, so that the track length covers the End of Track
    // event. Without it the length still matches the given events exactly.
    if (endOfTrack)
        events.insert (events.end(), { 0x00, 0xff, 0x2f, 0x00 });
    const auto size = (std::uint32_t) events.size();
    b.insert (b.end(), { 'M', 'T', 'r', 'k', (std::uint8_t) (size >> 24), (std::uint8_t) (size >> 16), (std::uint8_t) (size >> 8), (std::uint8_t) size });
    b.insert (b.end(), events.begin(), events.end());
    // MemoryBlock copies the bytes, so the result outlives the local vector.
    return juce::MemoryBlock (b.data(), b.size());
}

// Note 60 at tick 0 for 96 ticks, after the given events at tick 0.
std::vector<std::uint8_t> withOneNote (std::vector<std::uint8_t> before)
{
    // The events in front must carry their own delta times, all zero, or the note moves off tick
    // 0. The length 0x60 is 96 ticks: at 96 ticks per quarter that is one quarter, or four 1/16
    // steps.
    before.insert (before.end(), { 0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0 });
    return before;
}

class MidiImport : public RiffFixture
{
protected:
    // The folder member is declared last but is still initialised before this body runs.
    MidiImport() { folder.createDirectory(); }
    // Clears out the FIFO and the symbolic link too; mkfifo and symlink fail when their name
    // already exists, so a leftover would break the next run.
    ~MidiImport() override { folder.deleteRecursively(); }

    // A second write under the same name replaces the content, and a URL returned earlier then
    // leads to the new bytes. The name matters to the tests because failure popups begin with it.
    juce::URL write (const juce::MemoryBlock& bytes, const char* name = "riff.mid")
    {
        auto file = folder.getChildFile (name);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return juce::URL (file);
    }

    // Imports without the choice popup and returns what the riff holds afterwards. The
    // quantization is set first because it decides how many ticks make a step. The popup queue is
    // left alone, so messages from several calls add up.
    Notes importNotes (const juce::MemoryBlock& bytes, KvNoteLength q = KvNoteLength::n1_16)
    {
        r0.setQuantization (q);
        EXPECT_TRUE (r0.performMidiImport (write (bytes), false));
        return notesOf (r0);
    }

    // Returns the messages of one type in queue order without removing them; a test that wants
    // only the newest must clear the queue beforehand.
    std::vector<juce::String> popups (KvPopupType type)
    {
        std::vector<juce::String> texts;
        for (const auto& p : manager.popupController.queue)
            if (p.type == type)
                texts.push_back (p.message);
        return texts;
    }

    juce::File folder = lurvex::test::testHome().getChildFile ("midi-import");
};
} // namespace

TEST_F (MidiImport, TicksBarsAndRepetitionFollowTheFile)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock file;
        KvNoteLength q;
        // Starts and lengths are in hundredths of a step. Tick 130 at 120 ticks a step gives 130 *
        // 100 / 120 = 108, and 240 ticks give 200.
        Notes expected;
    };

    // Copies are a whole number of bars apart. A 4/4 bar at 1/16 is 16 steps, so a note at 108
    // returns at 108 + 1600 = 1708; at 1/8 the bar is 8 steps and copies come every 800. In 3/4
    // the bar is 1200, so the third copy starts at 2400 and only 800 remain before the end at
    // 3200.
    const Case cases[] = {
        { "480 ticks per quarter at 1/16 (120 ticks a step), one bar repeated once",
          smfWithNotes (480, { { 130, 240 } }),
          KvNoteLength::n1_16,
          { note (108, 200), note (1708, 200) } },
        { "one bar at 1/8 is repeated three times", smfWithNotes (480, { { 0, 480 } }), KvNoteLength::n1_8, { note (0, 200), note (800, 200), note (1600, 200), note (2400, 200) } },
        { "two bars: nothing repeated", smfWithNotes (480, { { 0, 240 }, { 1920 + 480, 240 } }), KvNoteLength::n1_16, { note (0, 200), note (2000, 200) } },
        { "the bar of the first note becomes step 0", smfWithNotes (480, { { 3840 + 240, 240 } }), KvNoteLength::n1_16, { note (200, 200), note (1800, 200) } },
        { "3/4: 12-step bars, the last copy cut at step 32", smfWithNotes (480, { { 0, 1440 } }, 3, 4), KvNoteLength::n1_16, { note (0, 1200), note (1200, 1200), note (2400, 800) } },
        { "a chord keeps its lowest note", smfWithNotes (480, { { 0, 240, 64 }, { 0, 240, 60 }, { 0, 240, 67 } }), KvNoteLength::n1_16, { note (0, 200), note (1600, 200) } },
        { "a denominator power past any sense is clamped",
          rawSmf (96, withOneNote ({ 0x00, 0xff, 0x58, 0x04, 0x04, 0xff, 24, 8 })),
          KvNoteLength::n1_16,
          { note (0, 400), note (400, 400), note (800, 400), note (1200, 400) } },
        { "a note-on without its note-off ends at the next one of its pitch; the last is dropped",
          rawSmf (96, { 0x00, 0x90, 60, 100, 0x60, 0x90, 60, 100 }),
          KvNoteLength::n1_16,
          { note (0, 400), note (1600, 400) } },
    };

    // The same riff takes every case in turn, so a match also shows that an import replaces the
    // earlier notes instead of adding to them.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (importNotes (c.file, c.q), c.expected);
        EXPECT_TRUE (popups (KvPopupType::midiImportFailed).empty());
    }
}

TEST_F (MidiImport, NotesPastTheRiffOrItsCapacityAreCountedAndReported)
{
    // 1 tick per quarter at 1/64: tick 41 lies 65600 hundredths in, which a 16-bit position
    // would wrap to step 0.
    EXPECT_EQ (importNotes (rawSmf (1, { 0x00, 0x90, 60, 100, 0x01, 0x80, 60, 0, 40, 0x90, 62, 100, 0x01, 0x80, 62, 0 }),
                            KvNoteLength::n1_64),
               (Notes { note (0, 1600) }));

    // At 960 ticks per quarter a 1/16 step is 240 ticks, so 200 notes of 18 ticks end at tick
    // 3600, which is step 15. All lie inside the riff, and only the limit on the number of notes
    // can drop any.
    std::vector<FileNote> dense;
    for (int i = 0; i < 200; ++i)
        dense.push_back ({ i * 18.0, 18.0, 40 + i % 40 });
    const auto kept = importNotes (smfWithNotes (960, dense), KvNoteLength::n1_16);
    EXPECT_EQ (kept.size(), 128u);

    // Step 32 begins at tick 32 * 120 = 3840, one past the last step, so the notes at 3840 and
    // 4000 are both skipped.
    EXPECT_EQ (importNotes (smfWithNotes (480, { { 0, 240 }, { 3840, 240 }, { 4000, 100 } })), (Notes { note (0, 200) }));

    // The queue was not cleared between the three imports, so it holds one message for each, in
    // order. The 72 is 200 - 128: notes are counted as the file has them.
    EXPECT_EQ (popups (KvPopupType::midiFileTruncated),
               (std::vector<juce::String> { "1 notes were skipped.", "72 notes were skipped.", "2 notes were skipped." }));
}

TEST_F (MidiImport, VelocitiesReachEveryUnlockedStepOfEveryRiff)
{
    // Three kinds of lock are set up: a whole riff, the volume of a single step, and a grid block.
    // Each must keep the imported velocity away from step 0.
    auto& lockedRiff = riff (2);
    lockedRiff.locked = true;
    riff (3).steps[0].lockVolume = true;
    manager.gategridBlocksCount = 4;
    riff (4).gategridLocks[0] = true;
    // A narrow range that does not hold the file's pitches, so the check below can tell that the
    // import set a new one.
    r0.dice.setPitchRange ({ 50, 52 });
    // Drops what the setup above logged, leaving only the import's own entries for the last check.
    clearLogs();

    // Tick 480 is 480 / 120 = step 4, so velocity 100 belongs to step 0 and velocity 30 to step 4.
    importNotes (smfWithNotes (480, { { 0, 240, 60, 100 }, { 480, 240, 72, 30 } }));

    EXPECT_EQ (manager.globalVolumes[0].load(), 100);
    EXPECT_EQ (manager.globalVolumes[4].load(), 30);

    for (int i : { 0, 1, 5 })
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (riff (i).steps[0].volume, 100);
        EXPECT_EQ (riff (i).steps[4].volume, 30);
        EXPECT_EQ (riff (i).volumeLane[4], 30);
    }

    // 80 is the volume these steps had before the import.
    for (int i : { 2, 3, 4 })
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (riff (i).steps[0].volume, 80);
        EXPECT_EQ (riff (i).volumeLane[0], 80);
    }

    // The volume lock covers step 0 alone, so step 4 of the same riff still takes the new value.
    EXPECT_EQ (riff (3).steps[4].volume, 30);
    // The file's pitches are 60 and 72, and the expected range runs from 12 below the lower to 12
    // above the higher.
    EXPECT_EQ (r0.dice.pitchRange, juce::Range<int> (48, 84));
    EXPECT_EQ (r0.range, (KvSequencerRange { 0, 31 }));
    // The whole log is compared, so both the order of the announcements and their number are
    // fixed: a repeated one would fail here.
    EXPECT_EQ (take (0), (Log { "pitchRange 48-84", "steps", "notes", "bends", "blocks 0" }));
}

TEST_F (MidiImport, HostileFilesEndInThePopupWithEveryRiffUnchanged)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* message;
    };

    const char text[] = "not a MIDI file at all";
    // The cuts are counted in bytes. The header chunk takes 14, so 10 ends inside it. The track's
    // own header takes 8 more, so 24 leaves just 2 bytes of a track that declares 12. The event
    // past its track is a tempo event that announces 3 data bytes and has 2, with no End of Track
    // added after it.
    const Case cases[] = {
        { "not a MIDI file", juce::MemoryBlock (text, sizeof text), "riff.mid" },
        { "cut inside the header", juce::MemoryBlock (rawSmf (480, {}).getData(), 10), "riff.mid" },
        { "a track longer than the file", juce::MemoryBlock (rawSmf (480, withOneNote ({})).getData(), 24),
          "riff.mid: track 1 runs past the end of the file" },
        { "an event running past its track", rawSmf (480, { 0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xff, 0x51, 0x03, 0x07, 0xa1 }, false),
          "riff.mid: track 1 has an event that runs past the end of the track" },
        { "time division 0", rawSmf (0, withOneNote ({})), "riff.mid: the file's time division is 0" },
        { "SMPTE timing", rawSmf (0xe728, withOneNote ({})), "riff.mid: SMPTE timing is not supported" },
        { "0 beats per bar", rawSmf (480, withOneNote ({ 0x00, 0xff, 0x58, 0x04, 0x00, 0x02, 24, 8 })),
          "riff.mid: the time signature has 0 beats per bar" },
        { "a time signature without its denominator", rawSmf (480, withOneNote ({ 0x00, 0xff, 0x58, 0x01, 0x04 })),
          "riff.mid: the time signature is damaged" },
    };

    // Notes, a volume and POLY mode are set to values the import would change, so that any partial
    // effect of a refused file shows up.
    setNotes (r0, { note (300, 100, 55) });
    setNotes (riff (1), { note (700, 100, 57) });
    r0.steps[3].volume = 9;
    manager.setGategridMode (KvManager::POLY);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        manager.popupController.queue.clear();

        r0.importMidi (write (c.bytes));
        ASSERT_EQ (manager.popupController.queue.size(), 1u);
        // A copy, because clearing the queue destroys the popup there while its callback is still
        // needed. Clearing before the callback leaves the queue with nothing but what the answer
        // adds.
        auto choice = manager.popupController.queue.front();
        EXPECT_EQ (choice.type, KvPopupType::midiImportChoice);
        manager.popupController.queue.clear();

        choice.onResult (2); // "Import As Is": would copy to the other riffs and switch to MONO

        // The message is the file name, followed by the reason where there is one; the first two
        // cases have the name alone.
        EXPECT_EQ (popups (KvPopupType::midiImportFailed), (std::vector<juce::String> { c.message }));
        EXPECT_EQ (notesOf (r0), (Notes { note (300, 100, 55) }));
        EXPECT_EQ (r0.steps[3].volume, 9);
        EXPECT_EQ (notesOf (riff (1)), (Notes { note (700, 100, 57) }));
        EXPECT_EQ (manager.gategridMode.load(), KvManager::POLY);
    }

    // Nothing but local files, and a file that is not there.
    manager.popupController.queue.clear();
    // The URL is turned down for not being a local file. Both calls return false and add one
    // failure popup each, which the next check expects in this order.
    EXPECT_FALSE (r0.performMidiImport (juce::URL ("http://localhost/riff.mid"), true));
    EXPECT_FALSE (r0.performMidiImport (juce::URL (folder.getChildFile ("missing.mid")), true));
    EXPECT_EQ (popups (KvPopupType::midiImportFailed),
               (std::vector<juce::String> { "riff.mid: only files on this computer can be imported", "missing.mid" }));
    EXPECT_EQ (notesOf (r0), (Notes { note (300, 100, 55) }));

    // The path may name a FIFO (whose open would wait for a writer), a device that never ends, or
    // a file far past any riff: each is refused at once, after a bounded read at most.
    const auto fifo = folder.getChildFile ("fifo.mid");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto zero = folder.getChildFile ("zero.mid");
    ASSERT_EQ (::symlink ("/dev/zero", zero.getFullPathName().toRawUTF8()), 0);
    auto huge = rawSmf (480, withOneNote ({}));
    // The added space is filled with zeros, so the file begins as a valid one-note file and is
    // turned down for its size, not for its first bytes.
    huge.setSize (5 * 1024 * 1024, true);
    const auto large = write (huge, "large.mid");

    manager.popupController.queue.clear();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (const auto& url : { juce::URL (fifo), juce::URL (zero), large })
        EXPECT_FALSE (r0.performMidiImport (url, true)) << url.getFileName();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 5000.0);
    // Only the large file is reported as too large; the FIFO and the link to the device are
    // reported by name alone.
    EXPECT_EQ (popups (KvPopupType::midiImportFailed),
               (std::vector<juce::String> { "fifo.mid", "zero.mid", "large.mid: the file is too large" }));
    EXPECT_EQ (notesOf (r0), (Notes { note (300, 100, 55) }));
}

TEST_F (MidiImport, TheAnswerChoosesFitCopyRemixAndGridMode)
{
    // In C major 61 is off the scale and 64 is on it, which lets the fitted and the unfitted
    // import be told apart.
    r0.setScaleType (3); // Major
    r0.setScaleRoot (0);
    riff (5).locked = true;
    const auto file = write (smfWithNotes (480, { { 0, 240, 61 }, { 960, 240, 64 } }));
    manager.setGategridMode (KvManager::POLY);

    // Imports the same file again and gives one answer to its popup. The riffs are not reset, so
    // each answer acts on what the previous one left. A failing ASSERT_EQ returns from the lambda
    // only, not from the test.
    auto answer = [&] (int choice) {
        manager.popupController.queue.clear();
        r0.importMidi (file);
        ASSERT_EQ (manager.popupController.queue.size(), 1u);
        manager.popupController.queue.front().onResult (choice);
    };

    // A result of -1 chooses nothing, so the riff stays as empty as it began.
    answer (-1);
    EXPECT_TRUE (r0.notes.empty());

    answer (2); // as is: off-scale pitch kept, copied unchanged into every unlocked riff, MONO
    // Tick 960 is step 8. The file fills one bar, so both notes return 1600 later.
    const Notes asIs { note (0, 200, 61), note (800, 200, 64), note (1600, 200, 61), note (2400, 200, 64) };
    EXPECT_EQ (notesOf (r0), asIs);
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ (notesOf (riff (i)), asIs) << i;
    EXPECT_TRUE (riff (5).notes.empty());
    EXPECT_EQ (manager.gategridMode.load(), KvManager::MONO);

    answer (0); // into this riff only, fitted to the scale
    EXPECT_NE (r0.notes[0].pitch, 61);
    // Riff 1 still holds the copy from the previous answer, which shows that this one touched no
    // other riff.
    EXPECT_EQ (notesOf (riff (1)), asIs);

    answer (1); // whole riff: the others are remixes with the same rhythm
    for (int i = 1; i < 5; ++i)
    {
        // The sizes must match before the loop below indexes both lists with the same k.
        ASSERT_EQ (riff (i).notes.size(), r0.notes.size()) << i;
        for (size_t k = 0; k < r0.notes.size(); ++k)
            EXPECT_EQ (riff (i).notes[k].start, r0.notes[k].start);
    }
}

TEST (MidiImportReader, AFileWithoutNotesGivesNoNotes)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000));
    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);
    file.addTrack (track);
    juce::MemoryOutputStream out;
    file.writeTo (out);

    // getMemoryBlock returns a temporary, so the stream has to keep its own copy; without the true
    // it would read freed memory.
    juce::MemoryInputStream in (out.getMemoryBlock(), true);
    // Calls the reader directly for 32 steps. A file with only a tempo event is a success with an
    // empty result, which callers must keep apart from a failure.
    const auto result = readMidiImport (in, KvNoteLength::n1_16, 32);
    EXPECT_TRUE (result.ok);
    EXPECT_TRUE (result.notes.empty());
    EXPECT_EQ (result.skipped, 0);
}

TEST_F (MidiImport, AKeyStruckTwiceAtOnceIsOneNoteOfItsFullLength)
{
    // Note 60 from tick 0 to 480 in each of two tracks.
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100).withTimeStamp (0));
    track.addEvent (juce::MidiMessage::noteOff (1, 60).withTimeStamp (480));
    juce::MidiFile twoTracks;
    twoTracks.setTicksPerQuarterNote (480);
    twoTracks.addTrack (track);
    twoTracks.addTrack (track);
    juce::MemoryOutputStream twoTracksBytes;
    // Type 1 is the format for several tracks played together, so both notes start at the same
    // moment.
    twoTracks.writeTo (twoTracksBytes, 1);

    struct Case
    {
        const char* name;
        juce::MemoryBlock file;
        Notes expected;
    };

    // The pair 0x83, 0x60 is one delta time: 3 * 128 + 96 = 480 ticks, or four steps of 120, hence
    // the length of 400. If the second strike ended the first, as a later note-on of the same
    // pitch does, a note of length 0 would result.
    const Case cases[] = {
        { "two tracks", twoTracksBytes.getMemoryBlock(), { note (0, 400), note (1600, 400) } },
        { "one track, two note-ons and two note-offs",
          rawSmf (480, { 0x00, 0x90, 60, 100, 0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0, 0x00, 0x80, 60, 0 }),
          { note (0, 400), note (1600, 400) } },
        { "two channels", rawSmf (480, { 0x00, 0x90, 60, 100, 0x00, 0x91, 60, 100, 0x83, 0x60, 0x80, 60, 0, 0x00, 0x81, 60, 0 }), { note (0, 400), note (1600, 400) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (importNotes (c.file), c.expected);
    }
}

TEST_F (MidiImport, ADamagedTrackIsRefusedAndAValidFileWithoutNotesIsNot)
{
    // A data byte with no status before it: the framework's reader ends the track there and
    // calls the file read.
    const auto damaged = write (rawSmf (480, { 0x00, 0x3c, 0x40 }), "damaged.mid");

    setNotes (r0, { note (300, 100, 55) });
    setNotes (riff (1), { note (700, 100, 57) });
    manager.setGategridMode (KvManager::POLY);

    // Something to undo and something to redo.
    for (int pitch : { 62, 64 })
    {
        manager.undoHistory.beginTransaction();
        setNotes (riff (2), { note (0, 100, pitch) });
        manager.undoHistory.endTransaction();
    }
    manager.undoHistory.undo();
    const auto undoBefore = manager.undoHistory.getUndoList();
    const auto redoBefore = manager.undoHistory.getRedoList();
    ASSERT_EQ (undoBefore.size(), 1u);
    ASSERT_EQ (redoBefore.size(), 1u);

    auto answer = [&] (const juce::URL& file, int choice) {
        manager.popupController.queue.clear();
        r0.importMidi (file);
        ASSERT_EQ (manager.popupController.queue.size(), 1u);
        auto popup = manager.popupController.queue.front();
        ASSERT_EQ (popup.type, KvPopupType::midiImportChoice);
        manager.popupController.queue.clear();
        popup.onResult (choice);
    };

    // All three answers must fail alike and leave the same state, so each pass starts from what
    // was set up above.
    for (int choice : { 0, 1, 2 })
    {
        SCOPED_TRACE (choice);
        answer (damaged, choice);

        EXPECT_EQ (popups (KvPopupType::midiImportFailed),
                   (std::vector<juce::String> { "damaged.mid: track 1 has a data byte where a status byte must stand" }));
        EXPECT_EQ (notesOf (r0), (Notes { note (300, 100, 55) }));
        EXPECT_EQ (notesOf (riff (1)), (Notes { note (700, 100, 57) }));
        EXPECT_EQ (manager.gategridMode.load(), KvManager::POLY);
        // The lists are compared whole: a refused import may neither add an undo step nor throw
        // away what could be redone.
        EXPECT_TRUE (manager.undoHistory.getUndoList() == undoBefore);
        EXPECT_TRUE (manager.undoHistory.getRedoList() == redoBefore);
    }

    // A file that is whole but holds no note empties the riffs as the answer asks.
    juce::MidiMessageSequence tempoOnly;
    tempoOnly.addEvent (juce::MidiMessage::tempoMetaEvent (500000));
    juce::MidiFile noNotes;
    noNotes.setTicksPerQuarterNote (480);
    noNotes.addTrack (tempoOnly);
    juce::MemoryOutputStream noNotesBytes;
    noNotes.writeTo (noNotesBytes);

    // Answer 2 copies the result to the unlocked riffs and switches to MONO. Here the result is
    // empty, so riff 1 loses its note as well.
    answer (write (noNotesBytes.getMemoryBlock(), "empty.mid"), 2);

    EXPECT_TRUE (manager.popupController.queue.empty());
    EXPECT_TRUE (r0.notes.empty());
    EXPECT_TRUE (riff (1).notes.empty());
    EXPECT_EQ (manager.gategridMode.load(), KvManager::MONO);
    // One step was there before and the import adds one, although it changed several riffs and the
    // grid mode.
    EXPECT_EQ (manager.undoHistory.getUndoList().size(), 2u); // the import is one undo step
}

} // namespace midi_import_test
