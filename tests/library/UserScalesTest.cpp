// The user scales file: the manager's add, remove, save and load on the process-wide list, the
// file's text, refused writes, and hostile files (damaged, declarations, deep nesting, bad ids and
// degrees, things that are not regular files).
#include "engine/KvPlayhead.h"
#include "model/manager/KvManager.h"
#include "library/KvUserScalesFile.h"
#include "model/manager/KvWarningTexts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace
{
// Puts in what it is given without a range check, so tests can build sets the manager has to
// refuse, such as one with a 12. The cast keeps the low eight bits: -1 would become 255.
KvScaleDegrees degreesOf (std::initializer_list<int> values)
{
    KvScaleDegrees d;
    for (int v : values)
        d.insert ((std::uint8_t) v);
    return d;
}

struct Events : KvManager::Listener
{
    void scalesChanged() override { ++scalesChangedCount; }
    void warningPosted (const juce::String& text) override { warnings.add (text); }
    int scalesChangedCount = 0;
    juce::StringArray warnings;
};

// A manager under the temporary HOME with an empty user list and no scales file; the list the
// process had is put back afterwards.
struct UserScalesFixture : public ::testing::Test
{
    UserScalesFixture()
    {
        // The settings folder may not exist yet under a fresh HOME, and the tests write into it
        // directly.
        manager.scalesFile.getParentDirectory().createDirectory();
        manager.scalesFile.deleteRecursively();
        // Cleared after the manager exists, because building one reads the scales file into this
        // shared list.
        userScales().clear();
        // Added last, so nothing that happens during the setup is counted.
        manager.listeners.add (&events);
    }

    ~UserScalesFixture() override
    {
        // events is declared after manager and so is destroyed before it; the manager must not be
        // left holding a listener that is gone.
        manager.listeners.remove (&events);
        manager.scalesFile.deleteRecursively();
        userScales() = saved;
    }

    // Must stay the first member: the list is copied before the manager's constructor can replace
    // it with what the file holds.
    std::vector<ScaleDefinition> saved = userScales();
    KvPlayhead playhead;
    KvManager manager { nullptr, playhead };
    Events events;
};

// Makes the file unwritable even for a superuser: a folder that is not empty in its place.
void blockScalesFile (const juce::File& file)
{
    file.deleteRecursively();
    file.createDirectory();
    // The entry inside is what does the blocking: a rename cannot replace a folder that is not
    // empty. A test also looks for it afterwards, to see that a failed write removed nothing.
    file.getChildFile ("keep").replaceWithText ("x");
}

std::vector<std::uint16_t> idsOf (const std::vector<ScaleDefinition>& list)
{
    std::vector<std::uint16_t> ids;
    for (const auto& s : list)
        ids.push_back (s.id);
    return ids;
}
} // namespace

TEST_F (UserScalesFixture, AddRemoveAndReloadRoundTrip)
{
    // The spaces around the name are trimmed, and 68 is the first id a user scale can have.
    EXPECT_EQ (manager.addUserScale ("  Fifths ", degreesOf ({ 0, 7 })), 68);
    EXPECT_EQ (manager.addUserScale ("Bright & <odd> \"name\"", degreesOf ({ 0, 4, 11 })), 69);
    EXPECT_EQ (events.scalesChangedCount, 2);

    // The whole text is compared, so line ends, indentation, the order of the scales and the
    // escaping of &, <, > and quotes are all fixed by this test.
    EXPECT_EQ (manager.scalesFile.loadFileAsString(),
               juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                             "<BrimsonwerkLurvex_Scales>\r\n"
                             "  <Scale id=\"68\" name=\"Fifths\">\r\n"
                             "    <I>0</I>\r\n"
                             "    <I>7</I>\r\n"
                             "  </Scale>\r\n"
                             "  <Scale id=\"69\" name=\"Bright &amp; &lt;odd&gt; &quot;name&quot;\">\r\n"
                             "    <I>0</I>\r\n"
                             "    <I>4</I>\r\n"
                             "    <I>11</I>\r\n"
                             "  </Scale>\r\n"
                             "</BrimsonwerkLurvex_Scales>\r\n"));

    // The list is emptied before loading, so an equal result can only have come from the file.
    const auto written = userScales();
    userScales().clear();
    manager.loadScales();
    EXPECT_EQ (userScales(), written);
    EXPECT_EQ (userScales()[0].name, "Fifths");
    EXPECT_EQ (events.scalesChangedCount, 3) << "a reload that changed the list is announced";
    manager.loadScales();
    EXPECT_EQ (events.scalesChangedCount, 3) << "an unchanged reload is not";

    // A removed last id is given again; ids are never reused while higher ones exist.
    EXPECT_TRUE (manager.removeUserScale (69));
    // 68 is the highest id left, so 69 is next. Two lines down only 69 is left, and the new scale
    // gets 70 although 68 is free.
    EXPECT_EQ (manager.addUserScale ("Again", degreesOf ({ 0, 1 })), 69);
    EXPECT_TRUE (manager.removeUserScale (68));
    EXPECT_EQ (manager.addUserScale ("Next", degreesOf ({ 0, 2 })), 70);

    // A fresh manager reads the file at construction.
    userScales().clear();
    KvManager second (nullptr, playhead);
    EXPECT_EQ (idsOf (userScales()), (std::vector<std::uint16_t> { 69, 70 }));
}

TEST_F (UserScalesFixture, RemovingAScaleMovesOnlyItsRiffsToChromatic)
{
    const auto id = (std::uint16_t) manager.addUserScale ("Mine", degreesOf ({ 0, 3, 6 }));
    ASSERT_EQ (id, 68);
    // Riffs 1 and 3 use the user scale, while 0, 2, 4 and 5 get the scales 2, 4, 6 and 7, which
    // the removal must not touch.
    for (int r = 0; r < 6; ++r)
        manager.sequencers[(size_t) r]->setScaleType (r == 1 || r == 3 ? id : (std::uint16_t) (r + 2));
    const auto notesBefore = manager.sequencers[1]->notes;

    EXPECT_TRUE (manager.removeUserScale (id));
    for (int r = 0; r < 6; ++r)
        EXPECT_EQ (manager.sequencers[(size_t) r]->scale.getScaleType(), r == 1 || r == 3 ? 1 : r + 2) << r;
    // The type alone is not enough: the degrees the riff works with must also have been replaced
    // by those of the first built-in scale, whose type is 1.
    EXPECT_EQ (manager.sequencers[1]->scale.getDegrees(), builtInScaleTable[0].offsets);
    EXPECT_EQ (manager.sequencers[1]->notes, notesBefore) << "the notes stay where they are";
    EXPECT_TRUE (userScales().empty());
    // The space matters: the root tag contains "Scales" and would match without it, while a scale
    // element is written as "<Scale id=".
    EXPECT_EQ (manager.scalesFile.loadFileAsString().indexOf ("Scale "), -1);
}

TEST_F (UserScalesFixture, RefusedAdditionsChangeNothing)
{
    ASSERT_EQ (manager.addUserScale ("Kept", degreesOf ({ 0, 5 })), 68);
    // Text, ids and event count are noted after the one valid addition, so any trace of a refused
    // one shows up against them.
    const auto file = manager.scalesFile.loadFileAsString();
    const auto changes = events.scalesChangedCount;

    struct Case
    {
        const char* what;
        juce::String name;
        KvScaleDegrees degrees;
    };
    // One case per rule: a name must have something left after trimming, there must be at least
    // one degree, and degrees go from 0 to 11, so 12 is the first one too high.
    const Case cases[] = {
        { "a name of spaces only", "   ", degreesOf ({ 0, 4 }) },
        { "no degree", "Empty", {} },
        { "a degree of 12", "Wide", degreesOf ({ 0, 12 }) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (manager.addUserScale (c.name, c.degrees), 0) << c.what;

    EXPECT_EQ (idsOf (userScales()), (std::vector<std::uint16_t> { 68 }));
    EXPECT_EQ (manager.scalesFile.loadFileAsString(), file);
    EXPECT_EQ (events.scalesChangedCount, changes);
}

TEST_F (UserScalesFixture, AFailedWriteIsReportedAndChangesNothing)
{
    ASSERT_EQ (manager.addUserScale ("Kept", degreesOf ({ 0, 5 })), 68);
    // Gives the failed removal below a riff to spare: it must not be moved to another scale while
    // its own stays in the list.
    manager.sequencers[2]->setScaleType (68);
    const auto before = userScales();
    const auto changes = events.scalesChangedCount;
    blockScalesFile (manager.scalesFile);

    EXPECT_FALSE (manager.saveScales());
    // 0 stands for a refused addition. The new scale must not stay in the list either, or the list
    // and the file would disagree.
    EXPECT_EQ (manager.addUserScale ("New", degreesOf ({ 0, 1 })), 0);
    EXPECT_FALSE (manager.removeUserScale (68));

    EXPECT_EQ (userScales(), before);
    EXPECT_EQ (manager.sequencers[2]->scale.getScaleType(), 68) << "the riff keeps the scale that was not removed";
    EXPECT_EQ (events.scalesChangedCount, changes);
    // Three writes have failed by now, yet exactly one warning is expected, so a repeated failure
    // must not post it again.
    EXPECT_EQ (events.warnings, juce::StringArray (userScalesWriteWarning));
    EXPECT_TRUE (manager.scalesFile.getChildFile ("keep").existsAsFile());
    // Looks beside the blocked file for the temporary name that a write uses before it replaces
    // the target.
    EXPECT_EQ (manager.scalesFile.getParentDirectory().findChildFiles (juce::File::findFiles, false, "scales.xml.tmp*").size(), 0)
        << "no temporary file is left behind";
}

TEST (UserScalesText, HostileAndDamagedFilesLoadWhatTheyCan)
{
    struct Case
    {
        const char* what;
        const char* text;
        std::vector<ScaleDefinition> expected;
    };
    const auto scale = [] (const char* name, std::initializer_list<int> degrees, int id) { return ScaleDefinition (name, degreesOf (degrees), (std::uint16_t) id); };

    // In the id case the highest valid id anywhere in the file is 90, so the scales without a
    // usable one get 91, 92, 93 and 94 in file order. "Later" keeps 69 although it comes last,
    // which means valid ids are settled before new ones are given out. In the next case 65535 is
    // taken and nothing can follow it, so the search starts from the bottom: 68 is used and "Gap"
    // gets 69.
    const Case cases[] = {
        { "any root tag, other elements skipped, any degree tag",
          "<Other><Junk id='70'/><Scale id='70' name='A'><I>0</I><X> 4</X></Scale>text<Scale id='71' name='B'><I>2</I></Scale></Other>",
          { scale ("A", { 0, 4 }, 70), scale ("B", { 2 }, 71) } },
        { "degrees above 11, negative or not numbers are dropped",
          "<R><Scale id='68' name='A'><I>0</I><I>12</I><I>-1</I><I>255</I><I>x</I><I>99999999999999999999</I><I>7</I></Scale></R>",
          { scale ("A", { 0, 7 }, 68) } },
        { "a scale left with no degree is skipped",
          "<R><Scale id='68' name='A'><I>12</I></Scale><Scale id='69' name='B'/><Scale id='70' name='C'><I>1</I></Scale></R>",
          { scale ("C", { 1 }, 70) } },
        { "missing, low, high and repeated ids get the next free one; valid ids keep theirs",
          "<R><Scale name='NoId'><I>0</I></Scale><Scale id='5' name='Low'><I>0</I></Scale>"
          "<Scale id='90' name='First'><I>0</I></Scale><Scale id='90' name='Repeat'><I>0</I></Scale>"
          "<Scale id='70000' name='High'><I>0</I></Scale><Scale id='69' name='Later'><I>0</I></Scale></R>",
          { scale ("NoId", { 0 }, 91), scale ("Low", { 0 }, 92), scale ("First", { 0 }, 90), scale ("Repeat", { 0 }, 93),
            scale ("High", { 0 }, 94), scale ("Later", { 0 }, 69) } },
        { "past the highest id, the lowest free ones",
          "<R><Scale id='65535' name='Top'><I>0</I></Scale><Scale id='68' name='Low'><I>0</I></Scale>"
          "<Scale name='Gap'><I>0</I></Scale></R>",
          { scale ("Top", { 0 }, 65535), scale ("Low", { 0 }, 68), scale ("Gap", { 0 }, 69) } },
        { "an empty root is an empty list", "<R/>", {} },
    };

    for (const auto& c : cases)
    {
        const auto parsed = parseUserScales (c.text);
        // A file that was read but holds no scales gives an empty list, while a refused one gives
        // no value at all; this must be checked before the list is used.
        ASSERT_TRUE (parsed.has_value()) << c.what;
        EXPECT_EQ (*parsed, c.expected) << c.what;
    }

    // 100000 opened tags and none closed: a parser that calls itself for each level could run out
    // of stack here, so the depth has to be limited while reading.
    juce::String nested;
    for (int i = 0; i < 100000; ++i)
        nested << "<a>";

    // These must be refused as a whole, even where a valid scale could be picked out, unlike the
    // cases above that lose only the bad parts.
    const std::pair<const char*, juce::String> refused[] = {
        { "not XML", "scales" },
        { "empty", "" },
        { "cut short", "<R><Scale id='68' name='A'><I>0</I>" },
        { "entity declarations", "<!DOCTYPE R [<!ENTITY a \"&a;&a;\">]><R><Scale id='68' name='&a;'><I>0</I></Scale></R>" },
        { "external entity", "<!DOCTYPE R SYSTEM \"/etc/passwd\"><R>&x;</R>" },
        { "deep nesting", nested },
        { "a processing instruction inside an element", "<R><?pi x?>3<Scale id='68' name='A'><I>0</I></Scale></R>" },
        { "a raw bracket in a value", "<R><Scale id='68' name='a/>'><I>0</I></Scale></R>" },
        { "a tag inside a tag", "<R><Scale id='68' nale id<?x?>='1'><I>0</I></Scale></R>" },
        { "nesting past the format's depth", "<R><Scale><I><a><b><c><d><e><f>0</f></e></d></c></b></a></I></Scale></R>" },
    };
    for (const auto& [what, text] : refused)
        EXPECT_FALSE (parseUserScales (text).has_value()) << what;

    // The ids 100 to 1199 are all valid and different, so the only reason to drop a scale is the
    // limit. The test needs more scales than kvMaxUserScales; raising the limit to 1100 or beyond
    // means raising this count too.
    juce::String many ("<R>");
    for (int i = 0; i < 1100; ++i)
        many << "<Scale id='" << (100 + i) << "' name='S'><I>0</I></Scale>";
    many << "</R>";
    const auto capped = parseUserScales (many);
    ASSERT_TRUE (capped.has_value());
    EXPECT_EQ (capped->size(), kvMaxUserScales);
    // The last id shows that the first scales in the file are kept and the rest cut off.
    EXPECT_EQ (capped->back().id, 100 + kvMaxUserScales - 1);
}

TEST_F (UserScalesFixture, UnreadableFilesLeaveTheListAsItIs)
{
    ASSERT_EQ (manager.addUserScale ("Kept", degreesOf ({ 0, 5 })), 68);
    const auto before = userScales();
    const auto file = manager.scalesFile;

    // Loads whatever now stands at the path, checks the list and the time taken, then removes the
    // item so that the next case can put its own there.
    const auto expectUnchanged = [&] (const char* what) {
        const auto start = std::chrono::steady_clock::now();
        manager.loadScales();
        EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (2)) << what;
        EXPECT_EQ (userScales(), before) << what;
        file.deleteRecursively();
    };

    file.replaceWithText ("<BrimsonwerkLurvex_Scales><Scale id='68'");
    expectUnchanged ("a damaged file");

    file.replaceWithText ("<!DOCTYPE R [<!ENTITY a \"x\">]><R><Scale id='80' name='&a;'><I>0</I></Scale></R>");
    expectUnchanged ("a declaration");

    {
        // The block closes the stream, so the file is complete before it is loaded. writeString
        // adds a zero byte after the text, so the file is four bytes longer than the limit.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        out.writeString ("<R>");
        juce::MemoryBlock filler (kvMaxScalesFileBytes, true);
        out.write (filler.getData(), filler.getSize());
    }
    expectUnchanged ("a file past the size bound");

    // Opening a FIFO for reading normally waits for a writer, and there is none here, so the load
    // has to see what kind of file it is before it waits on it.
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    expectUnchanged ("a FIFO");

    // A read from this device never reaches an end, and its reported size gives no hint of that,
    // so a check of the size alone would not stop the load.
    ASSERT_EQ (::symlink ("/dev/zero", file.getFullPathName().toRawUTF8()), 0);
    expectUnchanged ("a link to an endless device");

    ASSERT_TRUE (file.createDirectory());
    expectUnchanged ("a folder");

    // The call before has removed the folder, so the path is empty now; a missing file must not
    // clear the list either.
    expectUnchanged ("no file");
}

TEST_F (UserScalesFixture, NextFreeIdFollowsTheHighest)
{
    EXPECT_EQ (nextFreeUserScaleId ({}), 68);
    // The highest id counts, not the last in the list: 100 gives 101, where the last entry's 70
    // would give 71.
    EXPECT_EQ (nextFreeUserScaleId ({ { "b", degreesOf ({ 0 }), 100 }, { "a", degreesOf ({ 0 }), 70 } }), 101)
        << "a hand-sorted file: the last id plus one would repeat an id";

    std::vector<ScaleDefinition> full;
    // The counter is wider than an id on purpose: a 16-bit one would wrap from 65535 to 0 and the
    // loop would never end.
    for (std::uint32_t id = 68; id <= 0xffff; ++id)
        full.emplace_back ("s", degreesOf ({ 0 }), (std::uint16_t) id);
    // With all the ids from 68 to 65535 in use, 0 says that none is left; it is never a valid user
    // scale id.
    EXPECT_EQ (nextFreeUserScaleId (full), 0);
    full.erase (full.begin() + 5);
    // Index 5 held id 73. As 65535 is still taken, the search falls back to the lowest gap and
    // finds it.
    EXPECT_EQ (nextFreeUserScaleId (full), 73);
}
