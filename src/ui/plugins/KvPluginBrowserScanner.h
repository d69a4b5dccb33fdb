#pragma once

#include "ui/plugins/KvPluginBrowserPanel.h"

// The browser's scan settings file ".brwklurv.plugin-scan.settings" in the application data folder,
// where the folders of the last folder scan are kept. One for the process, deleted at shut-down.
juce::PropertiesFile* getPluginScanSettings();

// One scan started from the browser, with its dialogs. The panel owns it while it runs.
class KvPluginBrowserPanel::Scanner
{
public:
    virtual ~Scanner() = default;

    // Folders whose scan would wade through many files that are no plug-ins (a root, the home
    // folder or a folder holding one of the user's special folders) are asked about first.
    static bool isStupidPath (const juce::File& folder);
};
