// Writes the 301 factory presets into a folder: 50 presets of each of the six style families,
// generated with the program's own genre engine from fixed seeds and written with its own preset
// writer, then "Zero State". Run at build time; the same source always gives the same bytes.
//
//   lurvex_make_factory_presets <output folder>

#include "engine/KvPlayhead.h"
#include "library/KvFactoryPresets.h"
#include "library/KvPresetManager.h"
#include "model/generate/KvGenreGenerator.h"
#include "model/manager/KvManager.h"
#include "serialization/Ksl.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
// What makes one family sound like its style: the genre engine's style for its riffs (a "Hybrid"
// riff draws its style from its own seed), the scales it is written in and its genre tags.
struct Family
{
    std::array<const char*, 2> styles; // riffs alternate between the two
    std::array<std::uint16_t, 5> scaleIds;
    std::array<std::uint8_t, 8> genreTags; // indexes into the genre list; the first is always set
};

// Genre tags by index into the genre list: 2 Ambient, 5 Bass, 6 Bit Music, 8 Blues, 10 Breakbeat,
// 12 Broken Beat, 16 Country, 17 Dance, 18 Dubstep, 19 Disco, 20 Downtempo, 21 Drone,
// 22 Drum & Bass, 24 EDM, 25 Electro, 26 Electronica, 27 Experimental, 30 Funk, 31 Future,
// 32 Garage, 33 Glitch, 35 Grime, 36 Hardcore, 38 House, 39 IDM, 40 Indie, 41 Industrial,
// 45 Lo-Fi, 46 Metal, 47 Minimal, 48 Neuro, 49 New Age, 50 Pop, 51 Progressive, 52 Psytrance,
// 53 Punk, 56 Rock, 59 Soundtrack, 60 Techno, 61 Trance, 62 Trap, 64 Trip Hop, 66 Urban.
// Scales by id: 2 Blues, 3 Major, 4 Minor, 5 Dorian, 6 Mixolydian, 7 Phrygian, 8 Lydian,
// 10 Harmonic Minor, 11 Melodic Minor, 13 Pentatonic Minor, 14 Pentatonic Major, 43 Minor triad.
const std::array<Family, kvfactory::families.size()> familyStyles { {
    { { "Bass Hooks", "Bass Hooks" }, { 4, 7, 13, 5, 10 }, { 5, 18, 22, 24, 35, 62, 48, 32 } },
    { { "Guitar", "Hybrid" }, { 13, 2, 6, 5, 3 }, { 56, 40, 30, 8, 16, 50, 46, 53 } },
    { { "Hook", "Hook" }, { 3, 4, 14, 5, 6 }, { 50, 17, 38, 24, 25, 19, 31, 66 } },
    { { "Hybrid", "Hybrid" }, { 4, 5, 3, 7, 11 }, { 26, 27, 39, 33, 12, 20, 64, 45 } },
    { { "Lead Arps", "Lead Arps" }, { 4, 10, 3, 8, 5 }, { 61, 52, 51, 60, 2, 59, 6, 49 } },
    { { "Pulse", "Pulse" }, { 4, 7, 13, 5, 43 }, { 60, 47, 38, 41, 36, 25, 21, 10 } },
} };

// The seed of preset n of a family: fixed, and different for every preset.
std::uint32_t presetSeed (int family, int n)
{
    std::uint32_t h = 0x811c9dc5u;
    for (const auto v : { (std::uint32_t) family + 1, (std::uint32_t) n, 0x4c565834u })
    {
        h ^= v;
        h *= 0x01000193u;
    }
    return h;
}

// The riffs as the manager builds them, before their first roll: every preset starts from it.
void restoreState (KvManager& manager, const juce::MemoryBlock& state)
{
    juce::MemoryInputStream in (state, false);
    const ksl::Reader reader (in);
    manager.loadState (reader, true);
}

void generateRiffs (KvManager& manager, const Family& family, std::uint32_t seed)
{
    KvGenreEngine engine (seed);
    const auto root = (std::uint8_t) drawInt (engine, 0, 11);
    const auto scaleId = family.scaleIds[(std::size_t) drawInt (engine, 0, (int) family.scaleIds.size() - 1)];
    const int riffCount = drawInt (engine, 2, KvManager::numRiffs);

    for (int i = 0; i < KvManager::numRiffs; ++i)
    {
        auto& riff = *manager.sequencers[(std::size_t) i];
        riff.setScaleRoot (root);
        riff.setScaleType (scaleId);

        const juce::ScopedLock sl (riff.lock);
        if (i >= riffCount)
        {
            riff.clearNotes();
            continue;
        }

        const auto riffSeed = (std::uint32_t) engine();
        riff.random.setSeed ((juce::int64) riffSeed);

        juce::String style (family.styles[(std::size_t) (i % 2)]);
        if (genreFromName (style) == kvGenreHybrid)
        {
            KvGenreEngine hybrid (riffSeed);
            style = canonicalGenreName (pickHybridGenre (hybrid));
        }

        const auto range = pickGenrePitchRange (genreFromName (style), riff.random);
        riff.dice.setPitchRange ({ range.first, range.second });

        auto preset = makeGenerationPreset (riff, style);
        preset.seed = riffSeed;
        generateFromPreset (riff, preset);
    }
}

std::array<std::uint8_t, 3> drawTags (const Family& family, std::uint32_t seed)
{
    KvGenreEngine engine (seed ^ 0x9e3779b9u);
    std::array<std::uint8_t, 3> tags { family.genreTags[0], 0, 0 };
    const int extra = drawInt (engine, 0, 2);
    for (int t = 1; t <= extra; ++t)
    {
        const auto tag = family.genreTags[(std::size_t) drawInt (engine, 1, (int) family.genreTags.size() - 1)];
        if (std::find (tags.begin(), tags.end(), tag) == tags.end())
            tags[(std::size_t) t] = tag;
    }
    return tags;
}

bool copyInto (const juce::File& source, const juce::File& folder, const juce::String& fileName)
{
    const auto target = folder.getChildFile (fileName);
    return source.copyFileTo (target);
}

int run (const juce::File& output)
{
    if (! output.createDirectory().wasOk())
        return 1;

    KvPlayhead playhead;
    KvManager manager (nullptr, playhead);
    auto& presets = *manager.presetManager;

    const auto zeroFile = presets.getPresetFilePath (KvPresetManager::zeroStateKey);
    juce::MemoryBlock zeroState;
    if (! zeroFile.loadFileAsData (zeroState))
        return 1;

    // The preset writer stores everything after the three information entries as the state; the
    // Zero State file itself is the state every style preset starts from.
    for (int f = 0; f < (int) kvfactory::families.size(); ++f)
    {
        for (int n = 1; n <= kvfactory::presetsPerFamily; ++n)
        {
            restoreState (manager, zeroState);
            const auto seed = presetSeed (f, n);
            generateRiffs (manager, familyStyles[(std::size_t) f], seed);

            const auto fileName = kvfactory::styleFileName (f, n);
            const auto key = "U" + fileName.upToLastOccurrenceOf (".kvp", false, false);
            const auto tags = drawTags (familyStyles[(std::size_t) f], seed);
            if (! presets.savePreset (key, tags.data())
                || ! copyInto (presets.getPresetFilePath (key), output, fileName))
            {
                std::fprintf (stderr, "cannot write %s\n", fileName.toRawUTF8());
                return 1;
            }
        }
    }

    return copyInto (zeroFile, output, "Zero State.kvp") ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }

    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    // The manager writes its preset folders below HOME: give it a private one.
    char pattern[] = "/tmp/lurvex-factory-XXXXXX";
    const char* home = ::mkdtemp (pattern);
    if (home == nullptr)
        return 1;
    ::setenv ("HOME", home, 1);
    ::setenv ("XDG_CONFIG_HOME", (std::string (home) + "/.config").c_str(), 1);
    ::setenv ("XDG_DOCUMENTS_DIR", (std::string (home) + "/Documents").c_str(), 1);

    int result = 1;
    {
        juce::MessageManager::getInstance();
        result = run (output);
        juce::DeletedAtShutdown::deleteAll();
        juce::MessageManager::deleteInstance();
    }

    juce::File (home).deleteRecursively();
    return result;
}
