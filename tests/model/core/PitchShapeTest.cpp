#include "model/core/KvPitchShape.h"

#include <gtest/gtest.h>

TEST (PitchShape, LevelsAtChosenProgress)
{
    struct Case
    {
        int row;
        float t;
        float level;
    };

    const std::vector<Case> cases = {
        { 2, 0.25f, 0.1693f },
        { 3, 0.25f, 0.8307f },
        { 4, 0.25f, 0.25f },
        { 5, 0.25f, 0.75f },
        { 6, 0.25f, 1.0f },
        { 8, 0.25f, 0.0f },
        { 10, 0.25f, 0.8536f },
        { 11, 0.25f, 0.1464f },
        { 12, 0.25f, 0.375f },
        { 0, 0.5f, 0.4330f },
        { 1, 0.5f, 0.5670f },
        { 7, 0.125f, 1.0f },
        { 9, 0.0625f, 1.0f },
        { 10, 1.0f / 6.0f, 1.0f },
        { 11, 1.0f / 6.0f, 0.0f },
        // From a third on the quick shapes rest at no bend.
        { 10, 0.33333334f, 0.5f },
        { 11, 0.33333334f, 0.5f },
        { 10, 0.9f, 0.5f },
        { 11, 0.5f, 0.5f },
        // Step-phase shapes return to no bend at the middle and the end of every step.
        { 7, 0.5f, 0.5f },
        { 7, 1.0f, 0.5f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (kvPitchShapes[c.row].function (c.t), c.level, 1e-4f) << "row " << c.row << " t " << c.t;
}

TEST (PitchShape, EveryShapeStartsAtNoBendAndEndsWhereItsCourseSays)
{
    // Rows 0, 2 and 12 end fully down, 1 and 3 fully up, the rest back at no bend.
    const float ends[kvNumPitchShapes] = { 0.0f, 1.0f, 0.0f, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f };

    for (int row = 0; row < kvNumPitchShapes; ++row)
    {
        const auto& shape = kvPitchShapes[row];
        EXPECT_FLOAT_EQ (shape.function (0.0f), 0.5f) << "row " << row;
        EXPECT_NEAR (shape.function (1.0f), ends[row], 1e-6f) << "row " << row;

        // The curve stays between its low and high levels.
        for (int i = 0; i <= 1000; ++i)
        {
            const float y = shape.function (i / 1000.0f);
            EXPECT_GE (y, shape.lowLevel - 1e-6f) << "row " << row << " i " << i;
            EXPECT_LE (y, shape.highLevel + 1e-6f) << "row " << row << " i " << i;
        }
    }
}

TEST (PitchShape, OnlyTheMultiCycleShapesFollowTheStepPhase)
{
    for (int row = 0; row < kvNumPitchShapes; ++row)
        EXPECT_EQ (kvPitchShapes[row].usesStepPhase, row >= 7 && row <= 9) << "row " << row;

    EXPECT_FLOAT_EQ (pitchShapeLevel (13, 0.3f), 0.5f);
    EXPECT_FLOAT_EQ (pitchShapeLevel (-1, 0.3f), 0.5f);
    EXPECT_FLOAT_EQ (pitchShapeLevel (12, 0.5f), 0.25f);
}
