#include "model/core/EngineTestRiff.h"

#include <gtest/gtest.h>

#include <functional>

using lurvex::test::EngineTestRiff;
using Log = std::vector<std::string>;

namespace
{
struct NoteCase
{
    const char* name;
    std::function<void (EngineTestRiff&)> setup;
    int samples;
    Log expected; // note-ons and note-offs: "sample status note velocity"
};

void runNoteCases (const std::vector<NoteCase>& cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineTestRiff riff;
        c.setup (riff);
        riff.run (c.samples);
        EXPECT_EQ (riff.noteLog(), c.expected);
    }
}
} // namespace

// Steps of the default fixture start at 0, 501, 1001, 1502, 2002, 2503, 3003 (see EngineTestRiff).
TEST (EngineTiming, NoteLengthsAndArticulations)
{
    runNoteCases ({
        { "one-step note ends at the next step",
          [] (EngineTestRiff& r) { r.addNote (0, 100, 60); },
          1200,
          { "0 90 3C 50", "501 80 3C 00" } },

        { "two-step note on step 2",
          [] (EngineTestRiff& r) { r.addNote (200, 200, 62); },
          2600,
          { "1001 90 3E 50", "2002 80 3E 00" } },

        { "note shorter than a step ends at its end position",
          [] (EngineTestRiff& r) { r.addNote (0, 50, 60); },
          600,
          // position 50 is first reached at sample 251 and released on the next sample
          { "0 90 3C 50", "252 80 3C 00" } },

        { "staccato one-step note sounds 10 % of its step",
          [] (EngineTestRiff& r) { r.staccatoAll = true; r.addNote (0, 100, 60); },
          600,
          // trunc (1001 * 10 * 0.01 * 0.5) = 50 samples
          { "0 90 3C 50", "50 80 3C 00" } },

        { "staccato three-step note is released 10 % into its third step",
          [] (EngineTestRiff& r) { r.staccatoAll = true; r.addNote (200, 300, 62); },
          3000,
          { "1001 90 3E 50", "2052 80 3E 00" } },

        { "legato note overlaps the next note by 24 hundredths",
          [] (EngineTestRiff& r) { r.legatoAll = true; r.addNote (0, 100, 60); r.addNote (100, 100, 62); },
          1000,
          // position 124 is reached at sample 621
          { "0 90 3C 50", "501 90 3E 50", "622 80 3C 00" } },

        { "legato note with nothing after it: end plus 24 hundredths comes before 25 % of a step",
          [] (EngineTestRiff& r) { r.legatoAll = true; r.addNote (0, 100, 60); },
          1000,
          { "0 90 3C 50", "622 80 3C 00" } },

        { "legato note ending inside a step: 25 % of that step in samples comes first",
          [] (EngineTestRiff& r) { r.legatoAll = true; r.addNote (0, 150, 60); },
          1000,
          // the tail starts at step 1 (sample 501): trunc (1001 * 0.25 * 0.5) = 125 samples
          { "0 90 3C 50", "626 80 3C 00" } },

        { "legato into the same pitch releases before the new note-on",
          [] (EngineTestRiff& r) { r.legatoAll = true; r.addNote (0, 100, 60); r.addNote (100, 100, 60); },
          1200,
          { "0 90 3C 50", "501 80 3C 00", "501 90 3C 50", "1123 80 3C 00" } },

        { "density 3 strikes again at one and two thirds of the step",
          [] (EngineTestRiff& r) { r.steps[0].density = 3; r.addNote (0, 100, 60); },
          600,
          { "0 90 3C 50", "167 80 3C 00", "167 90 3C 50", "334 80 3C 00", "334 90 3C 50", "501 80 3C 00" } },

        { "density of a held note's later step re-strikes at that step and inside it",
          [] (EngineTestRiff& r) { r.steps[1].density = 2; r.addNote (0, 200, 60); },
          1100,
          // the count of step 1 is taken at step 1; it re-strikes half way through step 1
          { "0 90 3C 50", "751 80 3C 00", "751 90 3C 50", "1001 80 3C 00" } },

        { "density bypass: one strike, staccato ignored",
          [] (EngineTestRiff& r) {
              r.densityBypass = true;
              r.staccatoAll = true;
              r.steps[0].density = 3;
              r.addNote (0, 100, 60);
          },
          600,
          { "0 90 3C 50", "501 80 3C 00" } },

        { "density bypass: legato ignored",
          [] (EngineTestRiff& r) { r.densityBypass = true; r.legatoAll = true; r.addNote (0, 100, 60); },
          1000,
          { "0 90 3C 50", "501 80 3C 00" } },

        { "off-grid note starts when the position first reaches its start, not shortened by staccato",
          [] (EngineTestRiff& r) { r.staccatoAll = true; r.addNote (250, 100, 60); },
          2000,
          { "1252 90 3C 50", "1752 80 3C 00" } },

        { "off-grid note that ends on a step edge",
          [] (EngineTestRiff& r) { r.addNote (150, 50, 61); },
          1200,
          { "751 90 3D 50", "1001 80 3D 00" } },

        { "a different on-grid note cuts a held note into a short overlap",
          [] (EngineTestRiff& r) { r.addNote (0, 300, 60); r.addNote (100, 100, 64); },
          1200,
          // the held note goes to the overlap slot and ends at min (100 + 25, 300)
          { "0 90 3C 50", "501 90 40 50", "627 80 3C 00", "1001 80 40 00" } },

        { "a continuation of the same pitch does not restart the held note",
          [] (EngineTestRiff& r) { r.addNote (0, 300, 60); r.addNote (100, 100, 60, true); },
          1600,
          { "0 90 3C 50", "1502 80 3C 00" } },

        { "an off-grid note takes over; a covering note of another pitch then leaves it alone",
          [] (EngineTestRiff& r) { r.addNote (0, 300, 60); r.addNote (50, 200, 64); },
          1600,
          // 64 starts at position 50 and 60 overlaps it until 75; at steps 1 and 2 the note that
          // covers the position is 60 again, which does not cut 64; 64 ends 50 % into step 2
          { "0 90 3C 50", "251 90 40 50", "377 80 3C 00", "1251 80 40 00" } },

        { "a continuation note alone sends nothing",
          [] (EngineTestRiff& r) { r.addNote (100, 100, 60, true); },
          1200,
          {} },

        { "shouldPlay false starts nothing",
          [] (EngineTestRiff& r) { r.play = false; r.addNote (0, 100, 60); r.addNote (250, 50, 62); },
          2000,
          {} },
    });
}

TEST (EngineTiming, VelocityComesFromTheLaneOrTheStep)
{
    struct Case
    {
        const char* name;
        bool laneEnabled;
        bool excluded;
        int laneValue;
        int stepVolume;
        Log expected;
    };

    const std::vector<Case> cases = {
        { "lane", true, false, 100, 20, { "0 90 3C 64", "0 B0 0B 64" } },
        { "excluded step uses its own volume", true, true, 100, 20, { "0 90 3C 14", "0 B0 0B 14" } },
        { "lane switched off", false, false, 100, 20, { "0 90 3C 14", "0 B0 0B 14" } },
        { "step volume 0 silences the note", false, false, 100, 0, {} },
        { "lane value 0 silences the note", true, false, 0, 20, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineTestRiff riff;
        riff.bendBypass = true;
        riff.volumeLaneEnabled = c.laneEnabled;
        riff.volumeLaneExcluded[0] = c.excluded;
        riff.volumeLane[0] = (std::uint8_t) c.laneValue;
        riff.steps[0].volume = (std::uint8_t) c.stepVolume;
        riff.addNote (0, 100, 60);
        riff.run (400);

        Log onsAndExpression;
        for (const auto& e : riff.events)
            if ((e.bytes[0] & 0xF0) != 0xE0)
                onsAndExpression.push_back (EngineTestRiff::text (e));

        EXPECT_EQ (onsAndExpression, c.expected);
    }
}

TEST (EngineTiming, ChannelTranspositionAndBlockOffsetReachEveryMessage)
{
    EngineTestRiff riff;
    riff.channel = 16;
    riff.transposition = 5;
    riff.addNote (0, 100, 60);

    riff.renderSequencerMidi (600, 128);

    EXPECT_EQ (riff.log(), (Log { "0 EF 00 40", "0 9F 41 50", "0 BF 0B 50", "501 EF 00 40", "501 8F 41 00" }));
    for (const auto& e : riff.events)
        EXPECT_EQ (e.blockOffset, 128);

    // Channels outside 1..16 are held at the ends.
    for (const auto& [channel, status] : std::vector<std::pair<int, int>> { { 0, 0x90 }, { 17, 0x9F }, { 3, 0x92 } })
    {
        EngineTestRiff r;
        r.channel = channel;
        r.addNote (0, 100, 60);
        r.run (10);
        ASSERT_EQ (r.noteLog().size(), 1u);
        EXPECT_EQ (r.events[1].bytes[0], status) << "channel " << channel;
    }
}

TEST (EngineTiming, SwingSplitsEachPairAtTheSwingShare)
{
    // 120 bpm at 44100 Hz, "1/16": a step is 5512.5 samples, a pair 11025. With shuffle 100 the
    // first step of a pair lasts 8268.75 samples and the second 2756.25.
    EngineTestRiff riff;
    riff.pairLength = 240.0 / 120.0 * 44100.0 * (1.0 / 16.0) * 2.0;
    ASSERT_DOUBLE_EQ (riff.pairLength, 11025.0);
    riff.shuffle = 100;
    riff.swing = KvSequencerBase::swingForShuffle (100);

    for (int s = 0; s < 5; ++s)
        riff.addNote (s * 100, 100, 60 + s);

    riff.run (22100);

    EXPECT_EQ (riff.noteLog(), (Log { "0 90 3C 50", "8269 80 3C 00", "8269 90 3D 50", "11025 80 3D 00", "11025 90 3E 50", "19294 80 3E 00", "19294 90 3F 50", "22050 80 3F 00", "22050 90 40 50" }));

    // Without shuffle the same transport gives the straight 5512.5-sample grid.
    EngineTestRiff straight;
    straight.pairLength = 11025.0;
    straight.addNote (100, 100, 61);
    straight.run (12000);
    EXPECT_EQ (straight.noteLog(), (Log { "5513 90 3D 50", "11025 80 3D 00" }));
}

TEST (EngineTiming, MotionsVisitStepsInOrderAndWrapAtTheirEnds)
{
    struct Case
    {
        const char* name;
        KvMotion motion;
        KvSequencerRange range;
        std::vector<int> steps;
        std::vector<bool> wrapped; // wrappedThisStep as the new-step hook sees it
        std::vector<bool> wrapFlag;
    };

    const std::vector<Case> cases = {
        { "forward 4..7 wraps on returning to 4", KvMotion::Forward, { 4, 7 }, { 4, 5, 6, 7, 4, 5, 6, 7, 4 }, { 0, 0, 0, 0, 1, 0, 0, 0, 1 }, { 0, 0, 0, 0, 1, 0, 0, 0, 1 } },
        { "backwards 4..7 wraps on returning to 7", KvMotion::Backwards, { 4, 7 }, { 7, 6, 5, 4, 7, 6, 5, 4, 7 }, { 0, 0, 0, 0, 1, 0, 0, 0, 1 }, { 0, 0, 0, 0, 1, 0, 0, 0, 1 } },
        { "ping pong 0..3 plays each end twice; the turning play counts the wrap", KvMotion::PingPong, { 0, 3 }, { 0, 1, 2, 3, 3, 2, 1, 0, 0, 1, 2, 3, 3 }, { 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1 }, { 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1 } },
        { "one-step range wraps on every step", KvMotion::Forward, { 9, 9 }, { 9, 9, 9, 9 }, { 0, 1, 1, 1 }, { 0, 1, 1, 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineTestRiff riff;
        riff.setMotion (c.motion);
        riff.range = c.range;
        // Blocks of one sample, so wrapFlag shows only what happened at that very step.
        riff.run (EngineTestRiff::samplesForSteps ((int) c.steps.size()), 1);

        EXPECT_EQ (riff.stepsSeen, c.steps);
        EXPECT_EQ (riff.wrapsSeen, c.wrapped);
        EXPECT_EQ (riff.wrapFlagsSeen, c.wrapFlag);
    }
}

TEST (EngineTiming, NotesFollowTheMotion)
{
    EngineTestRiff riff;
    riff.setMotion (KvMotion::Backwards);
    riff.range = { 0, 2 };
    riff.addNote (0, 100, 60);
    riff.addNote (100, 100, 61);
    riff.addNote (200, 100, 62);
    riff.run (1600);

    // Playing backwards the position still runs forwards inside a step, so a note's end lies ahead
    // when the next (lower) step begins: the new note cuts it into a 25-hundredths overlap. The
    // note of step 0 has ended by the time step 2 comes round again.
    EXPECT_EQ (riff.noteLog(), (Log { "0 90 3E 50", "501 90 3D 50", "627 80 3E 00", "1001 90 3C 50", "1128 80 3D 00", "1502 80 3C 00", "1502 90 3E 50" }));
}

// How long each note sounded, in note-on order, as "note:samples" ("note:open" while it still sounds).
Log noteLengths (const EngineTestRiff& riff)
{
    Log out;
    const auto& ev = riff.events;

    for (size_t i = 0; i < ev.size(); ++i)
    {
        if ((ev[i].bytes[0] & 0xF0) != 0x90)
            continue;

        std::string length = "open";
        for (size_t j = i + 1; j < ev.size(); ++j)
        {
            if ((ev[j].bytes[0] & 0xF0) == 0x80 && ev[j].bytes[1] == ev[i].bytes[1])
            {
                length = std::to_string (ev[j].sample - ev[i].sample);
                break;
            }
        }

        out.push_back (std::to_string (ev[i].bytes[1]) + ":" + length);
    }

    return out;
}

// A note held past its step into the overlap slot keeps a release position from before the wrap;
// a wrap that jumps past it must end that note before the new step's note-on, not one sample after
// it, or a new note of the same pitch is cut to one sample.
TEST (EngineTiming, ANoteHeldAcrossAWrapEndsBeforeTheNewNoteStarts)
{
    struct Case
    {
        const char* name;
        KvMotion motion;
        KvSequencerRange range;
        std::vector<KvNote> notes;
        int steps;
        Log lengths;
    };

    const auto n = [] (int start, int length, int pitch) {
        KvNote note;
        note.start = (std::uint16_t) start;
        note.length = (std::uint16_t) length;
        note.pitch = (std::uint8_t) pitch;
        return note;
    };
    const std::vector<KvNote> twoOfAPitch { n (400, 100, 84), n (1500, 100, 84) };
    // Going backwards, the note of step 12 is still held (found under step 11) when the off-grid
    // note of step 10 takes over: it moves to the overlap slot with a release at 1102, which step
    // 10 never reaches but the wrap to step 12 jumps past.
    const std::vector<KvNote> heldIntoOverlap { n (1077, 59, 61), n (1200, 157, 60) };

    const std::vector<Case> cases = {
        { "two notes of a pitch, forward", KvMotion::Forward, { 4, 15 }, twoOfAPitch, 26, { "84:501", "84:1001", "84:1001" } }, // step 15 runs on into step 4: one pitch goes on sounding
        { "two notes of a pitch, backwards", KvMotion::Backwards, { 4, 15 }, twoOfAPitch, 26, { "84:501", "84:500", "84:501", "84:500", "84:501" } },
        { "two notes of a pitch, ping pong", KvMotion::PingPong, { 4, 15 }, twoOfAPitch, 26, { "84:501", "84:1001", "84:1001" } }, // each end step plays twice
        { "held into the overlap, forward", KvMotion::Forward, { 9, 12 }, heldIntoOverlap, 13, { "61:295", "60:500", "61:295", "60:500", "61:295", "60:500" } },
        { "held into the overlap, backwards", KvMotion::Backwards, { 9, 12 }, heldIntoOverlap, 13, { "60:2002", "61:115", "60:2002", "61:115", "60:2002", "61:115", "60:open" } },
        { "held into the overlap, ping pong", KvMotion::PingPong, { 9, 12 }, heldIntoOverlap, 13, { "61:295", "60:3515", "61:115", "61:295", "60:open" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineTestRiff riff;
        riff.setMotion (c.motion);
        riff.range = c.range;
        riff.notes.assign (c.notes.begin(), c.notes.end());
        riff.run (EngineTestRiff::samplesForSteps (c.steps));

        EXPECT_EQ (noteLengths (riff), c.lengths);
    }
}

TEST (EngineTiming, HalfAndQuarterPointsOfTheRange)
{
    struct Case
    {
        KvSequencerRange range;
        std::vector<int> halfSteps;
        std::vector<int> quarterSteps;
    };

    // Nearest with ties to even: span 10 gives 2, 5, 8; span 6 gives 2, 3, 4.
    const std::vector<Case> cases = {
        { { 0, 31 }, { 16 }, { 8, 16, 24 } },
        { { 0, 9 }, { 5 }, { 2, 5, 8 } },
        { { 10, 15 }, { 13 }, { 12, 13, 14 } },
        { { 0, 1 }, { 1 }, { 1 } }, // all three points fall on step 1 and count once
        { { 3, 3 }, {}, {} },       // a one-step range never counts
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "range " << (int) c.range.first << ".." << (int) c.range.last);
        EngineTestRiff riff;
        riff.range = c.range;
        // One loop and the wrap back to the first step.
        riff.run (EngineTestRiff::samplesForSteps (c.range.span() + 1));

        std::vector<int> halfAt, quarterAt;
        for (std::size_t i = 1; i < riff.stepsSeen.size(); ++i)
        {
            if (riff.halfCountsSeen[i] != riff.halfCountsSeen[i - 1])
                halfAt.push_back (riff.stepsSeen[i]);
            if (riff.quarterCountsSeen[i] != riff.quarterCountsSeen[i - 1])
                quarterAt.push_back (riff.stepsSeen[i]);
        }

        EXPECT_EQ (halfAt, c.halfSteps);
        EXPECT_EQ (quarterAt, c.quarterSteps);
        EXPECT_EQ (riff.halfPointCount, (int) c.halfSteps.size());
        EXPECT_EQ (riff.quarterPointCount, (int) c.quarterSteps.size());
    }
}

TEST (EngineTiming, PlayPositionForTheViews)
{
    EngineTestRiff riff;
    riff.range = { 4, 7 };

    EXPECT_DOUBLE_EQ (riff.getPlayPosition (0.0), 4.0);
    EXPECT_DOUBLE_EQ (riff.getPlayPosition (250.25), 4.5);
    EXPECT_DOUBLE_EQ (riff.getPlayPosition (1001.0 + 500.5 + 250.25), 7.5);
    EXPECT_DOUBLE_EQ (riff.getPlayPosition (2002.0), 4.0);
    // Negative transport positions count back from the end of the range.
    EXPECT_DOUBLE_EQ (riff.getPlayPosition (-250.25), 7.5);

    riff.setMotion (KvMotion::Backwards);
    EXPECT_DOUBLE_EQ (riff.getPlayPosition (250.25), 7.5);
    EXPECT_DOUBLE_EQ (riff.getPlayPosition (1001.0), 6.0);

    riff.setMotion (KvMotion::PingPong);
    riff.reversed = true;
    EXPECT_DOUBLE_EQ (riff.getPlayPosition (250.25), 7.5);

    riff.setMotion (KvMotion::Forward);
    riff.swing = 0.75;
    EXPECT_DOUBLE_EQ (riff.getPlayPosition (750.75), 5.0);
    EXPECT_DOUBLE_EQ (riff.getPlayPosition (375.375), 4.5);

    riff.pairLength = 0.0;
    EXPECT_DOUBLE_EQ (riff.getPlayPosition (1234.0), 4.0);
}

TEST (EngineTiming, DisplayPositionTracksStepAndPhase)
{
    EngineTestRiff riff;
    riff.run (251); // last sample rendered is 250
    EXPECT_NEAR (riff.displayPosition, 250.0 / 500.5, 1e-12);

    EngineTestRiff back;
    back.setMotion (KvMotion::Backwards);
    back.range = { 0, 3 };
    back.run (251);
    EXPECT_NEAR (back.displayPosition, 3.0 + 1.0 - 250.0 / 500.5, 1e-12);
}

namespace
{
// Replaces the riff's notes from the new-step hook, as a pending remix application does.
class SwappingRiff : public EngineTestRiff
{
public:
    KvNoteList replacement;
    int swapAtStep = -1;

    void onProcessMessagesNewStep() override
    {
        EngineTestRiff::onProcessMessagesNewStep();
        if (currentStep == swapAtStep)
        {
            notes = replacement;
            swapAtStep = -1;
        }
    }
};
} // namespace

TEST (EngineTiming, NotesReplacedByTheNewStepHookPlayInTheSameBlock)
{
    SwappingRiff riff;
    riff.addNote (150, 50, 60); // off-grid, step 1
    KvNote offGrid;
    offGrid.start = 250;
    offGrid.length = 100;
    offGrid.pitch = 64;
    riff.replacement.push_back (offGrid);
    riff.swapAtStep = 2;

    riff.run (2000, 2000); // one block: the hook runs in the middle of it

    EXPECT_EQ (riff.noteLog(), (Log { "751 90 3C 50", "1001 80 3C 00", "1252 90 40 50", "1752 80 40 00" }));
}
