// Legacy XML presets: conversion into the kvst layout and the in-place upgrade of a preset file.

#include "library/KvLegacyPresets.h"
#include "library/KvPresetManager.h"
#include "library/KvRecordLists.h"
#include "library/StateRecordFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace legacy_preset_test
{

using namespace staterec;
namespace id = kvrec::id;

namespace
{
// The values are chosen so that a plain copy would fail: a fractional shuffle, amounts above the
// step count and a pitch range whose start lies above its end. Attributes and riffs left out on
// purpose (t2, riffIsEmpty1 to 5, the second step's density) test the defaults.
const char* const legacyPreset = R"(<?xml version="1.0"?>
<Lurvex_Preset v="1" t0="5" t1="9" riffIsEmpty0="0" allMode="1" selectedRiff="2">
  <Sequencer0 steps-count="16" quantization="7" shuffle="12.9" octave-state="3" mute="1">
    <Range start="2" end="14"/>
    <Scale key="4" type="3"/>
    <Steps><S volume="100" density="2" lock-volume="1"/><S volume="5"/></Steps>
    <Dice steps-count="16" root-notes="4" active-notes="24" pitch-start="70" pitch-end="60"
          DontRepeatNotesActive="1" density-steps="20"/>
  </Sequencer0>
  <Sequencer1><Dice steps-count="16" root-notes="20"/></Sequencer1>
</Lurvex_Preset>
)";

// The input stream reads text in place without copying it, so text has to live until the import
// returns. A refused import is recorded as a failure, but the bytes written so far are still
// returned.
juce::MemoryBlock convert (const char* text)
{
    juce::MemoryInputStream in (text, std::strlen (text), false);
    juce::MemoryOutputStream out;
    EXPECT_TRUE (importLegacyPreset (in, out));
    return out.getMemoryBlock();
}

class LegacyPresetTest : public ::testing::Test
{
protected:
    ManagerHolder holder;
    KvPresetManager& presets = *holder.manager.presetManager;

    // The user folder is on disk and outlives the fixture, so presets and the FIFO left there
    // would be seen by the next test. It is made again at once because the tests write straight
    // into it.
    void TearDown() override
    {
        presets.userFolder.deleteRecursively();
        presets.userFolder.createDirectory();
    }
};

TEST (LegacyPresetConversion, OldValuesBecomeTheCurrentEntries)
{
    const auto bytes = convert (legacyPreset);
    // The stream refers to bytes without a copy, so bytes must outlive both it and the reader.
    juce::MemoryInputStream in (bytes, false);
    const ksl::Reader root (in);

    EXPECT_EQ (root.readString (id::plugin, {}), "Lurvex 4");
    EXPECT_EQ (root.readUInt8 (id::selectedRiff, 0), 2);
    std::array<std::uint8_t, 3> tags {};
    ASSERT_TRUE (root.readBytes (0x0630d5c9u, tags));
    // The preset has no t2, so the third tag comes out as 0.
    EXPECT_EQ (tags, (std::array<std::uint8_t, 3> { 5, 9, 0 }));
    std::array<std::uint8_t, 6> empty {};
    ASSERT_TRUE (root.readBytes (0x89dfe979u, empty));
    // Only riffIsEmpty0 is given; a riff without the attribute counts as empty.
    EXPECT_EQ (empty, (std::array<std::uint8_t, 6> { 0, 1, 1, 1, 1, 1 }));

    const auto riff = root.openElement (id::sequencer[0]);
    EXPECT_EQ (riff.readUInt8 (id::stepsCount, 0), 16);
    // The two formats number these choices differently: quantization 7 becomes 9 here, and scale
    // type 3 becomes 4 below.
    EXPECT_EQ (riff.readEnumProperty (id::quantization, 0), 9);
    // The fraction is dropped, not rounded: 12.9 gives 12.
    EXPECT_EQ (riff.readUInt8 (id::shuffle, 0), 12);
    EXPECT_EQ (riff.readSmallUInt16 (id::scaleType, 0), 4);
    EXPECT_EQ (riff.readUInt8 (id::key, 0), 4);
    EXPECT_TRUE (riff.readBoolProperty (id::mute, false));

    KvStep steps[kvMaxSteps];
    kvrec::readStepList (riff.openElement (id::steps), id::pattern, steps);
    EXPECT_EQ (steps[0], (KvStep { 100, 2, true, false }));
    // The second S gives only a volume, so its density falls back to 1 and its locks stay off. The
    // third step has no S at all and keeps the defaults.
    EXPECT_EQ (steps[1], (KvStep { 5, 1, false, false }));
    EXPECT_EQ (steps[2], KvStep {});

    const auto dice = riff.openElement (id::dice);
    // Note counts become percentages of the dice's steps: 4 of 16 is 25 and 24 of 16 is 150. The
    // density amount stops at 100, although 20 of 16 would be 125.
    EXPECT_EQ (dice.readUInt8 (id::rootNotes, 0), 25);
    EXPECT_EQ (dice.readUInt8 (id::riffComplexity, 0), 150);
    EXPECT_EQ (dice.readUInt8 (id::densityNoteAmount, 0), 100);
    // The stored end of 60 lies below the start of 70, so the end is raised to the start.
    EXPECT_EQ (dice.readIntPair (id::pitchRange, {}), juce::Range<int> (70, 70));
    // The old attribute says "don't repeat", so its value is inverted on the way.
    EXPECT_FALSE (dice.readBoolProperty (id::repeatNotes, true));

    // Root notes are capped at 100 as well: 20 of 16 would be 125.
    EXPECT_EQ (root.openElement (id::sequencer[1]).openElement (id::dice).readUInt8 (id::rootNotes, 0), 100);
}

TEST (LegacyPresetConversion, NumbersNoByteCanHoldAreHeldAtTheNearestEnd)
{
    // A damaged file: a negative step count and amounts far outside any int once scaled to percent.
    const auto bytes = convert (R"(<Lurvex_Preset v="1">
  <Sequencer0 shuffle="1e300">
    <Dice steps-count="-1" root-notes="2147483647" active-notes="-2147483648" density-steps="-2147483648"/>
  </Sequencer0>
  <Sequencer1 shuffle="-1e300"><Dice steps-count="1" root-notes="-2147483648"/></Sequencer1>
</Lurvex_Preset>)");
    juce::MemoryInputStream in (bytes, false);
    const ksl::Reader root (in);

    const auto first = root.openElement (id::sequencer[0]);
    // The fallback of 7 in these reads equals none of the expected values, so an entry that was
    // never written cannot pass for a limited one.
    EXPECT_EQ (first.readUInt8 (id::shuffle, 7), 255);
    const auto dice = first.openElement (id::dice);
    // With a step count of -1 the signs turn round: the largest root count becomes a huge negative
    // percentage and is held at 0, while the most negative active count becomes positive and is
    // held at 255. Negating the latter does not fit an int, so the arithmetic has to be wider.
    EXPECT_EQ (dice.readUInt8 (id::rootNotes, 7), 0);
    EXPECT_EQ (dice.readUInt8 (id::riffComplexity, 7), 255);
    // Also huge and positive after the division by -1, but this entry's own limit of 100 applies
    // before that of the byte.
    EXPECT_EQ (dice.readUInt8 (id::densityNoteAmount, 7), 100);

    const auto second = root.openElement (id::sequencer[1]);
    EXPECT_EQ (second.readUInt8 (id::shuffle, 7), 0);
    EXPECT_EQ (second.openElement (id::dice).readUInt8 (id::rootNotes, 7), 0);
}

TEST (LegacyPresetConversion, EncodedStepsFillWhatTheBlockHolds)
{
    // 25 bytes: steps 0 and 1 whole, then the volume and density of step 2.
    juce::MemoryBlock block;
    // Byte i holds i + 1, so each decoded value tells which byte it came from.
    for (int i = 0; i < 25; ++i)
        block.append (std::array<std::uint8_t, 1> { (std::uint8_t) (i + 1) }.data(), 1);

    // JUCE's encoding starts with the byte count and a dot, here "25.", followed by the data.
    const auto xml = juce::parseXML ("<Steps>" + block.toBase64Encoding() + "</Steps>");
    ASSERT_NE (xml, nullptr);

    KvStep steps[kvMaxSteps];
    loadLegacySteps (steps, xml.get());
    // A step takes 10 bytes, with volume and density in the fourth and fifth: 4 and 5 for step 0,
    // 14 and 15 for step 1. Step 2 ends after its density, so its locks stay off.
    EXPECT_EQ (steps[0], (KvStep { 4, 5, true, true }));
    EXPECT_EQ (steps[1], (KvStep { 14, 15, true, true }));
    EXPECT_EQ (steps[2], (KvStep { 24, 25, false, false }));
    EXPECT_EQ (steps[3], KvStep {});

    // Text that is not an encoding, and counts before the dot that are not a byte count, change nothing.
    for (const auto* text : { "@@not base64@@", "-3.AAAA", "x12.AAAA", ".AAAA" })
    {
        KvStep untouched[kvMaxSteps];
        // A marker that differs from the default, so that resetting the steps would be noticed as
        // well as filling them.
        untouched[0].volume = 7;
        const auto bad = juce::parseXML (juce::String ("<Steps>") + text + "</Steps>");
        loadLegacySteps (untouched, bad.get());
        EXPECT_EQ (untouched[0].volume, 7) << text;
    }

    // A count far beyond what 128 steps hold decodes only what they use.
    const auto huge = juce::parseXML ("<Steps>99999999999" + block.toBase64Encoding().fromFirstOccurrenceOf (".", true, false) + "</Steps>");
    // Only the count in front of the dot was replaced; the 25 data bytes are the same, so step 1
    // must decode as before.
    KvStep fromHuge[kvMaxSteps];
    loadLegacySteps (fromHuge, huge.get());
    EXPECT_EQ (fromHuge[1], (KvStep { 14, 15, true, true }));
}

TEST_F (LegacyPresetTest, UpgradedPresetLoadsAndIsConvertedOnce)
{
    const auto file = presets.userFolder.getChildFile ("Old.kvp");
    ASSERT_TRUE (file.replaceWithText (legacyPreset));
    // The file was put there after the manager had been built, so the folder is read again to make
    // the key "UOld" known.
    presets.scanUserPresets();

    // Turned off before the load because the checks below expect the preset's own key and scale to
    // arrive.
    holder.manager.setKeyScaleLock (false);
    presets.loadPreset ("UOld", false);

    KvPopupType type;
    juce::String text;
    std::function<void (int)> onResult;
    // False means that no message is waiting, so the load reported no problem. If there is one,
    // its text is printed.
    EXPECT_FALSE (holder.manager.popupController.popMessage (type, text, onResult)) << text;
    EXPECT_EQ (presets.currentPresetKey, "UOld");
    EXPECT_EQ (holder.riff (0).scale.getRoot(), 4);
    EXPECT_EQ (holder.riff (0).scale.getScaleType(), 4);
    EXPECT_EQ (holder.riff (0).notes.size(), 0u);
    EXPECT_EQ (presets.currentPresetTags[0], 5);

    // Now a kvst preset: a second upgrade leaves it as it is.
    juce::MemoryBlock converted;
    ASSERT_TRUE (file.loadFileAsData (converted));
    // The file on disk now begins with the kvst signature, so loading the preset rewrote it and
    // did not just convert it in memory.
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) converted.getData(), 4), "kvst");
    EXPECT_FALSE (upgradeLegacyPresetFile (file));
    juce::MemoryBlock again;
    ASSERT_TRUE (file.loadFileAsData (again));
    EXPECT_EQ (again, converted);
}

TEST_F (LegacyPresetTest, OtherFilesAreLeftAlone)
{
    // In turn: another version number, a document type with an entity declaration, text of neither
    // format, and an empty file.
    const char* texts[] = {
        "<Lurvex_Preset v=\"2\"><Sequencer0/></Lurvex_Preset>",
        "<!DOCTYPE x [<!ENTITY a \"b\">]><Lurvex_Preset v=\"1\"/>",
        "not xml and not kvst",
        "",
    };
    for (auto* text : texts)
    {
        const auto file = presets.userFolder.getChildFile ("Other.kvp");
        ASSERT_TRUE (file.replaceWithText (text));
        EXPECT_FALSE (upgradeLegacyPresetFile (file)) << text;
        EXPECT_EQ (file.loadFileAsString(), text);
    }

    // A current preset, a folder and a FIFO in a preset's place.
    const std::uint8_t noTags[3] = { 0, 0, 0 };
    // This one is written by the manager itself, so it is already in the current format.
    ASSERT_TRUE (presets.savePreset ("UCurrent", noTags));
    juce::MemoryBlock before, after;
    presets.getPresetFilePath ("UCurrent").loadFileAsData (before);
    EXPECT_FALSE (upgradeLegacyPresetFile (presets.getPresetFilePath ("UCurrent")));
    presets.getPresetFilePath ("UCurrent").loadFileAsData (after);
    EXPECT_EQ (before, after);

    EXPECT_FALSE (upgradeLegacyPresetFile (presets.userFolder));
    const auto fifo = presets.userFolder.getChildFile ("Fifo.kvp");
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // An upgrade that opened it that way would hang the test instead of failing it.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (upgradeLegacyPresetFile (fifo));
}
} // namespace

} // namespace legacy_preset_test
