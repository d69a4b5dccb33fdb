#pragma once

#include <juce_core/juce_core.h>

// The folders in which the program keeps its files. They are only named here, never created.
struct ApplicationFolders
{
    juce::File appDataFolder;        // <user application data>/Brimsonwerk/Lurvex 4
    juce::File documentsFolder;      // <user documents>/Brimsonwerk/Lurvex 4
    juce::File factorySamplesFolder; // documentsFolder/Factory Samples
    juce::File exportedLoopsFolder;  // documentsFolder/Exported Loops
    juce::File presetsFolder;        // appDataFolder/Presets
};

// The process-wide folders, built on the first call (thread-safe) from the user's
// application-data and documents folders.
const ApplicationFolders& getApplicationFolders();

// Builds the folders below the two given bases. A base that could not be obtained (an empty
// path) leaves every folder below it empty rather than pointing into the filesystem root.
ApplicationFolders makeApplicationFolders (const juce::File& appDataBase, const juce::File& documentsBase);
