// Factory content: the install table and its installation into the Factory folder.

#include "library/KvFactoryPresets.h"
#include "files/KvUserFileWriter.h"
#include "library/KvPresetManager.h"

namespace kvfactory
{
juce::String styleFileName (int family, int n)
{
    return "Lurvex " + juce::String (families[(std::size_t) family]) + " " + juce::String (n).paddedLeft ('0', 2)
        + ".kvp";
}

const std::vector<Entry>& installTable()
{
    static const std::vector<Entry> table = [] {
        std::vector<Entry> entries;
        entries.reserve ((std::size_t) numPresets);

        auto add = [&entries] (const juce::String& fileName) {
            entries.push_back ({ fileName.replaceCharacters (" .", "__"), fileName });
        };

        for (int f = 0; f < (int) families.size(); ++f)
            for (int n = 1; n <= presetsPerFamily; ++n)
                add (styleFileName (f, n));

        add ("Zero State.kvp");
        return entries;
    }();
    return table;
}
} // namespace kvfactory

void KvPresetManager::installFactoryPresets (const juce::File& folder)
{
    for (const auto& entry : kvfactory::installTable())
    {
        int size = 0;
        const char* data = kvfactory::findResource (entry.resourceName.toRawUTF8(), size);
        if (data == nullptr || size < 1)
            continue;

        // A file of the shipped size is taken as the shipped file: checking the size alone keeps a
        // normal start from reading 300 files.
        const auto target = folder.getChildFile (entry.fileName);
        if (target.existsAsFile() && target.getSize() == (juce::int64) size)
            continue;

        // Failures are not reported: the folder is listed as it is afterwards.
        // The content is the program's own and comes back at the next start, so no disk flush.
        replaceFileWithBytes (target, data, (std::size_t) size, false);
    }
}
