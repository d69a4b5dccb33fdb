// The library file "library.kvx", the user preset scan with the genre filter, the collection
// edits that go with renaming and deleting presets, and the random riff from the library.

#include "library/KvLegacyPresets.h"
#include "library/KvChildFile.h"
#include "library/KvPresetBytes.h"
#include "files/KvUntrustedXml.h"
#include "files/KvUserFileWriter.h"
#include "library/KvPresetLibraryState.h"
#include "library/KvRecordIds.h"
#include "files/KvUserFileReader.h"
#include "model/manager/KvManager.h"
#include "serialization/Ksl.h"

#include <array>
#include <cmath>
#include <sys/stat.h>
#include <vector>

namespace
{
const char* const libraryRootTag = "brimsonwerk.lurvex4_PresetLibrary";
constexpr std::uint32_t genreTagsId = 0x0630d5c9u;
constexpr std::uint32_t riffIsEmptyId = 0x89dfe979u;
constexpr std::uint32_t presetComplexityId = 0xa8a10b6eu;

// The library file holds keys and a few texts: far less than this even for a huge library.
constexpr std::size_t maxLibraryFileBytes = 4u << 20;
// The most keys taken from the file, over all collections and packs: far more than the presets a
// library holds (every scan reads each preset file), and what the writer turns into the file's
// text in a moment. A hostile file cannot make every later save slow.
constexpr int maxLibraryKeys = 100000;

bool sameKey (const juce::String& a, const juce::String& b)
{
    return a.compareNatural (b, false) == 0;
}

// A key whose name could not be a preset file's name (a path, a hidden file, control characters)
// names no preset: such keys from the library file are dropped.
bool isUsableKey (const juce::String& key)
{
    return key.length() > 1 && KvPresetManager::getPresetNameProblem (key.substring (1)).isEmpty();
}

juce::XmlElement* firstChildNamed (const juce::XmlElement& parent, const char* tag)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;
    return nullptr;
}

void readKeyList (const juce::XmlElement* list, KvPresetKeySet& keys, int& keysLeft)
{
    if (list == nullptr)
        return;

    for (auto* child : list->getChildIterator())
    {
        if (keysLeft <= 0)
            return;

        const auto key = child->getAllSubText();
        if (isUsableKey (key) && keys.insert (key).second)
            --keysLeft;
    }
}

// Children are put in front, from the last to the first: the framework's append walks the whole
// child list each time, which made a library of many keys quadratic to write.
void prependKeys (juce::XmlElement& parent, const KvPresetKeySet& keys, const char* tag)
{
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
    {
        auto* child = new juce::XmlElement (tag);
        child->addTextElement (*key);
        parent.prependChildElement (child);
    }
}

juce::String libraryText (const KvPresetKeySet& favoriteKeys, const KvPresetKeySet& smartKeys,
                          const std::vector<KvPackInfo>& packs)
{
    juce::XmlElement root (libraryRootTag);

    auto* favorites = root.createNewChildElement ("Favorite");
    prependKeys (*favorites, favoriteKeys, "F");
    auto* smart = root.createNewChildElement ("Smart");
    prependKeys (*smart, smartKeys, "S");

    auto* packList = root.createNewChildElement ("Packs");
    for (auto pack = packs.rbegin(); pack != packs.rend(); ++pack)
    {
        auto* element = new juce::XmlElement ("Pack");
        element->setAttribute ("name", pack->name);
        element->setAttribute ("author", pack->author);
        element->setAttribute ("description", pack->description);
        element->setAttribute ("image", pack->imageName);
        prependKeys (*element, pack->presetKeys, "P");
        packList->prependChildElement (element);
    }

    return root.toString();
}

// The information entries of a preset stream; throws what the reader throws.
KvPresetInfo readInfoEntries (const juce::MemoryBlock& bytes)
{
    juce::MemoryInputStream in (bytes, false);
    const ksl::Reader reader (in);

    KvPresetInfo info;
    reader.readBytes (riffIsEmptyId, info.riffIsEmpty);
    reader.readBytes (genreTagsId, info.genreTags);
    info.presetComplexity = reader.readUInt8 (presetComplexityId, 0);
    return info;
}

class LibraryWriteJob : public juce::ThreadPoolJob
{
public:
    LibraryWriteJob (KvPresetManager& p, juce::CriticalSection& lock, bool& running)
        : juce::ThreadPoolJob ("write-library"), presets (p), writesLock (lock), jobRunning (running)
    {
    }

    // The pool is shared: a job removed before it ran (another manager going away) must not
    // leave the next saveContent waiting for a job that never comes.
    ~LibraryWriteJob() override
    {
        if (! ran)
        {
            const juce::ScopedLock sl (writesLock);
            jobRunning = false;
        }
    }

    JobStatus runJob() override
    {
        ran = true;
        presets.writeLibraryFile();
        return jobHasFinished;
    }

private:
    KvPresetManager& presets;
    juce::CriticalSection& writesLock;
    bool& jobRunning;
    bool ran = false;
};
} // namespace

KvPresetManager::LibraryState* KvPresetManager::createLibraryState()
{
    return new LibraryState();
}

void KvPresetManager::LibraryStateDeleter::operator() (LibraryState* state) const noexcept
{
    delete state;
}

//==================================================================================================
// Information cache

namespace
{
constexpr std::int64_t missingSize = -2;
}

bool KvPresetManager::cachedPresetInfo (const juce::String& key, KvPresetInfo& info, bool& newlyDamaged)
{
    newlyDamaged = false;
    const auto file = getPresetFilePath (key);
    const auto path = file.getFullPathName();

    struct stat st
    {};
    if (::stat (path.toRawUTF8(), &st) != 0 || ! S_ISREG (st.st_mode))
    {
        // Remembered as gone, so that a scan reports it once; it is read again when it comes back.
        auto& gone = library->infoCache[path];
        newlyDamaged = gone.size != missingSize;
        gone = {};
        gone.size = missingSize;
        return false;
    }

    const auto modifiedNs = (std::int64_t) st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
    auto& entry = library->infoCache[path];

    if (entry.device == (std::uint64_t) st.st_dev && entry.inode == (std::uint64_t) st.st_ino
        && entry.size == (std::int64_t) st.st_size && entry.modifiedNs == modifiedNs)
    {
        if (entry.readable)
            info = entry.info;
        return entry.readable;
    }

    entry = {};
    entry.device = (std::uint64_t) st.st_dev;
    entry.inode = (std::uint64_t) st.st_ino;
    entry.size = (std::int64_t) st.st_size;
    entry.modifiedNs = modifiedNs;

    try
    {
        const auto bytes = readWholePresetFile (file);
        entry.info = readInfoEntries (bytes);
        entry.readable = true;
    }
    catch (const std::exception&)
    {
        // Left unreadable in the cache: the scan reports the file as damaged once, not on every pass.
    }

    if (entry.readable)
        info = entry.info;
    else
        newlyDamaged = true;

    return entry.readable;
}

bool KvPresetManager::scanPresetInfo (const juce::String& key, KvPresetInfo& info)
{
    bool newlyDamaged = false;
    if (cachedPresetInfo (key, info, newlyDamaged))
        return true;

    // A preset an older version wrote as XML is no damaged file: it is converted in place.
    if (upgradeLegacyPresetFile (getPresetFilePath (key)) && cachedPresetInfo (key, info, newlyDamaged))
        return true;

    if (newlyDamaged)
        manager.addPopupMessage (KvPopupType::presetLoadFailed, key.substring (1), nullptr);
    return false;
}

void KvPresetManager::forgetPresetInfo (const juce::String& key)
{
    library->infoCache.erase (getPresetFilePath (key).getFullPathName());
}

//==================================================================================================
// The library file

void KvPresetManager::loadLibrary()
{
    scanUserPresets();

    const auto contents = readUserFile (libraryFile, maxLibraryFileBytes);
    if (! contents.ok())
        return;

    const auto root = parseUntrustedXml (contents.data);
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (libraryRootTag))
        return;

    int keysLeft = maxLibraryKeys;

    favoritePresets.clear();
    readKeyList (firstChildNamed (*root, "Favorite"), favoritePresets, keysLeft);

    smartPresets.clear();
    readKeyList (firstChildNamed (*root, "Smart"), smartPresets, keysLeft);

    packs.clear();
    if (auto* packList = firstChildNamed (*root, "Packs"))
    {
        for (auto* element : packList->getChildIterator())
        {
            if (keysLeft <= 0)
                break;
            --keysLeft; // a pack counts as a key: a file of empty packs is bounded too

            auto pack = std::make_unique<KvPackInfo>();
            pack->name = element->getStringAttribute ("name");
            pack->author = element->getStringAttribute ("author");
            pack->description = element->getStringAttribute ("description");
            pack->imageName = element->getStringAttribute ("image");

            // The cover's name becomes a path: only a plain name inside the ImageCache folder.
            if (pack->imageName.isNotEmpty()
                && (getPresetNameProblem (pack->imageName).isNotEmpty()
                    || ! kvChildFile (imageCacheFolder, pack->imageName + ".png").existsAsFile()))
                pack->imageName.clear();

            for (auto* child : element->getChildIterator())
            {
                if (keysLeft <= 0)
                    break;
                const auto key = child->getAllSubText();
                if (isUsableKey (key) && getPresetFilePath (key).existsAsFile() && pack->presetKeys.insert (key).second)
                    --keysLeft;
            }

            packs.push_back (std::move (pack));
        }
    }
}

void KvPresetManager::saveContent()
{
    LibraryState::Content content { favoritePresets, smartPresets, {} };
    content.packs.reserve (packs.size());
    for (const auto& pack : packs)
        content.packs.push_back (*pack);

    auto& writes = library->writes;
    const juce::ScopedLock sl (writes.lock);
    writes.pending = std::move (content);

    if (! writes.jobRunning)
    {
        writes.jobRunning = true;
        manager.threadPool->addJob (new LibraryWriteJob (*this, writes.lock, writes.jobRunning), true);
    }
}

void KvPresetManager::writeLibraryFile()
{
    auto& writes = library->writes;

    for (;;)
    {
        std::optional<LibraryState::Content> content;
        {
            const juce::ScopedLock sl (writes.lock);
            if (! writes.pending.has_value())
            {
                writes.jobRunning = false;
                return;
            }
            content = std::move (writes.pending);
            writes.pending.reset();
        }

        const auto text = libraryText (content->favorites, content->smart, content->packs);

        const auto utf8 = text.toRawUTF8();
        if (! libraryFile.getParentDirectory().createDirectory().wasOk()
            || ! replaceFileWithBytes (libraryFile, utf8, std::strlen (utf8)))
            manager.addPopupMessage (KvPopupType::presetSystemCreationFailed, {}, nullptr);
    }
}

//==================================================================================================
// The user preset scan and the genre filter

void KvPresetManager::scanUserPresets()
{
    userPresets.clear();
    library->previousFilter = std::move (genreFilter);
    genreFilter.clear();

    for (const auto& entry : juce::RangedDirectoryIterator (userFolder, false, "*.kvp", juce::File::findFiles))
    {
        const auto key = "U" + entry.getFile().getFileNameWithoutExtension();
        if (isUsableKey (key))
            userPresets.insert (key);
    }

    for (const auto& key : userPresets)
        collectPresetTags (key);
    for (const auto& key : factoryPresets)
        collectPresetTags (key);

    const bool anySelected = std::any_of (genreFilter.begin(), genreFilter.end(), [] (const auto& g) { return g.second; });
    if (! anySelected && genreFilterActive)
    {
        genreFilterActive = false;
        listeners.call (&Listener::genreFilterActiveChanged, false);
    }

    if (genreFilter != library->previousFilter)
        listeners.call (&Listener::availableGenresChanged);
}

void KvPresetManager::collectPresetTags (const juce::String& key)
{
    // A damaged file is reported once, not at every scan.
    KvPresetInfo info;
    if (! scanPresetInfo (key, info))
        return;

    const auto& previous = library->previousFilter;
    for (const auto tag : info.genreTags)
    {
        if (tag == 0 || tag == 255 || genreFilter.count (tag) > 0)
            continue;

        const auto old = previous.find (tag);
        genreFilter[tag] = old != previous.end() && old->second;
    }
}

//==================================================================================================
// Rename, delete, favourites

bool KvPresetManager::renamePreset (const juce::String& oldKey, const juce::String& newKey)
{
    const auto newName = newKey.substring (1);

    if (factoryPresets.count ("F" + newName) > 0 || userPresets.count (newKey) > 0)
    {
        manager.addPopupMessage (KvPopupType::presetAlreadyExists, newName, nullptr);
        return false;
    }

    const auto source = userFolder.getChildFile (oldKey.substring (1) + ".kvp");
    const auto target = userFolder.getChildFile (newName + ".kvp");

    // A file the last scan did not see (or a case variant of one) is somebody's preset too.
    if (target.exists())
    {
        manager.addPopupMessage (KvPopupType::presetAlreadyExists, newName, nullptr);
        return false;
    }

    if (! isUsableKey (oldKey) || getPresetNameProblem (newName).isNotEmpty()
        || ! moveFileWithoutReplacing (source, target))
    {
        manager.addPopupMessage (KvPopupType::presetSaveFailed, newName, nullptr);
        return false;
    }

    forgetPresetInfo (oldKey);
    userPresets.erase (oldKey);
    userPresets.insert (newKey);

    if (sameKey (currentPresetKey, oldKey))
    {
        currentPresetKey = newKey;
        listeners.call (&Listener::currentPresetChanged, currentPresetKey);
    }
    else if (sameKey (previewPresetKey, oldKey))
    {
        previewPresetKey = newKey;
    }

    if (sameKey (infoPresetKey, oldKey))
        infoPresetKey = newKey;

    bool changed = false;
    auto move = [&] (KvPresetKeySet& keys) {
        if (keys.erase (oldKey) > 0)
        {
            keys.insert (newKey);
            changed = true;
        }
    };

    move (favoritePresets);
    move (smartPresets);
    for (auto& pack : packs)
        move (pack->presetKeys);

    if (changed)
        saveContent();

    return true;
}

void KvPresetManager::deletePreset (const juce::String& key, bool batch)
{
    // Only user presets have files of the user's to delete; a factory key names no user file.
    if (! key.startsWithChar ('U') || ! isUsableKey (key))
        return;

    const auto file = getPresetFilePath (key);

    // Only a preset file is ever removed: a folder of that name is the user's, not a preset.
    if (file.isDirectory())
        return;

    if (file.existsAsFile() && ! file.deleteFile())
        return;

    forgetPresetInfo (key);
    forgetPreset (key, batch);
}

void KvPresetManager::forgetPreset (const juce::String& key, bool batch)
{
    // An audition of a preset that is gone ends, putting back the working state it replaced.
    if (sameKey (previewPresetKey, key))
        previewPreset ({});

    userPresets.erase (key);

    const bool inCollections = (favoritePresets.erase (key) + smartPresets.erase (key)) > 0;

    if (batch)
        return;

    for (auto& pack : packs)
    {
        if (pack->presetKeys.erase (key) > 0)
        {
            saveContent();
            return;
        }
    }

    if (inCollections)
        saveContent();
}

void KvPresetManager::setFavorite (const juce::String& key, bool favorite)
{
    if ((favoritePresets.count (key) > 0) == favorite)
        return;

    if (favorite)
        favoritePresets.insert (key);
    else
        favoritePresets.erase (key);

    listeners.call (&Listener::favoritesChanged);
    saveContent();
}

//==================================================================================================
// A random riff from the library

int KvPresetManager::complexityBand (int diceComplexity)
{
    const auto band = std::nearbyint ((float) diceComplexity / 100.0f * 3.0f);
    return juce::jlimit (0, 3, (int) band);
}

bool KvPresetManager::loadRandomPresetRiff (std::uint8_t riff, std::optional<std::uint8_t> genre)
{
    if (riff >= KvManager::numRiffs || manager.sequencers[riff] == nullptr)
        return false;

    auto& target = *manager.sequencers[riff];
    int complexity;
    {
        const juce::ScopedLock sl (target.dice.lock);
        complexity = target.dice.riffComplexity;
    }
    const int band = complexityBand (complexity);

    std::array<std::vector<juce::String>, 4> candidates;
    const std::vector<juce::String> factory (factoryPresets.begin(), factoryPresets.end());
    const std::vector<juce::String> user (userPresets.begin(), userPresets.end());

    for (const auto* keys : { &factory, &user })
    {
        for (const auto& key : *keys)
        {
            if (sameKey (key, zeroStateKey))
                continue;

            // A damaged file is no candidate: its riff could not be read anyway.
            KvPresetInfo info;
            if (! scanPresetInfo (key, info))
                continue;

            const auto& tags = info.genreTags;
            if (genre.has_value() && std::find (tags.begin(), tags.end(), *genre) == tags.end())
                continue;

            candidates[(std::size_t) std::min<int> (info.presetComplexity, 3)].push_back (key);
        }
    }

    const std::vector<juce::String>* chosenList = nullptr;
    for (int d = 0; d <= 3 && chosenList == nullptr; ++d)
    {
        if (band - d >= 0 && ! candidates[(std::size_t) (band - d)].empty())
            chosenList = &candidates[(std::size_t) (band - d)];
        else if (band + d <= 3 && ! candidates[(std::size_t) (band + d)].empty())
            chosenList = &candidates[(std::size_t) (band + d)];
    }

    if (chosenList == nullptr)
        return false;

    juce::Random random;
    const auto& key = (*chosenList)[(std::size_t) random.nextInt ((int) chosenList->size())];

    try
    {
        const auto bytes = readWholePresetFile (getPresetFilePath (key));
        juce::MemoryInputStream in (bytes, false);
        const ksl::Reader root (in);

        if (! root.hasElement (kvrec::id::sequencer[riff]))
        {
            manager.addPopupMessage (KvPopupType::savedByNewerVersion, {}, nullptr);
            return false;
        }

        target.readNotes (root.openElement (kvrec::id::sequencer[riff]));
        return true;
    }
    catch (const std::exception&)
    {
        // A file damaged or removed since the scan gives no riff; the caller treats that as no candidate.
        return false;
    }
}

bool KvSequencer::randomizeFromSmartPreset()
{
    auto* presets = manager.presetManager.get();
    if (presets == nullptr)
        return false;

    const bool keepKeyAndScale = manager.keyScaleLock.load();
    std::uint8_t root;
    std::uint16_t scaleId;
    {
        const juce::ScopedLock sl (lock);
        root = keepKeyAndScale ? scale.getRoot() : (std::uint8_t) random.nextInt (12);
        scaleId = keepKeyAndScale ? scale.getScaleType() : (std::uint16_t) (random.nextInt (kvNumBuiltInScales) + 1);
    }

    std::vector<std::uint8_t> selected;
    for (const auto& [tag, on] : presets->genreFilter)
        if (on)
            selected.push_back (tag);

    if (selected.empty())
        return false;

    const auto index = (std::uint64_t) random.nextInt64() % (std::uint64_t) selected.size();

    if (! presets->loadRandomPresetRiff (riffIndex, selected[(std::size_t) index]))
        return false;

    dice.randomizeGenrePattern (root, scaleId);
    return true;
}
