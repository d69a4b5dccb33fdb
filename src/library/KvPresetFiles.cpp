// Preset files: save, load, audition bookkeeping, information entries and the tag rewrite.

#include "engine/KvPlayhead.h"
#include "files/KvUserFileWriter.h"
#include "library/KvLegacyPresets.h"
#include "library/KvPresetBytes.h"
#include "library/KvPresetManager.h"
#include "model/manager/KvManager.h"
#include "serialization/Ksl.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <stdexcept>

namespace
{
constexpr std::uint32_t genreTagsId = 0x0630d5c9u;
constexpr std::uint32_t riffIsEmptyId = 0x89dfe979u;
constexpr std::uint32_t presetComplexityId = 0xa8a10b6eu;
// The ids are written as numbers; these checks stop the build if one no longer matches the hash of
// its name.
static_assert (ksl::elementId ("genreTags") == genreTagsId);
static_assert (ksl::elementId ("riffIsEmpty") == riffIsEmptyId);
static_assert (ksl::elementId ("presetComplexity") == presetComplexityId);

// A riff counts as empty for the browser when nothing starts in its first 32 steps.
constexpr std::uint16_t emptyRiffLimit = kvPatternEnd;

bool sameKey (const juce::String& a, const juce::String& b)
{
    return a.compareNatural (b, false) == 0;
}

} // namespace

//==================================================================================================
bool KvPresetManager::savePreset (const juce::String& key, const std::uint8_t* tags)
{
    // tags must point to at least three bytes: that many are read from it without a further check.
    if (key.isEmpty() || tags == nullptr)
        return false;

    // The first character of a key tells factory from user presets; the rest is the name, which is
    // also what the name check looks at.
    const bool factory = key.startsWithChar ('F');
    const auto name = key.substring (1);

    if (getPresetNameProblem (name).isNotEmpty())
        return false;

    // Every factory file but Zero State is put back as shipped at the next start, so a save
    // there would silently be lost; and a user preset may not share a factory preset's name.
    if (factory ? ! sameKey (key, zeroStateKey) : factoryPresets.count ("F" + name) > 0)
        return false;

    auto& keys = factory ? factoryPresets : userPresets;
    // A name that differs only in letter case from a saved one is that preset: keep its file.
    const auto storedKey = spellingIn (keys, key);

    // The whole preset is built in memory first, so the file is touched only once the stream is
    // complete.
    juce::MemoryOutputStream stream;
    {
        ksl::Writer root (stream);
        root.writeBytes (genreTagsId, ksl::ByteView (tags, 3));

        std::array<std::uint8_t, KvManager::numRiffs> riffIsEmpty {};
        for (int i = 0; i < KvManager::numRiffs; ++i)
        {
            // A riff starts out as empty and loses the mark with the first note that starts early
            // enough. A missing riff keeps it, and so does one whose notes all start at or after
            // the limit.
            riffIsEmpty[(size_t) i] = 1;
            if (auto* riff = manager.sequencers[(size_t) i].get())
            {
                // Held only while this riff's notes are looked at, and released before saveState
                // runs.
                const juce::ScopedLock sl (riff->lock);
                if (std::any_of (riff->notes.begin(), riff->notes.end(),
                                 [] (const KvNote& n) { return n.start < emptyRiffLimit; }))
                    riffIsEmpty[(size_t) i] = 0;
            }
        }
        root.writeBytes (riffIsEmptyId, riffIsEmpty);
        root.writeUInt8 (presetComplexityId, computePresetComplexity());
        manager.saveState (root, true);
        root.closeElement();
    }

    // Key, tags and preset set change only after this succeeds, so a failed save leaves them as
    // they were.
    if (! replaceFileWithBytes (getPresetFilePath (storedKey), stream.getData(), stream.getDataSize()))
        return false;

    currentPresetKey = storedKey;
    std::copy (tags, tags + 3, currentPresetTags);
    keys.insert (storedKey);

    listeners.call (&Listener::currentPresetChanged, currentPresetKey);

    if (previewPresetKey.isNotEmpty())
    {
        previewPresetKey.clear();
        listeners.call (&Listener::previewPresetChanged, juce::String());
    }

    return true;
}

// Scores each riff that has notes from 0 to 1, averages the scores and scales the average to 0 to
// 3. Example: 32 steps, 8 notes, 2 pitches in one octave and 4 of 8 blocks active give density
// 0.5, variety 0.5, spread 0 and blocks 0.5. That is 2.5 / 6, about 0.42, times 3 is 1.25, so the
// result is 1.
std::uint8_t KvPresetManager::computePresetComplexity() const
{
    const auto blockCount = (int) manager.gategridBlocksCount.load();
    float sum = 0.0f;
    int counted = 0;

    for (const auto& riffPtr : manager.sequencers)
    {
        if (riffPtr == nullptr)
            continue;

        auto& riff = *riffPtr;
        const juce::ScopedLock sl (riff.lock);

        // Riffs without notes do not pull the average down. The skip also guarantees at least one
        // octave bit, without which the unsigned count minus 1 below would wrap round.
        if (riff.notes.empty())
            continue;

        std::bitset<128> pitches, octaves;
        for (const auto& n : riff.notes)
        {
            pitches.set (n.pitch & 0x7f);
            octaves.set ((n.pitch / 12) & 0x7f);
        }

        int activeBlocks = 0;
        for (int b = 0; b < std::min (blockCount, 16); ++b)
            activeBlocks += riff.blockActive[b] ? 1 : 0;

        // Half the step count is the note count that gives full density. The lower limit of 1
        // keeps a riff with no steps from dividing by zero.
        const float half = std::max ((float) riff.stepCount * 0.5f, 1.0f);
        const float density = std::min (half, (float) riff.notes.size()) / half;
        // Four different pitches already give the full value; the spread below is full at three
        // octaves.
        const float variety = (float) std::min<std::size_t> (pitches.count(), 4) * 0.25f;
        const float spread = (float) std::min<std::size_t> (octaves.count() - 1, 2) * 0.5f;
        const float blocks = blockCount > 0 ? (float) activeBlocks / (float) blockCount : 0.0f;

        sum += (2.0f * variety + 2.0f * density + spread + blocks) / 6.0f;
        ++counted;
    }

    if (counted == 0)
        return 0;

    // nearbyint rounds halves to the even integer in the default rounding mode.
    const auto rounded = std::nearbyint (sum / (float) counted * 3.0f);
    // An average of 0.5 gives 1.5, which becomes 2.
    return (std::uint8_t) juce::jlimit (0, 3, (int) rounded);
}

// A preview applies the preset's state too, but leaves the current key and tags alone and returns
// before the listeners, the information and the riff texts are updated.
void KvPresetManager::loadPreset (const juce::String& key, bool preview)
{
    try
    {
        // A preset an older version wrote as XML is converted in place first.
        upgradeLegacyPresetFile (getPresetFilePath (key));
        const auto bytes = readWholePresetFile (getPresetFilePath (key));

        // The index is limited to the last riff, so a larger selectedRiff cannot reach past the
        // array.
        auto& selected = *manager.sequencers[(size_t) juce::jmin ((int) manager.selectedRiff.load(), KvManager::numRiffs - 1)];
        std::uint8_t root = 0;
        std::uint16_t scaleType = 0;
        {
            // Noted before loadState replaces the riffs' scales; with the key and scale lock on,
            // these are the values put back.
            const juce::ScopedLock sl (selected.lock);
            root = selected.scale.getRoot();
            scaleType = selected.scale.getScaleType();
        }

        juce::MemoryInputStream in (bytes, false);
        const ksl::Reader reader (in);
        // Everything that can still refuse the file is read before the state is applied: a load
        // that fails leaves the working state as it was.
        std::uint8_t tags[3];
        std::copy (std::begin (currentPresetTags), std::end (currentPresetTags), tags);
        if (! preview)
            reader.readBytes (genreTagsId, tags);

        manager.loadState (reader, true);

        if (manager.keyScaleLock.load())
        {
            // All riffs take the key and scale the selected riff had before the load. Both are set
            // before fitToScale, so that the notes are fitted to the kept scale, not to the loaded
            // one.
            for (auto& riff : manager.sequencers)
            {
                riff->setScaleRoot (root);
                riff->setScaleType (scaleType);
                riff->fitToScale();
                riff->focusPitchRange (false);
            }
        }

        if (preview)
        {
            previewPresetKey = key;
            return;
        }

        currentPresetKey = key;
        std::copy (std::begin (tags), std::end (tags), currentPresetTags);
        previewPresetKey.clear();
        manager.playhead.setKeyboardTriggeredRiff (-1);
    }
    catch (const std::exception&)
    {
        // The popup shows the name without the key's first character. Returning here skips the
        // listener calls and the riff texts.
        manager.addPopupMessage (KvPopupType::presetLoadFailed, key.substring (1), nullptr);
        return;
    }

    listeners.call (&Listener::currentPresetChanged, currentPresetKey);
    listeners.call (&Listener::previewPresetChanged, juce::String());

    // Must come before the loop, which takes riffIsEmpty from the presetInfo filled here.
    readPresetInfo (key);

    const bool zeroState = sameKey (key, zeroStateKey);
    for (std::uint8_t i = 0; i < KvManager::numRiffs; ++i)
    {
        // For riff index 0 and key "UBass" the text is "Riff 1: Bass". Empty riffs, and all riffs
        // of Zero State, get an empty text.
        const auto text = zeroState || presetInfo.riffIsEmpty[i] != 0
            ? juce::String()
            : "Riff " + juce::String (i + 1) + ": " + key.substring (1);
        setRiffPreset (i, text);
    }

    if (zeroState)
    {
        manager.setSelectedRiffsMask (0);
        manager.randomizeGategridBlocksForSelected();
    }
}

// Goes through the information cache, so an unchanged file is not read again. newlyDamaged is not
// consulted: unlike a scan, this reports an unreadable preset at every call.
void KvPresetManager::readPresetInfo (const juce::String& key)
{
    KvPresetInfo info;
    bool newlyDamaged = false;

    if (! cachedPresetInfo (key, info, newlyDamaged))
    {
        manager.addPopupMessage (KvPopupType::presetLoadFailed, key.substring (1), nullptr);
        return;
    }

    // Reached only with a full result, as info is a local copy until here; after a failure the
    // previous preset's information stays.
    infoPresetKey = key;
    presetInfo = info;
    listeners.call (&Listener::presetInfoChanged, infoPresetKey);
}

// Reads the file itself at each call, not the cache. A missing or damaged preset answers false.
bool KvPresetManager::presetHasTag (const juce::String& key, std::uint8_t tag) const
{
    try
    {
        const auto bytes = readWholePresetFile (getPresetFilePath (key));
        juce::MemoryInputStream in (bytes, false);
        const ksl::Reader reader (in);

        std::array<std::uint8_t, 3> tags {};
        reader.readBytes (genreTagsId, tags);
        return std::find (tags.begin(), tags.end(), tag) != tags.end();
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool KvPresetManager::setPresetTags (const juce::String& key, const std::uint8_t* tags)
{
    if (tags == nullptr)
        return false;

    const std::array<std::uint8_t, 3> newTags { tags[0], tags[1], tags[2] };

    try
    {
        // A preset cut short is not made whole by the rewrite: it stays as it is, refused.
        const auto file = getPresetFilePath (key);
        const auto bytes = readWholePresetFile (file);

        juce::MemoryInputStream in (bytes, false);
        juce::MemoryOutputStream out;
        // The new stream is put together in memory from the old one with only the tags replaced,
        // and the file is replaced once it is complete. An exception on the way leaves the file
        // untouched.
        ksl::ElementMap map (in, out);
        map.replaceBytes (genreTagsId, newTags);
        map.computeSize();
        out.write (ksl::streamMagic.data(), ksl::streamMagic.size());
        map.writeTo();

        if (! replaceFileWithBytes (file, out.getData(), out.getDataSize()))
            return false;
    }
    catch (const std::exception&)
    {
        return false;
    }

    // The copies in memory follow only after the file was written, so they do not run ahead of it.
    if (sameKey (infoPresetKey, key))
    {
        presetInfo.genreTags = newTags;
        listeners.call (&Listener::presetInfoChanged, infoPresetKey);
    }

    if (sameKey (currentPresetKey, key))
        std::copy (newTags.begin(), newTags.end(), currentPresetTags);

    // Rebuilds the genre filter from the files: a genre used for the first time appears, and one
    // no readable preset carries any more drops out.
    scanUserPresets();
    return true;
}
