#include "engine/KvAppFolders.h"

namespace
{
const char* const companyFolderName = "Brimsonwerk";
const char* const productFolderName = "Lurvex 4";

juce::File below (const juce::File& base, const char* name)
{
    // juce::File treats "" + "/name" as an absolute path at the root; an unknown base must stay
    // unknown so that nothing is ever written to /Brimsonwerk.
    return base == juce::File() ? juce::File() : base.getChildFile (name);
}
} // namespace

ApplicationFolders makeApplicationFolders (const juce::File& appDataBase, const juce::File& documentsBase)
{
    ApplicationFolders folders;
    folders.appDataFolder = below (below (appDataBase, companyFolderName), productFolderName);
    folders.documentsFolder = below (below (documentsBase, companyFolderName), productFolderName);
    folders.factorySamplesFolder = below (folders.documentsFolder, "Factory Samples");
    folders.exportedLoopsFolder = below (folders.documentsFolder, "Exported Loops");
    folders.presetsFolder = below (folders.appDataFolder, "Presets");
    return folders;
}

const ApplicationFolders& getApplicationFolders()
{
    static const ApplicationFolders folders = makeApplicationFolders (
        juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory),
        juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
    return folders;
}
