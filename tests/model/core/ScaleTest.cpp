/*
 * Checks the scale table, the KvScale object, snapping of pitches onto a scale, and the row map
 * that lists pitches with or without folding. The scale tests set a root, a type or a degree set
 * and read the result back, while a logging listener shows which changes were announced. The
 * snapping and map tests then build on such a scale, so a wrong degree set shows up in them too.
 * User scales live in one list shared by the whole process, so the tests here that replace it hold
 * a guard that puts the old list back.
 */
#include "model/core/KvScale.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace scale_test
{

namespace
{
// Narrows each int to 8 bits so the lists in the tests can be written as plain numbers.
KvScaleDegrees degreesOf (std::initializer_list<int> values)
{
    KvScaleDegrees d;
    for (int v : values)
        d.insert ((std::uint8_t) v);
    return d;
}

// Writes each callback into one text log, so a single comparison checks which events came, how
// often and in what order. The tests declare it after the scale, so it is destroyed first and has
// to be removed as a listener before the test ends.
struct ScaleEvents : KvScale::Listener
{
    void rootChanged (std::uint8_t riff, std::uint8_t root) override
    {
        log.push_back ("root " + std::to_string (riff) + " " + std::to_string (root));
    }

    void scaleTypeChanged (std::uint8_t riff, std::uint8_t id) override
    {
        log.push_back ("scale " + std::to_string (riff) + " " + std::to_string (id));
    }

    std::vector<std::string> log;
};

// Leaves the process-wide user scale list as it found it.
struct UserScalesGuard
{
    UserScalesGuard() : saved (userScales()) {}
    ~UserScalesGuard() { userScales() = saved; }
    // Held by value: the tests assign to the shared list and edit its entries, which must not
    // reach this copy.
    std::vector<ScaleDefinition> saved;
};

// The free function changes its pitch argument in place. Taking the pitch by value here lets a
// test pass a literal and compare the returned number.
int snap (const KvScale& scale, int pitch, std::optional<std::pair<int, int>> limits = std::nullopt, bool up = true)
{
    quantizeToScale (scale, pitch, limits, up);
    return pitch;
}
} // namespace

TEST (ScaleTable, EveryRowIsWellFormedAndFoundByItsId)
{
    // insert reports false for a name already present, which is how a duplicate is found.
    std::set<std::string> names;

    for (std::size_t i = 0; i < builtInScaleTable.size(); ++i)
    {
        const auto& row = builtInScaleTable[i];
        SCOPED_TRACE (row.name.toStdString());

        // Ids count from 1 in table order, so the row of an id is at index id - 1. Inserting a row
        // in the middle would shift the ids after it.
        EXPECT_EQ (row.id, i + 1);
        EXPECT_TRUE (names.insert (row.name.toStdString()).second) << "duplicate name";
        // This has to stop the test, because the next two checks dereference begin and rbegin,
        // which an empty set does not allow.
        ASSERT_FALSE (row.offsets.empty());
        EXPECT_EQ (*row.offsets.begin(), 0);
        EXPECT_LE (*row.offsets.rbegin(), 11);
    }

    EXPECT_EQ (builtInScaleTable.size(), 67u);
}

TEST (ScaleTable, RowsMatchTheirDefinition)
{
    struct Row
    {
        int id;
        const char* name;
        std::initializer_list<int> offsets;
    };

    const Row rows[] {
        { 1, "Chromatic", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
        { 2, "Blues", { 0, 3, 5, 6, 7, 10 } },
        { 4, "Minor", { 0, 2, 3, 5, 7, 8, 10 } },
        { 14, "Pentatonic Major", { 0, 2, 4, 7, 9 } },
        { 19, "Spanish - Gypsy", { 0, 1, 4, 5, 7, 8, 10 } },
        { 22, "Eight-Tone Spanish", { 0, 1, 3, 4, 5, 6, 8, 10 } },
        { 34, "H.Gypsy - Persian", { 0, 1, 4, 5, 7, 8, 11 } },
        { 39, "Six-Tone Symetrical", { 0, 1, 4, 5, 8, 9 } },
        { 42, "Major triad", { 0, 4, 7 } },
        { 50, "Major 6th", { 0, 4, 7, 8 } },
        { 51, "Minor 6th", { 0, 3, 7, 8 } },
        { 61, "Two-Semitone Tritone", { 0, 1, 2, 6, 7, 8 } },
        { 64, "Raga Chitthakarshini", { 0, 1, 3, 5, 8 } },
        { 67, "Epacrian", { 0, 3, 5, 7, 8, 9, 10 } },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        // Id 14 is read from index 13, relying on the id order checked in the test above.
        const auto& row = builtInScaleTable[(std::size_t) r.id - 1];
        EXPECT_EQ (row.id, r.id);
        EXPECT_EQ (row.name, juce::String (r.name));
        EXPECT_EQ (row.offsets, degreesOf (r.offsets));
    }
}

TEST (Scale, NewScaleIsCMinor)
{
    KvScale scale (3);
    EXPECT_EQ (scale.getRiffIndex(), 3);
    EXPECT_EQ (scale.getRoot(), 0);
    EXPECT_EQ (scale.getScaleType(), 4);
    EXPECT_EQ (scale.getDegrees(), degreesOf ({ 0, 2, 3, 5, 7, 8, 10 }));
}

TEST (Scale, SetRootNotifiesOnlyOnChangeAndKeepsTheDegrees)
{
    KvScale scale (2);
    ScaleEvents events;
    scale.addListener (&events);

    // A new scale already has root 0, so this call announces nothing. Of the four calls only the
    // first 7 and the 11 are changes, which gives two log entries.
    scale.setRoot (0);
    scale.setRoot (7);
    scale.setRoot (7);
    scale.setRoot (11);

    EXPECT_EQ (events.log, (std::vector<std::string> { "root 2 7", "root 2 11" }));
    EXPECT_EQ (scale.getRoot(), 11);
    // Degrees are offsets from the root, so moving the root to 11 leaves them as they were. Index
    // 3 is id 4, the type a new scale starts with.
    EXPECT_EQ (scale.getDegrees(), builtInScaleTable[3].offsets);

    scale.removeListener (&events);
    scale.setRoot (1);
    EXPECT_EQ (events.log.size(), 2u);
}

TEST (Scale, SetScaleTypeCopiesTheOffsetsAndAlwaysNotifies)
{
    UserScalesGuard guard;
    // The ids are chosen around two limits: 68 is the first one after the 67 built-in rows, and
    // 300 does not fit in 8 bits.
    userScales() = { { "Mine", degreesOf ({ 0, 1, 6 }), 68 }, { "Wide id", degreesOf ({ 0, 5 }), 300 } };

    KvScale scale (1);
    ScaleEvents events;
    scale.addListener (&events);

    scale.setScaleType (14);
    EXPECT_EQ (scale.getScaleType(), 14);
    EXPECT_EQ (scale.getDegrees(), degreesOf ({ 0, 2, 4, 7, 9 }));

    scale.setScaleType (14); // same id: copied again and announced again
    scale.setScaleType (68);
    EXPECT_EQ (scale.getDegrees(), degreesOf ({ 0, 1, 6 }));

    // The copy taken at selection is not touched by later edits of the user scale.
    userScales()[0].offsets = degreesOf ({ 0, 11 });
    EXPECT_EQ (scale.getDegrees(), degreesOf ({ 0, 1, 6 }));

    // The announced id travels in 8 bits; the scale keeps the full one.
    scale.setScaleType (300);
    EXPECT_EQ (scale.getScaleType(), 300);

    // 14 appears twice because selecting the current id is announced again, unlike setting the
    // current root. The last entry is 44 because 300 - 256 = 44.
    EXPECT_EQ (events.log, (std::vector<std::string> { "scale 1 14", "scale 1 14", "scale 1 68", "scale 1 44" }));
    scale.removeListener (&events);
}

TEST (Scale, IdsNamingNoScaleChangeNothing)
{
    UserScalesGuard guard;
    userScales() = { { "Mine", degreesOf ({ 0, 1, 6 }), 70 } };

    KvScale scale (0);
    // Selected before the listener is added, so the log starts empty and one entry from the loop
    // would fail the test.
    scale.setScaleType (2);
    ScaleEvents events;
    scale.addListener (&events);

    // 0 lies below the first id, 68, 69 and 71 surround the one user id 70, and 65535 is the
    // largest 16-bit value. An unknown id must leave both the type and the degrees alone.
    for (std::uint16_t id : { 0, 68, 69, 71, 65535 })
    {
        scale.setScaleType (id);
        EXPECT_EQ (scale.getScaleType(), 2) << id;
        EXPECT_EQ (scale.getDegrees(), builtInScaleTable[1].offsets) << id;
    }

    EXPECT_TRUE (events.log.empty());
    scale.removeListener (&events);
}

TEST (Scale, SetDegreesLeavesTheIdAlone)
{
    KvScale scale (0);
    scale.setScaleType (3);
    scale.setDegrees (degreesOf ({ 0, 6 }));
    EXPECT_EQ (scale.getScaleType(), 3);
    EXPECT_EQ (scale.getDegrees(), degreesOf ({ 0, 6 }));
}

TEST (QuantizeToScale, SnapsToTheNearestScalePitch)
{
    using Limits = std::optional<std::pair<int, int>>;

    struct Case
    {
        const char* what;
        std::uint16_t scaleId;
        std::uint8_t root;
        int pitch;
        Limits limits;
        bool preferUp;
        int expected;
    };

    // Pitches are clamped into the limits first and then searched outwards for the nearest scale
    // pitch; preferUp only settles ties. In C minor 61 has 60 and 62 at distance one, so the flag
    // decides. In C pentatonic major 66 goes to 67, one above, and not to 64, two below, even with
    // the flag off.
    const Case cases[] {
        { "on the scale stays", 4, 0, 60, {}, true, 60 },
        { "tie goes up when preferred", 4, 0, 61, {}, true, 62 },
        { "tie goes down otherwise", 4, 0, 61, {}, false, 60 },
        { "nearest beats preference", 13, 0, 61, {}, true, 60 },
        { "distance two, down tested first", 14, 0, 66, {}, false, 67 },
        { "root shifts the classes, up", 4, 2, 63, {}, true, 64 },
        { "root shifts the classes, down", 4, 2, 63, {}, false, 62 },
        { "above 127 clamps onto the scale", 4, 0, 130, {}, true, 127 },
        { "above 127 searches below", 3, 1, 130, {}, true, 126 },
        { "below 0 clamps", 4, 0, -5, {}, false, 0 },
        { "inverted limits collapse to the low end", 14, 1, 40, Limits ({ 60, 50 }), true, 60 },
        { "no scale pitch inside the limits", 4, 0, 64, Limits ({ 64, 64 }), true, 64 },
        { "limits exclude the preferred neighbour", 4, 0, 61, Limits ({ 61, 70 }), false, 62 },
        { "limits are clamped to 0..127", 4, 0, 300, Limits ({ -10, 500 }), true, 127 },
        { "pitch below the limits is raised first", 14, 0, 10, Limits ({ 61, 80 }), true, 62 },
        { "chromatic takes everything", 1, 5, 77, {}, false, 77 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        KvScale scale (0);
        scale.setScaleType (c.scaleId);
        scale.setRoot (c.root);
        EXPECT_EQ (snap (scale, c.pitch, c.limits, c.preferUp), c.expected);
    }
}

TEST (QuantizeToScale, EmptyDegreeSetLeavesThePitchUntouched)
{
    KvScale scale (0);
    scale.setDegrees ({});

    // With no degrees the function leaves before any clamping: -20 and 200 come back as they are,
    // even with limits of 10 to 20.
    for (int pitch : { -20, 61, 200 })
    {
        EXPECT_EQ (snap (scale, pitch), pitch);
        EXPECT_EQ (snap (scale, pitch, std::make_pair (10, 20)), pitch);
    }
}

TEST (QuantizeToScale, MemberFormSnapsUpwardsWithoutLimits)
{
    KvScale scale (0);
    // 60 and 62 are equally near, and the member form takes the upper one.
    EXPECT_EQ (scale.quantizeToScale (61), 62);
    EXPECT_EQ (scale.quantizeToScale (127), 127);
    scale.setRoot (1);
    EXPECT_EQ (scale.quantizeToScale (127), 126); // C# minor: 127 is off, nothing above
}

TEST (ScalePitchMap, UnfoldedMapsEveryRowToItsPitch)
{
    KvScale scale (0);
    KvScalePitchMap map (scale);
    // The constructor already fills the map, so it can be read before the first explicit build.
    EXPECT_FALSE (map.folded);
    ASSERT_EQ (map.count, 128u);

    map.buildScalePitchMap();
    ASSERT_EQ (map.count, 128u);

    for (int i = 0; i < 128; ++i)
    {
        EXPECT_EQ (map.pitches[(std::size_t) i], i);
        // The lookup returns a half-open row range: first row, then one past the last. A pitch on
        // the map spans one row.
        EXPECT_EQ (map.lookupScalePitch (i), std::make_pair (i, i + 1));
    }
}

TEST (ScalePitchMap, FoldedMapListsTheScalePitches)
{
    KvScale scale (0);
    scale.setScaleType (14); // C "Pentatonic Major"
    KvScalePitchMap map (scale);
    map.folded = true;
    map.buildScalePitchMap();

    // Ten full octaves, 0 to 119, give 10 x 5 = 50 rows, and 120, 122, 124 and 127 make 54.
    ASSERT_EQ (map.count, 54u);
    EXPECT_EQ (std::vector<int> (map.pitches.begin(), map.pitches.begin() + 6), (std::vector<int> { 0, 2, 4, 7, 9, 12 }));
    EXPECT_EQ (map.pitches[53], 127);

    // Below 61 lie 25 pitches from five octaves and then 60, so 26 rows come before it. Equal ends
    // mean that the pitch has no row of its own.
    EXPECT_EQ (map.lookupScalePitch (61), std::make_pair (26, 26)); // off the scale: insertion row
    EXPECT_EQ (map.lookupScalePitch (62), std::make_pair (26, 27));
    EXPECT_EQ (map.lookupScalePitch (0), std::make_pair (0, 1));
    EXPECT_EQ (map.lookupScalePitch (-1), std::make_pair (0, 0));
    EXPECT_EQ (map.lookupScalePitch (200), std::make_pair (54, 54));

    // Rebuilt after a root change it follows the new classes: C# pentatonic major starts at 1.
    scale.setRoot (1);
    map.buildScalePitchMap();
    EXPECT_EQ (map.pitches[0], 1);
    // One row fewer than from C: above 119 only 121, 123 and 125 fit, since the next pitch would
    // be 128.
    EXPECT_EQ (map.count, 53u);

    // Unfolding again restores all rows.
    map.folded = false;
    map.buildScalePitchMap();
    EXPECT_EQ (map.count, 128u);
    EXPECT_EQ (map.pitches[61], 61);
}

TEST (ScalePitchMap, FoldedMapOfAnEmptyDegreeSetKeepsAllPitches)
{
    KvScale scale (0);
    scale.setDegrees ({});
    KvScalePitchMap map (scale);
    map.folded = true;
    map.buildScalePitchMap();
    // Folding onto an empty set would leave no rows at all, so the map falls back to the full list
    // of 128.
    EXPECT_EQ (map.count, 128u);
    EXPECT_EQ (map.pitches[127], 127);
}

} // namespace scale_test
