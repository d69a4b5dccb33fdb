// What a folder scan from the plug-in browser remembers and asks: the folders kept in the scan
// settings file, and the folders that are asked about before they are scanned.
#include "engine/KvAppFolders.h"
#include "support/TestSupport.h"
#include "ui/plugins/KvPluginBrowserScanner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

TEST (PluginScanSettings, SearchPathRoundTrip)
{
    auto* settings = getPluginScanSettings();
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings, getPluginScanSettings()) << "one for the process";
    const auto file = getApplicationFolders().appDataFolder.getChildFile (".brwklurv.plugin-scan.settings");

    juce::VST3PluginFormat format;
    const auto defaults = format.getDefaultLocationsToSearch().toString();
    settings->removeValue ("lastPluginScanPath_VST3");
    EXPECT_EQ (KvPluginBrowserPanel::getLastSearchPath (*settings, format).toString(), defaults);

    const juce::FileSearchPath chosen ("/opt/one;/opt/two");
    KvPluginBrowserPanel::setLastSearchPath (*settings, format, chosen);
    EXPECT_EQ (settings->getValue ("lastPluginScanPath_VST3"), "/opt/one;/opt/two");
    EXPECT_EQ (KvPluginBrowserPanel::getLastSearchPath (*settings, format).toString(), chosen.toString());

    // Written as the framework's properties XML, and read back from it.
    ASSERT_TRUE (settings->saveIfNeeded());
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
    EXPECT_EQ (xml->getChildByAttribute ("name", "lastPluginScanPath_VST3")->getStringAttribute ("val"), "/opt/one;/opt/two");
    EXPECT_EQ (openPluginScanSettings (file)->getValue ("lastPluginScanPath_VST3"), "/opt/one;/opt/two");

    // No folder removes the key; a value of spaces is removed when read; both give the defaults.
    KvPluginBrowserPanel::setLastSearchPath (*settings, format, {});
    EXPECT_FALSE (settings->containsKey ("lastPluginScanPath_VST3"));
    settings->setValue ("lastPluginScanPath_VST3", "   ");
    EXPECT_EQ (KvPluginBrowserPanel::getLastSearchPath (*settings, format).toString(), defaults);
    EXPECT_FALSE (settings->containsKey ("lastPluginScanPath_VST3"));
}

// The file as the framework's own properties class writes it (a value that is XML becomes a child
// element) reads back the same; a FIFO or a link to a device in its place reads at once as empty
// settings, and the next change replaces it with a real file.
TEST (PluginScanSettings, ReadsTheFrameworkFormatAndNothingElse)
{
    const auto folder = lurvex::test::testHome().getChildFile ("scan-settings");
    folder.createDirectory();

    const auto written = folder.getChildFile ("framework.settings");
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile framework (written, options);
        framework.setValue ("lastPluginScanPath_VST3", "/opt/a;/opt/b");
        framework.setValue ("asXml", "<list><entry x=\"1\"/></list>");
        ASSERT_TRUE (framework.save());
    }
    {
        const auto settings = openPluginScanSettings (written);
        EXPECT_EQ (settings->getValue ("lastPluginScanPath_VST3"), "/opt/a;/opt/b");
        EXPECT_EQ (settings->getValue ("asXml"), "<list><entry x=\"1\"/></list>");
        settings->setValue ("other", "x");
    }
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile framework (written, options);
        EXPECT_EQ (framework.getValue ("asXml"), "<list><entry x=\"1\"/></list>");
        EXPECT_EQ (framework.getValue ("other"), "x");
    }

    const auto fifo = folder.getChildFile ("fifo.settings");
    const auto zero = folder.getChildFile ("zero.settings");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (::symlink ("/dev/zero", zero.getFullPathName().toRawUTF8()), 0);
    for (const auto& odd : { fifo, zero })
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto settings = openPluginScanSettings (odd);
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 5000.0) << odd.getFileName();
        EXPECT_TRUE (settings->getAllProperties().getAllKeys().isEmpty()) << odd.getFileName();
        settings->setValue ("lastPluginScanPath_VST3", "/opt/c");
        EXPECT_FALSE (odd.isSymbolicLink()) << odd.getFileName();
        EXPECT_EQ (openPluginScanSettings (odd)->getValue ("lastPluginScanPath_VST3"), "/opt/c") << odd.getFileName();
    }
    folder.deleteRecursively();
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
                                             { juce::File ("/usr"), true },           // the global applications folder
                                             { juce::File ("/usr/lib/vst3"), false }, // below it
                                             { home, true },
                                             { home.getParentDirectory(), true }, // holds the home folder
                                             { home.getChildFile (".vst3"), false },
                                             { juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), true },
                                             { juce::File::getSpecialLocation (juce::File::tempDirectory), true },
                                             { juce::File ("/opt/vst3"), false } })
        EXPECT_EQ (KvPluginBrowserPanel::Scanner::isStupidPath (c.folder), c.stupid) << c.folder.getFullPathName();
}
