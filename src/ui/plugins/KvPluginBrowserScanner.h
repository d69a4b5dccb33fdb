#pragma once

#include "ui/plugins/KvPluginBrowserPanel.h"

// The browser's scan settings file (where the chosen scan folders are kept); null while scanning
// from the browser keeps none.
juce::PropertiesFile* getPluginScanSettings();

// One scan started from the browser, with its dialogs. The panel owns it while it runs.
class KvPluginBrowserPanel::Scanner
{
public:
    virtual ~Scanner() = default;
};
