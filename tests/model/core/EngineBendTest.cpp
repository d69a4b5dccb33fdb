#include "model/core/EngineTestRiff.h"

#include <gtest/gtest.h>

#include <map>

using lurvex::test::EngineTestRiff;
using Log = std::vector<std::string>;

TEST (EngineBend, ShapeLevelMapsToFourteenBits)
{
    // Playing backwards the progress at a step's first sample is 1, so a one-step segment on the
    // first played step (31) shows each shape's end level.
    struct Case
    {
        int shape;
        int range;
        int expected;
    };

    const std::vector<Case> cases = {
        { 1, 12, 16383 }, // level 1.0: +12 semitones
        { 0, 12, 0 },     // level 0.0: -12 semitones
        { 12, 12, 0 },
        { 4, 12, 8192 },  // back at no bend
        { 1, 6, 12287 },  // +6: trunc (6 * 8191 / 12 + 8192)
        { 0, 6, 4096 },   // -6: (6 * 8192 / 12)
        { 1, 24, 16383 }, // depths beyond an octave are held at the ends of the range
        { 0, 24, 0 },
        { 1, 0, 8192 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "shape " << c.shape << " range " << c.range);
        EngineTestRiff riff;
        riff.setMotion (KvMotion::Backwards);
        riff.bends.push_back ({ 31, 1, (std::uint8_t) c.shape, (std::uint8_t) c.range });
        riff.run (1);

        ASSERT_EQ (riff.bendLog().size(), 1u);
        EXPECT_EQ (riff.bendLog()[0], "0 " + std::to_string (c.expected));
    }

    // Forward, the progress at the segment's first sample is 0: every shape starts at no bend.
    for (int shape = 0; shape < 13; ++shape)
    {
        EngineTestRiff riff;
        riff.bends.push_back ({ 0, 1, (std::uint8_t) shape, 12 });
        riff.run (1);
        EXPECT_EQ (riff.log(), (Log { "0 E0 00 40" })) << "shape " << shape;
    }
}

TEST (EngineBend, ABendGoesOutAtTheStepStartAndThenEvery64Samples)
{
    EngineTestRiff riff;
    riff.channel = 2;
    riff.bends.push_back ({ 0, 2, 12, 12 });
    riff.run (700);

    std::vector<long long> at;
    for (const auto& e : riff.events)
    {
        ASSERT_EQ (e.bytes[0], 0xE1);
        at.push_back (e.sample);
    }

    EXPECT_EQ (at, (std::vector<long long> { 0, 64, 128, 192, 256, 320, 384, 448, 501, 565, 629, 693 }));

    // The ramp falls across the two steps of the segment.
    const auto log = riff.bendLog();
    EXPECT_EQ (log.front(), "0 8192");
    int previous = 16384;
    for (const auto& line : log)
    {
        const int value = std::stoi (line.substr (line.find (' ') + 1));
        EXPECT_LT (value, previous) << line;
        previous = value;
    }
}

TEST (EngineBend, SegmentsApplyToTheirStepsOnlyAndBypassCentres)
{
    auto perStep = [] (const EngineTestRiff& r) {
        std::map<int, int> count; // bend messages per step
        for (const auto& e : r.events)
        {
            const auto pair = e.sample / 1001;
            const int step = (int) (2 * pair + (e.sample - pair * 1001 > 500 ? 1 : 0));
            ++count[step];
        }
        return count;
    };

    EngineTestRiff riff;
    riff.bends.push_back ({ 2, 2, 6, 2 });
    riff.bends.push_back ({ 6, 1, 5, 2 });
    riff.bends.push_back ({ 8, 0, 5, 2 }); // zero length covers nothing
    riff.run (EngineTestRiff::samplesForSteps (10) - 1);

    // A centre once at each step without a segment; a bend every 64 samples inside a segment
    // (steps alternate between 501 and 500 samples: 8 messages each).
    EXPECT_EQ (perStep (riff), (std::map<int, int> { { 0, 1 }, { 1, 1 }, { 2, 8 }, { 3, 8 }, { 4, 1 }, { 5, 1 }, { 6, 8 }, { 7, 1 }, { 8, 1 } }));

    EngineTestRiff bypass;
    bypass.bendBypass = true;
    bypass.bends = riff.bends;
    bypass.run (EngineTestRiff::samplesForSteps (10) - 1);
    for (const auto& e : bypass.events)
        EXPECT_EQ (EngineTestRiff::text (e), std::to_string (e.sample) + " E0 00 40");
    EXPECT_EQ (bypass.events.size(), 9u);
}

TEST (EngineBend, StepPhaseShapesRepeatInEveryStep)
{
    // Shape 7 (two cycles a step) follows the phase of each step, not the segment's progress:
    // both steps of a two-step segment produce the same curve.
    EngineTestRiff riff;
    riff.bends.push_back ({ 0, 2, 7, 12 });
    riff.run (1001);

    std::vector<int> first, second;
    for (const auto& e : riff.events)
        (e.sample < 501 ? first : second).push_back (e.bytes[1] | (e.bytes[2] << 7));

    ASSERT_EQ (first.size(), 8u);
    ASSERT_EQ (second.size(), 8u);
    EXPECT_EQ (first[0], 8192);
    // Samples 64 and 192 of a 500.5-sample step are phases 0.128 and 0.384: near the crest and
    // the trough of sin (4 pi t).
    EXPECT_GT (first[1], 16000);
    EXPECT_LT (first[3], 400);
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_NEAR (first[i], second[i], 300) << i;
}
