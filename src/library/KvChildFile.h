#pragma once

#include <juce_core/juce_core.h>

// The file of this name directly in this folder. Names come from library files, pack archives
// and drag texts: `File::getChildFile` reads a leading '~' as the home folder (and "a/b" as a
// path), so a name is joined to the folder as text instead; callers still check the name itself.
inline juce::File kvChildFile (const juce::File& folder, const juce::String& fileName)
{
    return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + fileName);
}
