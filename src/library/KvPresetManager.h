#pragma once

#include "model/KvListenerList.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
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
    std::array<std::uint8_t, 6> riffIsEmpty { 1, 1, 1, 1, 1, 1 };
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
    // The library (the least of it for now): lists the User folder into userPresets.
    void loadLibrary();
    void scanUserPresets();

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
    std::array<juce::String, 6> riffPresetTexts;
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
};
