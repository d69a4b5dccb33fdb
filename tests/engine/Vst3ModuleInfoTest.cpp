// Telling VST3 instruments from effects by their module information file, and the per-path
// answers kept for the whole run.
#include "engine/KvVst3ModuleInfo.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
juce::String moduleInfoWithClasses (const juce::String& classes)
{
    return "{ \"Name\": \"X\", \"Classes\": [" + classes + "] }";
}

juce::String classWith (const juce::String& subCategories)
{
    return "{ \"CID\": \"00\", \"Category\": \"Audio Module Class\", \"Sub Categories\": [" + subCategories + "] }";
}

// A bundle folder below the test home with the given module information text (none when null).
juce::File makeBundle (const juce::String& name, const juce::String* moduleInfo)
{
    static int counter = 0;
    const auto bundle = lurvex::test::testHome().getChildFile ("vst3-" + juce::String (++counter)).getChildFile (name);
    bundle.getChildFile ("Contents").createDirectory();
    if (moduleInfo != nullptr)
        bundle.getChildFile ("Contents/moduleinfo.json").replaceWithText (*moduleInfo);
    return bundle;
}
} // namespace

TEST (Vst3ModuleInfo, SubCategoriesDecide)
{
    struct Case
    {
        const char* text;
        bool instrument;
    };

    const Case cases[] = {
        { "\"Instrument\", \"Synth\"", true },
        { "\"Instrument|Synth\"", true },
        { "\"FX|Instrument\"", true },
        { "\"instrument\"", true },
        { "\"SYNTH\"", true },
        { "\"Sampler\"", false },
        { "\"Fx\", \"Delay\"", false },
        { "", false },
        { "42, true, null", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (moduleInfoDeclaresInstrument (moduleInfoWithClasses (classWith (c.text))), c.instrument) << c.text;

    // Every class counts, not only the first; classes that are no objects are passed over.
    EXPECT_TRUE (moduleInfoDeclaresInstrument (moduleInfoWithClasses ("7, " + classWith ("\"Fx\"") + ", " + classWith ("\"Instrument|Sampler\""))));
    // Property names match exactly.
    EXPECT_FALSE (moduleInfoDeclaresInstrument ("{ \"classes\": [" + classWith ("\"Synth\"") + "] }"));
    EXPECT_FALSE (moduleInfoDeclaresInstrument (moduleInfoWithClasses ("{ \"SubCategories\": [\"Synth\"] }")));
    EXPECT_FALSE (moduleInfoDeclaresInstrument (moduleInfoWithClasses ("{ \"Sub Categories\": \"Instrument\" }")));
}

TEST (Vst3ModuleInfo, MalformedTextIsNoInstrument)
{
    for (const juce::String text : { "", "not json", "[ { \"Classes\": [] } ]", "{ \"Classes\": [] }", "{ \"Classes\": {} }",
                                     "{ \"Classes\": [ { \"Sub Categories\": [\"Synth\"] }", "\"Instrument\"" })
        EXPECT_FALSE (moduleInfoDeclaresInstrument (text)) << text;

    // Bytes that are no UTF-8 (a damaged file) are refused, not walked past their end.
    const char invalid[] = "[{\"C2as\x8d\x9a\x8c\xa2\xc5\x82\xa4\xe5]";
    EXPECT_FALSE (moduleInfoDeclaresInstrument (juce::String (juce::CharPointer_UTF8 (invalid), juce::CharPointer_UTF8 (invalid + sizeof (invalid) - 1))));

    // Nesting deeper than any module information file is refused before the recursive parser
    // sees it; brackets inside strings do not count.
    const auto deep = juce::String::repeatedString ("[", 100000);
    EXPECT_FALSE (moduleInfoDeclaresInstrument (deep + "{}" + juce::String::repeatedString ("]", 100000)));
    const auto bracketsInText = "\"" + juce::String::repeatedString ("[", 200) + "\"";
    EXPECT_TRUE (moduleInfoDeclaresInstrument (moduleInfoWithClasses (classWith (bracketsInText + ", \"Synth\""))));
    // The reader takes single-quoted strings too: a double quote inside one must not hide the
    // nesting that follows, and brackets inside one do not count.
    EXPECT_FALSE (moduleInfoDeclaresInstrument ("['\"', " + deep + "]"));
    const auto bracketsInSingleQuotes = "'\"" + juce::String::repeatedString ("[", 200) + "'";
    EXPECT_TRUE (moduleInfoDeclaresInstrument (moduleInfoWithClasses (classWith (bracketsInSingleQuotes + ", \"Synth\""))));

    // A minus sign with nothing after it would have the reader walk past the end of the text.
    for (const juce::String tail : { "-", "- \n\t", "-\r\n" })
        EXPECT_FALSE (moduleInfoDeclaresInstrument (moduleInfoWithClasses (classWith ("\"Synth\"")).dropLastCharacters (1) + ", \"x\": " + tail))
            << tail;
}

TEST (Vst3ModuleInfo, BundlesAreReadOnceAndBounded)
{
    const auto instrumentText = moduleInfoWithClasses (classWith ("\"Instrument\", \"Synth\""));
    const auto instrument = makeBundle ("Piano.VST3", &instrumentText);
    EXPECT_TRUE (hasInstrumentSubCategory (instrument));
    EXPECT_TRUE (isVst3Instrument (instrument.getFullPathName()));

    // The same bundle through a path in other letter case is another path (asked anew, here
    // missing on a case-sensitive file system).
    const auto otherCase = instrument.getParentDirectory().getChildFile ("piano.vst3").getFullPathName();
    EXPECT_FALSE (isVst3Instrument (otherCase));

    // The answer is kept: a later change of the file does not change it.
    instrument.getChildFile ("Contents/moduleinfo.json").replaceWithText ("{}");
    EXPECT_TRUE (isVst3Instrument (instrument.getFullPathName()));
    EXPECT_FALSE (hasInstrumentSubCategory (instrument));

    const juce::String empty;
    const auto arrayText = juce::String ("[") + instrumentText + "]";
    EXPECT_FALSE (isVst3Instrument (makeBundle ("NoInfo.vst3", nullptr).getFullPathName()));
    EXPECT_FALSE (isVst3Instrument (makeBundle ("Empty.vst3", &empty).getFullPathName()));
    EXPECT_FALSE (isVst3Instrument (makeBundle ("Array.vst3", &arrayText).getFullPathName()));
    EXPECT_FALSE (isVst3Instrument (makeBundle ("Plugin.dll", &instrumentText).getFullPathName())) << "not a VST3 path";
    EXPECT_FALSE (isVst3Instrument (lurvex::test::testHome().getChildFile ("Gone.vst3").getFullPathName()));

    // A file beyond the read limit counts as no instrument, even when it starts as one.
    const auto padded = instrumentText + juce::String::repeatedString (" ", (int) kvMaxModuleInfoBytes);
    EXPECT_FALSE (isVst3Instrument (makeBundle ("Huge.vst3", &padded).getFullPathName()));

    // A folder where the file should be.
    const auto folderBundle = makeBundle ("Folder.vst3", nullptr);
    folderBundle.getChildFile ("Contents/moduleinfo.json").createDirectory();
    EXPECT_FALSE (isVst3Instrument (folderBundle.getFullPathName()));
}
