#pragma once

#include "model/core/KvDomainConstants.h"
#include "model/core/KvListenerList.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class KvManager;

// Preset keys: "F" (factory) or "U" (user) followed by the preset name. Keys sort naturally (runs
// of digits by value) and letter case is ignored, so "UBass" and "Ubass" are one key.
struct KvPresetKeyLess
{
    bool operator() (const juce::String& a, const juce::String& b) const noexcept
    {
        return a.compareNatural (b, false) < 0;
    }
};

using KvPresetKeySet = std::set<juce::String, KvPresetKeyLess>;

// Whether two keys name one preset under that order.
inline bool kvSamePresetKey (const juce::String& a, const juce::String& b) { return a.compareNatural (b, false) == 0; }

// A pack. Its cover image is held by the user interface: the core carries no image module.
struct KvPackInfo
{
    juce::String name;
    juce::String author;
    juce::String description;
    juce::String imageName;
    KvPresetKeySet presetKeys;
};

// What the browser shows of a preset without loading it.
struct KvPresetInfo
{
    std::array<std::uint8_t, 3> genreTags { 0, 0, 0 };
    std::array<std::uint8_t, kvNumRiffs> riffIsEmpty { 1, 1, 1, 1, 1, 1 };
    std::uint8_t presetComplexity = 0;
};

enum class KvBrowserView : std::uint8_t
{
    All = 0,
    Factory = 1,
    User = 2,
    Favorite = 3,
    Smart = 4,
    Pack = 5
};

// The model of the preset library: which presets exist, the collections, the loaded and the
// auditioned preset, the genre filter and the browser view. Message thread only.
class KvPresetManager
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void currentPresetChanged (const juce::String& /*key*/) {}
        virtual void riffPresetChanged (std::uint8_t /*riff*/, const juce::String& /*text*/) {}
        virtual void previewPresetChanged (const juce::String& /*key*/) {}
        virtual void presetInfoChanged (const juce::String& /*key*/) {}
        virtual void browserViewChanged() {}
        virtual void favoritesChanged() {}
        virtual void smartListChanged() {}
        virtual void packsChanged() {}
        virtual void packImageChanged (std::int16_t /*packIndex*/) {}
        virtual void genreFilterActiveChanged (bool /*active*/) {}
        virtual void availableGenresChanged() {}
        virtual void genreFilterChanged() {}
    };

    static constexpr const char* zeroStateKey = "FZero State";
    // Longer preset files are not read: the busiest preset the program writes is far smaller.
    static constexpr std::size_t maxPresetFileBytes = 8u << 20;
    static constexpr int maxPresetNameLength = 100;

    explicit KvPresetManager (KvManager& manager);
    ~KvPresetManager();

    KvPresetManager (const KvPresetManager&) = delete;
    KvPresetManager& operator= (const KvPresetManager&) = delete;

    juce::File getPresetFilePath (const juce::String& key) const;

    // Why a typed name cannot name a preset file, or an empty text when it can.
    static juce::String getPresetNameProblem (const juce::String& name);

    void setGenreFilterActive (bool active);
    void setRiffPreset (std::uint8_t riff, const juce::String& text);
    void setBrowserView (std::uint8_t view, std::int16_t packIndex);
    void saveContent();

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    //==============================================================================================
    // Preset files (KvPresetFiles.cpp)

    // Writes the present state as the preset of the key. False, with nothing changed, for an
    // empty or unusable name, a factory key other than Zero State, a user name a factory preset
    // already has, or a failed write (the old file then stays as it was).
    bool savePreset (const juce::String& key, const std::uint8_t* tags);
    std::uint8_t computePresetComplexity() const;
    void loadPreset (const juce::String& key, bool preview);
    // Starts, switches or (with an empty key) ends an audition. The first preview keeps the
    // working state in previewStash; the end of the audition puts it back.
    void previewPreset (const juce::String& key);
    void readPresetInfo (const juce::String& key);
    bool presetHasTag (const juce::String& key, std::uint8_t tag) const;
    bool setPresetTags (const juce::String& key, const std::uint8_t* tags);

    //==============================================================================================
    // Factory content (KvFactoryPresets.cpp): writes every embedded factory preset whose file in
    // the folder is missing or has another size. Write failures are silent.
    void installFactoryPresets (const juce::File& folder);

    //==============================================================================================
    // The library file "library.kvx" and the collections (KvPresetLibrary.cpp)

    // Rescans the user presets, then reads the library file into the collections. A file that is
    // missing, damaged or of another kind leaves the collections as they were.
    void loadLibrary();
    // Writes the latest collections handed over by saveContent; runs on a pool thread. A failed
    // write leaves the old file whole and posts popup 0.
    void writeLibraryFile();
    // Rebuilds userPresets and genreFilter. Preset information is cached by file identity, size
    // and time, so a rescan reads only changed files and reports a damaged file once.
    void scanUserPresets();
    void collectPresetTags (const juce::String& key);
    bool renamePreset (const juce::String& oldKey, const juce::String& newKey);
    void deletePreset (const juce::String& key, bool batch);
    void setFavorite (const juce::String& key, bool favorite);

    // Copies riff `riff` of a random library preset of about the riff's complexity band (and of
    // the genre, when given) into that riff. Message thread.
    bool loadRandomPresetRiff (std::uint8_t riff, std::optional<std::uint8_t> genre);
    // The complexity band 0..3 of a dice complexity 0..100.
    static int complexityBand (int diceComplexity);

    //==============================================================================================
    // Packs (KvPacks.cpp)
    void addPresetToPack (const juce::String& key, std::int16_t packIndex);
    void removePack (std::int16_t packIndex, bool deletePresets);
    void exportPack (std::int16_t packIndex, const juce::File& destination, std::function<void()> onDone);
    void importPack (const juce::URL& url);

    //==============================================================================================
    std::function<void()> onImportStarted;
    std::function<void()> onImportFinished;

    KvPresetKeySet factoryPresets;
    KvPresetKeySet userPresets;
    KvPresetKeySet favoritePresets;
    KvPresetKeySet smartPresets;
    std::map<std::uint8_t, bool> genreFilter;
    bool genreFilterActive = false;
    std::vector<std::unique_ptr<KvPackInfo>> packs;

    KvManager& manager;
    const juce::File factoryFolder;
    const juce::File userFolder;
    const juce::File imageCacheFolder;
    const juce::File libraryFile;
    float coverSize = 200.0f;

    juce::String currentPresetKey { zeroStateKey };
    std::array<juce::String, kvNumRiffs> riffPresetTexts;
    juce::String previewPresetKey;
    juce::String infoPresetKey;
    KvPresetInfo presetInfo;
    std::uint8_t currentPresetTags[3] = { 0, 0, 0 };
    juce::MemoryBlock previewStash;
    KvBrowserView browserView = KvBrowserView::All;
    std::int16_t browserPackIndex = -1;
    double importProgress = 0.0;
    KvListenerList<Listener> listeners;

private:
    // The stored name of the key already in the set (letter case as first saved), else the key.
    static juce::String spellingIn (const KvPresetKeySet& set, const juce::String& key);

    // The library's private state: the information cache and the library writer's queue
    // (KvPresetLibraryState.h).
    struct LibraryState;
    friend struct LibraryState;
    struct LibraryStateDeleter
    {
        void operator() (LibraryState*) const noexcept;
    };
    std::unique_ptr<LibraryState, LibraryStateDeleter> library { createLibraryState() };
    static LibraryState* createLibraryState();

    // The preset's information from the cache, read again only when the file changed. False for
    // a file that cannot be read; newlyDamaged tells whether that file was not reported yet.
    bool cachedPresetInfo (const juce::String& key, KvPresetInfo& info, bool& newlyDamaged);
    // The key's information through the cache, for the scan and the random riff (presetInfo,
    // the browser's, stays). A damaged file posts popup 6 the first time it is met.
    bool scanPresetInfo (const juce::String& key, KvPresetInfo& info);
    // Forgets what the cache holds for the key's file (after it was written or removed).
    void forgetPresetInfo (const juce::String& key);
    // Takes the key out of every collection (the file stays): the deletion's bookkeeping.
    void forgetPreset (const juce::String& key, bool batch);
    // Runs fn on the message thread and waits for it; false when the job is asked to stop first.
    bool runOnMessageThread (std::function<void()> fn, juce::ThreadPoolJob& job);
    class ExportPackJob;
    class ImportPackJob;
};
