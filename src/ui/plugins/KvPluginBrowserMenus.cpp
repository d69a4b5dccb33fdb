// The browser's maintenance side: its menus and its scans. For now the menus are empty and a scan
// from the browser does nothing; files dropped on the browser are scanned at once.
#include "ui/plugins/KvPluginBrowserScanner.h"

juce::PropertiesFile* getPluginScanSettings()
{
    return nullptr;
}

juce::PopupMenu KvPluginBrowserPanel::createOptionsMenu()
{
    return {};
}

juce::PopupMenu KvPluginBrowserPanel::createMenuForRow (int)
{
    return {};
}

void KvPluginBrowserPanel::scanFor (juce::AudioPluginFormat&, const juce::StringArray&)
{
}

void KvPluginBrowserPanel::scanFinished()
{
    currentScanner.reset();
}

void KvPluginBrowserPanel::filesDropped (const juce::StringArray& files, int, int)
{
    juce::OwnedArray<juce::PluginDescription> found;
    knownList.scanAndAddDragAndDroppedFiles (formatManager, files, found);
}
