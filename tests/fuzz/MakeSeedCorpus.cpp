// Writes the fuzz seed corpus: make_ksl_corpus <tests/fuzz/corpus>
// Each target gets the same small valid streams in its own folder.
#include "fuzz/KslSeedStreams.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: make_ksl_corpus <corpus folder>\n";
        return 2;
    }

    const juce::File root (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    for (const auto* target : { "reader", "element_map" })
    {
        const auto folder = root.getChildFile (target);
        folder.createDirectory();
        for (const auto& [name, bytes] : lurvex::fuzz::kslSeedStreams())
        {
            const auto file = folder.getChildFile (juce::String (name) + ".kvst");
            if (! file.replaceWithData (bytes.getData(), bytes.getSize()))
            {
                std::cerr << "cannot write " << file.getFullPathName() << "\n";
                return 1;
            }
        }
    }
    return 0;
}
