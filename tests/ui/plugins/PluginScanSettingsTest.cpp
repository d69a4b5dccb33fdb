// What a folder scan from the plug-in browser remembers and asks: the folders kept in the scan
// settings file, and the folders that are asked about before they are scanned.
#include "ui/plugins/KvPluginBrowserScanner.h"

#include <gtest/gtest.h>

TEST (PluginScanSettings, SearchPathRoundTrip)
{
    auto* settings = getPluginScanSettings();
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings, getPluginScanSettings()) << "one for the process";
    EXPECT_EQ (settings->getFile().getFileName(), ".brwklurv.plugin-scan.settings");

    juce::VST3PluginFormat format;
    const auto defaults = format.getDefaultLocationsToSearch().toString();
    settings->removeValue ("lastPluginScanPath_VST3");
    EXPECT_EQ (KvPluginBrowserPanel::getLastSearchPath (*settings, format).toString(), defaults);

    const juce::FileSearchPath chosen ("/opt/one;/opt/two");
    KvPluginBrowserPanel::setLastSearchPath (*settings, format, chosen);
    EXPECT_EQ (settings->getValue ("lastPluginScanPath_VST3"), "/opt/one;/opt/two");
    EXPECT_EQ (KvPluginBrowserPanel::getLastSearchPath (*settings, format).toString(), chosen.toString());

    // Written as the framework's properties XML.
    ASSERT_TRUE (settings->saveIfNeeded());
    const auto xml = juce::parseXML (settings->getFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
    EXPECT_EQ (xml->getChildByAttribute ("name", "lastPluginScanPath_VST3")->getStringAttribute ("val"), "/opt/one;/opt/two");

    // No folder removes the key; a value of spaces is removed when read; both give the defaults.
    KvPluginBrowserPanel::setLastSearchPath (*settings, format, {});
    EXPECT_FALSE (settings->containsKey ("lastPluginScanPath_VST3"));
    settings->setValue ("lastPluginScanPath_VST3", "   ");
    EXPECT_EQ (KvPluginBrowserPanel::getLastSearchPath (*settings, format).toString(), defaults);
    EXPECT_FALSE (settings->containsKey ("lastPluginScanPath_VST3"));
}

TEST (PluginScanSettings, UnsuitableFoldersOnLinux)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    struct Case
    {
        juce::File folder;
        bool stupid;
    };
    for (const auto& c : std::vector<Case> { { juce::File ("/"), true },
                                             { juce::File ("/usr"), true },            // the global applications folder
                                             { juce::File ("/usr/lib/vst3"), false },  // below it
                                             { home, true },
                                             { home.getParentDirectory(), true },      // holds the home folder
                                             { home.getChildFile (".vst3"), false },
                                             { juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), true },
                                             { juce::File::getSpecialLocation (juce::File::tempDirectory), true },
                                             { juce::File ("/opt/vst3"), false } })
        EXPECT_EQ (KvPluginBrowserPanel::Scanner::isStupidPath (c.folder), c.stupid) << c.folder.getFullPathName();
}
