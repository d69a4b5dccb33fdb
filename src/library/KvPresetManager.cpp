/*
 * Sets up the preset library at start, maps preset keys to files and holds the small setters for
 * filter, riff and browser state. Construction prepares the folders, removes leftovers, installs
 * and lists the factory presets, saves the Zero State and loads the library last. A key becomes a
 * path only after its name passes the name check. The setters store the new value before they call
 * the listeners, so a listener reading the manager sees the new state.
 */
#include "library/KvPresetManager.h"
#include "library/KvChildFile.h"

#include "engine/KvAppFolders.h"
#include "files/KvUserFileWriter.h"
#include "model/manager/KvManager.h"

#include <cstring>

namespace
{
juce::File presetsChild (const char* name)
{
    return getApplicationFolders().presetsFolder.getChildFile (name);
}

// "F"/"U" + the file name without ".kvp" of every preset file directly inside the folder.
void listPresetFiles (const juce::File& folder, const juce::String& category, KvPresetKeySet& keys)
{
    // The set ignores letter case, so files whose names differ only in case give one key.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*.kvp", juce::File::findFiles))
        keys.insert (category + entry.getFile().getFileNameWithoutExtension());
}
bool endsWith (const juce::String& name, const char* extension)
{
    // The strict comparison demands a stem: ".kvp" alone has length 4, not more than 4, and does
    // not match.
    return name.endsWithIgnoreCase (extension) && name.length() > (int) std::strlen (extension);
}

// A write killed before its rename leaves its sibling for good: at start they are removed, in the
// program's own folders and only beside names the program itself writes there.
void removeInterruptedWritesOfOwnFiles (const KvPresetManager& presets)
{
    auto isPreset = [] (const juce::String& name) { return endsWith (name, ".kvp"); };
    removeInterruptedWrites (presets.factoryFolder, isPreset);
    removeInterruptedWrites (presets.userFolder, isPreset);
    removeInterruptedWrites (presets.imageCacheFolder, [] (const juce::String& name) { return endsWith (name, ".png"); });

    const auto library = presets.libraryFile.getFileName();
    removeInterruptedWrites (presets.libraryFile.getParentDirectory(), [library] (const juce::String& name) { return name == library; });

    removeInterruptedWrites (getApplicationFolders().appDataFolder, [] (const juce::String& name) {
        return name == "settings.kvx" || name == "scales.xml" || name == ".brwklurv.pgl";
    });
}
} // namespace

KvPresetManager::KvPresetManager (KvManager& managerToUse)
    : manager (managerToUse),
      factoryFolder (presetsChild ("Factory")),
      userFolder (presetsChild ("User")),
      imageCacheFolder (presetsChild ("ImageCache")),
      libraryFile (presetsChild ("library.kvx"))
{
    for (const auto* folder : { &factoryFolder, &userFolder, &imageCacheFolder })
    {
        if (! folder->createDirectory().wasOk())
        {
            manager.addPopupMessage (KvPopupType::presetSystemCreationFailed, {}, nullptr);
            // One popup is enough for the first folder that fails; construction goes on
            // regardless.
            break;
        }
    }

    removeInterruptedWritesOfOwnFiles (*this);
    installFactoryPresets (factoryFolder);
    // Listed after the installation, so that presets just written to the folder are included.
    listPresetFiles (factoryFolder, "F", factoryPresets);

    // The riffs are still as built, before their first roll: that is the Zero State.
    const std::uint8_t noTags[3] = { 0, 0, 0 };
    if (! savePreset (zeroStateKey, noTags))
        manager.addPopupMessage (KvPopupType::presetSystemCreationFailed, {}, nullptr);

    loadLibrary();
}

// LibraryState is destroyed through LibraryStateDeleter, so its definition is not needed here.
KvPresetManager::~KvPresetManager() = default;

juce::File KvPresetManager::getPresetFilePath (const juce::String& key) const
{
    // Keys also arrive from library files, pack archives and drag texts: a name that is not a
    // plain file name names no file, and none outside its folder.
    const auto& folder = key.startsWithChar ('F') ? factoryFolder : userFolder;
    // "FBass" becomes Bass.kvp in the factory folder; a first letter other than F selects the user
    // folder. An empty key leaves an empty name, which is refused below.
    const auto name = key.substring (1);
    if (getPresetNameProblem (name).isNotEmpty())
        return {};
    const auto file = kvChildFile (folder, name + ".kvp");
    // Second barrier after the name check: a path that still resolves outside the folder becomes
    // an empty File.
    return file.isAChildOf (folder) ? file : juce::File();
}

juce::String KvPresetManager::getPresetNameProblem (const juce::String& name)
{
    if (name.isEmpty())
        return "Please enter a name for the preset.";
    if (name.length() > maxPresetNameLength)
        return "A preset name can have at most " + juce::String (maxPresetNameLength) + " characters.";
    if (name.startsWithChar ('.'))
        return "A preset name cannot start with a dot.";
    if (name.containsAnyOf ("/\\"))
        return "A preset name cannot contain / or \\.";
    if (name.contains (".."))
        return "A preset name cannot contain \"..\".";

    // The pointer steps through whole characters, not bytes, so the range 0x80 to 0x9f catches
    // control characters without refusing accented letters.
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0))
            return "A preset name cannot contain control characters.";
    }

    return {};
}

void KvPresetManager::setGenreFilterActive (bool active)
{
    // Listeners hear only real changes.
    if (active == genreFilterActive)
        return;

    genreFilterActive = active;
    listeners.call (&Listener::genreFilterActiveChanged, active);
}

void KvPresetManager::setRiffPreset (std::uint8_t riff, const juce::String& text)
{
    // The caller must pass a riff below kvNumRiffs; the assertion checks this in debug builds
    // only.
    jassert (riff < riffPresetTexts.size());
    riffPresetTexts[riff] = text;
    listeners.call (&Listener::riffPresetChanged, riff, riffPresetTexts[riff]);
}

void KvPresetManager::setBrowserView (std::uint8_t view, std::int16_t packIndex)
{
    // Smart is not kept as a view and falls back to All.
    browserView = view == (std::uint8_t) KvBrowserView::Smart ? KvBrowserView::All : (KvBrowserView) view;
    // With three packs, index 2 is kept and 3 becomes -1, meaning no pack. The sign is tested
    // first because a negative index would turn huge in the unsigned comparison.
    browserPackIndex = packIndex >= 0 && (std::size_t) packIndex < packs.size() ? packIndex : (std::int16_t) -1;
    listeners.call (&Listener::browserViewChanged);
}

void KvPresetManager::addListener (Listener* listener) { listeners.add (listener); }
void KvPresetManager::removeListener (Listener* listener) { listeners.remove (listener); }

juce::String KvPresetManager::spellingIn (const KvPresetKeySet& set, const juce::String& key)
{
    // The lookup uses the set's own order, so "Ubass" finds a stored "UBass" and that spelling is
    // returned.
    const auto it = set.find (key);
    return it != set.end() ? *it : key;
}
