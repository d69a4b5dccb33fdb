// Packs: the collection edits, and the export and import of pack archives ("qvpack": a ZIP with
// the pack index "pack.kvx", the preset files and the cover) on the manager's thread pool.
//
// Covers: the core handles cover files by name only (which file in the ImageCache folder belongs
// to a pack, and carrying it in and out of archives); decoding and scaling images needs the
// graphics module, which only the user interface links, so that work lives there.

#include "engine/KvAppFolders.h"
#include "library/KvChildFile.h"
#include "library/KvLegacyPresets.h"
#include "files/KvUntrustedXml.h"
#include "files/KvUserFileWriter.h"
#include "library/KvPackArchive.h"
#include "library/KvPresetBytes.h"
#include "library/KvPresetLibraryState.h"
#include "files/KvUserFileReader.h"
#include "files/KvUserFileStream.h"
#include "model/manager/KvManager.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <set>

namespace
{
const char* const packRootTag = "brimsonwerk.lurvex4_Pack";
const char* const legacyPresetRootTag = "brimsonwerk.lurvex4_Preset";

// Bounds on what an archive may make the program read: far above any pack it writes.
constexpr std::size_t maxArchiveBytes = 256u << 20;
constexpr std::size_t maxIndexBytes = 4u << 20;
constexpr std::size_t maxCoverBytes = 16u << 20;
constexpr std::size_t maxSampleBytes = 64u << 20;
constexpr int maxArchiveEntries = 10000;
constexpr int maxPackPresets = 2000;

bool isPlainName (const juce::String& name)
{
    return KvPresetManager::getPresetNameProblem (name).isEmpty();
}

// The central directory is read into memory whole before any entry: no real pack has one nearly
// this large.
constexpr std::int64_t maxDirectoryBytes = 4 << 20;
constexpr std::int64_t localHeaderBytes = 30;
constexpr std::int64_t directoryHeaderBytes = 46;

// What the entries of one archive may inflate to together.
struct InflateBudget
{
    std::size_t left = kvMaxPackInflatedBytes;

    bool take (std::size_t bytes)
    {
        if (bytes > left)
            return false;
        left -= bytes;
        return true;
    }
};

std::uint32_t littleEndian (const std::uint8_t* p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes; --i >= 0;)
        v = (v << 8) | p[i];
    return v;
}

bool readFully (juce::InputStream& in, void* dest, std::int64_t count)
{
    auto* bytes = static_cast<char*> (dest);
    while (count > 0)
    {
        const int got = in.read (bytes, (int) std::min<std::int64_t> (count, 1 << 20));
        if (got <= 0)
            return false;
        bytes += got;
        count -= got;
    }
    return true;
}

// The end record found as the framework's ZIP reader finds it (the same search, so both see the
// same directory): its position of the central directory and its entry count, or -1.
std::int64_t findCentralDirectory (juce::InputStream& input, int& numEntries)
{
    juce::BufferedInputStream in (input, 8192);
    in.setPosition (in.getTotalLength());
    auto pos = in.getPosition();
    const auto lowestPos = std::max<std::int64_t> (0, pos - 1048576);
    std::uint8_t buffer[32] = {};

    while (pos > lowestPos)
    {
        in.setPosition (pos - 22);
        pos = in.getPosition();
        std::memcpy (buffer + 22, buffer, 4);

        if (in.read (buffer, 22) != 22)
            return -1;

        for (int i = 0; i < 22; ++i)
        {
            if (littleEndian (buffer + i, 4) != 0x06054b50)
                continue;

            in.setPosition (pos + i);
            if (in.read (buffer, 22) != 22)
                return -1;
            numEntries = (int) littleEndian (buffer + 10, 2);
            auto offset = (std::int64_t) littleEndian (buffer + 16, 4);

            if (offset >= 4)
            {
                in.setPosition (offset);
                if (in.readInt() != 0x02014b50)
                {
                    in.setPosition (offset - 4);
                    if (in.readInt() == 0x02014b50)
                        offset -= 4;
                }
            }
            return offset;
        }
    }
    return -1;
}

// Whether every entry's local header and body lie apart from every other's and before the
// central directory. Entries that share bytes are one compressed body inflated several times: a
// small archive that unpacks to far more than it holds. Archives the program writes never do.
bool hasSeparateEntries (juce::InputStream& archive)
{
    int numEntries = 0;
    const auto directory = findCentralDirectory (archive, numEntries);
    const auto total = archive.getTotalLength();

    if (directory < 0 || directory >= total || total - directory > maxDirectoryBytes || numEntries > maxArchiveEntries)
        return false;

    std::vector<std::uint8_t> headers ((std::size_t) (total - directory));
    if (! archive.setPosition (directory) || ! readFully (archive, headers.data(), (std::int64_t) headers.size()))
        return false;

    std::vector<std::pair<std::int64_t, std::int64_t>> spans;
    std::size_t pos = 0;

    // As the framework's reader walks it: an entry whose header does not fit ends the list.
    for (int i = 0; i < numEntries; ++i)
    {
        if (pos + directoryHeaderBytes > headers.size())
            break;
        const auto* h = headers.data() + pos;
        const auto nameLength = littleEndian (h + 28, 2);
        if (pos + directoryHeaderBytes + nameLength > headers.size())
            break;

        const auto compressedSize = (std::int64_t) littleEndian (h + 20, 4);
        const auto offset = (std::int64_t) littleEndian (h + 42, 4);

        std::uint8_t local[localHeaderBytes];
        if (! archive.setPosition (offset) || ! readFully (archive, local, localHeaderBytes) || littleEndian (local, 4) != 0x04034b50)
            return false;

        const auto end = offset + localHeaderBytes + littleEndian (local + 26, 2) + littleEndian (local + 28, 2) + compressedSize;
        if (end > directory)
            return false;
        spans.emplace_back (offset, end);

        pos += directoryHeaderBytes + nameLength + littleEndian (h + 30, 2) + littleEndian (h + 32, 2);
    }

    std::sort (spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second)
            return false;

    return true;
}

// One archive entry, read whole and bounded: the size its header claims is not trusted.
bool readEntry (juce::ZipFile& zip, int index, std::size_t maxBytes, InflateBudget& budget, juce::MemoryBlock& out)
{
    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));
    if (in == nullptr)
        return false;

    out.reset();
    juce::MemoryOutputStream sink (out, false);
    char buffer[16384];
    std::size_t total = 0;

    for (;;)
    {
        const int got = in->read (buffer, (int) sizeof (buffer));
        if (got <= 0)
            break;
        total += (std::size_t) got;
        if (total > maxBytes || ! budget.take ((std::size_t) got))
            return false;
        sink.write (buffer, (std::size_t) got);
    }

    sink.flush();
    return true;
}

// A preset entry: a current preset is read to the end its root states and not a byte further (a
// valid preset padded with megabytes would pass every structural check); anything else, an old
// XML preset, is read bounded like any entry.
bool readPresetEntry (juce::ZipFile& zip, int index, InflateBudget& budget, juce::MemoryBlock& out)
{
    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));
    if (in == nullptr)
        return false;

    std::uint8_t head[18];
    std::size_t got = 0;
    while (got < sizeof (head))
    {
        const int n = in->read (head + got, (int) (sizeof (head) - got));
        if (n <= 0)
            break;
        got += (std::size_t) n;
    }
    const auto stated = statedStreamLength (head, got);

    if (stated == 0)
    {
        in.reset();
        return readEntry (zip, index, KvPresetManager::maxPresetFileBytes, budget, out);
    }

    if (stated > KvPresetManager::maxPresetFileBytes || ! budget.take ((std::size_t) stated))
        return false;

    out.setSize ((std::size_t) stated, false);
    std::memcpy (out.getData(), head, sizeof (head));
    char probe;
    return readFully (*in, static_cast<char*> (out.getData()) + sizeof (head), (std::int64_t) stated - (std::int64_t) sizeof (head))
        && in->read (&probe, 1) <= 0;
}

// A preset file's bytes as a pack entry: regular files only, bounded.
bool readSourceFile (const juce::File& file, std::size_t maxBytes, juce::MemoryBlock& out)
{
    auto contents = readUserFile (file, maxBytes);
    if (! contents.ok())
        return false;
    out = std::move (contents.data);
    return true;
}
// Old XML presets are converted on the way in; anything else must be a whole current preset.
bool toCurrentPreset (juce::MemoryBlock& bytes)
{
    juce::MemoryInputStream in (bytes, false);
    if (getPresetFormatVersion (in) == 1)
    {
        in.setPosition (0);
        juce::MemoryOutputStream converted;
        if (! importLegacyPreset (in, converted))
            return false;
        bytes = converted.getMemoryBlock();
    }
    return hasPresetStructure (bytes);
}
} // namespace

bool hasPngSignature (const juce::MemoryBlock& bytes)
{
    static const std::uint8_t signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    return bytes.getSize() >= sizeof (signature) && std::memcmp (bytes.getData(), signature, sizeof (signature)) == 0;
}

std::int16_t indexOfPack (const KvPresetManager& presets, const KvPackInfo* record)
{
    for (std::size_t i = 0; i < presets.packs.size(); ++i)
        if (presets.packs[i].get() == record)
            return (std::int16_t) i;
    return -1;
}

namespace
{
bool readArchiveEntries (juce::ZipFile& zip, KvPackInfo& record, const std::function<bool (KvPackArchivePreset&&)>& onPreset,
                         InflateBudget& budget)
{
    if (zip.getNumEntries() > maxArchiveEntries)
        return false;

    const int indexEntry = zip.getIndexOfFileName ("pack.kvx", false);
    juce::MemoryBlock indexBytes;
    if (indexEntry < 0 || ! readEntry (zip, indexEntry, maxIndexBytes, budget, indexBytes))
        return false;

    const auto index = parseUntrustedXml (indexBytes);
    if (index == nullptr || ! index->getTagName().equalsIgnoreCase (packRootTag))
        return false;

    record.name = index->getStringAttribute ("name");
    record.author = index->getStringAttribute ("author");
    record.description = index->getStringAttribute ("description");
    record.imageName = index->getStringAttribute ("image");

    const juce::XmlElement* presetList = nullptr;
    for (auto* child : index->getChildIterator())
        if (presetList == nullptr && child->getTagName().equalsIgnoreCase ("Presets"))
            presetList = child;

    if (presetList == nullptr)
        return true;

    if (presetList->getNumChildElements() > maxPackPresets)
        return false;

    int i = 0;
    std::set<juce::String, KvPresetKeyLess> seen;
    for (auto* p : presetList->getChildIterator())
    {
        const auto name = p->getStringAttribute ("name");
        const auto entry = zip.getIndexOfFileName ("_presets/p" + juce::String (i++) + ".kvp", false);
        if (name.isEmpty() || entry < 0)
            continue;
        if (! isPlainName (name) || ! seen.insert (name).second)
            return false;

        KvPackArchivePreset preset { name, {} };
        if (! readPresetEntry (zip, entry, budget, preset.bytes) || ! toCurrentPreset (preset.bytes)
            || ! onPreset (std::move (preset)))
            return false;
    }

    return true;
}
} // namespace

bool readPackArchive (juce::InputStream& archive, KvPackInfo& record, const std::function<bool (KvPackArchivePreset&&)>& onPreset)
{
    if (! hasSeparateEntries (archive))
        return false;

    juce::ZipFile zip (archive);
    InflateBudget budget;
    return readArchiveEntries (zip, record, onPreset, budget);
}

bool readPackArchive (juce::InputStream& archive, KvPackArchive& pack)
{
    return readPackArchive (archive, pack.record, [&pack] (KvPackArchivePreset&& preset) {
        pack.presets.push_back (std::move (preset));
        return true;
    });
}

//==================================================================================================
// Collection edits

void KvPresetManager::addPresetToPack (const juce::String& key, std::int16_t packIndex)
{
    if (packIndex < 0 || (std::size_t) packIndex >= packs.size())
        return;

    for (auto& pack : packs)
        pack->presetKeys.erase (key);

    packs[(std::size_t) packIndex]->presetKeys.insert (key);
}

void KvPresetManager::removePack (std::int16_t packIndex, bool deletePresets)
{
    if (packIndex < 0 || (std::size_t) packIndex >= packs.size())
        return;

    if (deletePresets)
    {
        // A pack may hold factory presets and keys whose files are gone: only the user presets it
        // holds that the user set lists are deleted, so a factory key never takes the user preset
        // (or anything else) of its name with it.
        const auto keys = packs[(std::size_t) packIndex]->presetKeys;
        for (const auto& key : keys)
            if (key.startsWithChar ('U') && userPresets.count (key) > 0)
                deletePreset (key, true);
    }

    packs.erase (packs.begin() + packIndex);

    if (browserPackIndex >= 0 && (std::size_t) browserPackIndex >= packs.size())
        browserPackIndex = -1;

    listeners.call (&Listener::browserViewChanged);
    saveContent();
}

bool KvPresetManager::runOnMessageThread (std::function<void()> fn, juce::ThreadPoolJob& job)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        fn();
        return true;
    }

    auto done = std::make_shared<juce::WaitableEvent>();
    manager.postToMessageThread ([fn = std::move (fn), done] {
        fn();
        done->signal();
    });

    while (! done->wait (20))
        if (job.shouldExit())
            return false;

    return true;
}

//==================================================================================================
// Export

class KvPresetManager::ExportPackJob : public juce::ThreadPoolJob
{
public:
    ExportPackJob (KvPresetManager& p, const KvPackInfo& pack, const juce::File& target, std::function<void()> done)
        : juce::ThreadPoolJob ("export-pack"), presets (p), record (pack), destination (target), onDone (std::move (done))
    {
    }

    JobStatus runJob() override
    {
        if (! writeArchive())
            presets.manager.addPopupMessage (KvPopupType::packExportFailed, {}, nullptr);

        if (onDone)
            onDone();
        return jobHasFinished;
    }

private:
    bool writeArchive()
    {
        juce::ZipFile::Builder builder;
        juce::XmlElement index (packRootTag);
        index.setAttribute ("name", record.name);
        index.setAttribute ("author", record.author);
        index.setAttribute ("description", record.description);

        auto addBytes = [&builder] (juce::MemoryBlock bytes, const juce::String& entryName, juce::Time time) {
            builder.addEntry (new juce::MemoryInputStream (std::move (bytes)), 0, entryName, time);
        };

        if (record.imageName.isNotEmpty() && isPlainName (record.imageName))
        {
            const auto cover = kvChildFile (presets.imageCacheFolder, record.imageName + ".png");
            juce::MemoryBlock bytes;
            if (readSourceFile (cover, maxCoverBytes, bytes))
            {
                addBytes (std::move (bytes), cover.getFileName(), cover.getLastModificationTime());
                index.setAttribute ("image", record.imageName);
            }
        }

        auto* presetList = index.createNewChildElement ("Presets");
        juce::Array<juce::File> samples;
        int i = 0;

        for (const auto& key : record.presetKeys)
        {
            if (shouldExit())
                return false;

            const auto name = key.substring (1);
            if (! isPlainName (name))
                continue;

            const auto file = presets.getPresetFilePath (key);
            juce::MemoryBlock bytes;
            if (! readSourceFile (file, maxPresetFileBytes, bytes))
                continue;

            auto* p = presetList->createNewChildElement ("P");
            p->setAttribute ("name", name);
            addLegacySamples (bytes, *p, samples);
            addBytes (std::move (bytes), "_presets/p" + juce::String (i++) + ".kvp", file.getLastModificationTime());
        }

        auto* sampleList = index.createNewChildElement ("Samples");
        for (int k = 0; k < samples.size(); ++k)
        {
            juce::MemoryBlock bytes;
            if (! readSourceFile (samples[k], maxSampleBytes, bytes))
                return false;
            sampleList->createNewChildElement ("S")->addTextElement (samples[k].getFileName());
            addBytes (std::move (bytes), "_samples/s" + juce::String (k), samples[k].getLastModificationTime());
        }

        const auto text = index.toString();
        addBytes (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), "pack.kvx", juce::Time::getCurrentTime());

        // Written beside the destination and then moved over it: a failed write leaves whatever
        // was there before, never half an archive.
        juce::MemoryOutputStream zipped;
        if (! builder.writeToStream (zipped, nullptr))
            return false;
        return replaceFileWithBytes (destination, zipped.getData(), zipped.getDataSize());
    }

    // An old XML preset names its riffs' audio samples: they travel with it, when they lie inside
    // the program's documents folder (a reference may not lead anywhere else on the disk).
    static void addLegacySamples (const juce::MemoryBlock& bytes, juce::XmlElement& p, juce::Array<juce::File>& samples)
    {
        if (bytes.getSize() < 1 || static_cast<const char*> (bytes.getData())[0] != '<')
            return;

        const auto xml = parseUntrustedXml (bytes);
        if (xml == nullptr || ! xml->hasTagName (legacyPresetRootTag))
            return;

        const auto base = getApplicationFolders().documentsFolder;
        for (int n = 0; n < 6; ++n)
        {
            const auto reference = xml->getStringAttribute ("s" + juce::String (n));
            if (reference.isEmpty() || juce::File::isAbsolutePath (reference) || reference.contains (".."))
                continue;

            const auto sample = base.getChildFile (reference.replaceCharacter ('\\', '/'));
            if (! sample.isAChildOf (base) || ! sample.existsAsFile())
                continue;

            samples.addIfNotAlreadyThere (sample);
            p.setAttribute ("s" + juce::String (n), samples.indexOf (sample));
        }
    }

    KvPresetManager& presets;
    const KvPackInfo record;
    const juce::File destination;
    std::function<void()> onDone;
};

void KvPresetManager::exportPack (std::int16_t packIndex, const juce::File& destination, std::function<void()> onDone)
{
    // A folder is never replaced by an archive.
    if (packIndex < 0 || (std::size_t) packIndex >= packs.size() || destination == juce::File()
        || destination.isDirectory() || ! destination.getParentDirectory().isDirectory())
    {
        manager.addPopupMessage (KvPopupType::packExportFailed, {}, nullptr);
        return;
    }

    manager.threadPool->addJob (new ExportPackJob (*this, *packs[(std::size_t) packIndex], destination, std::move (onDone)), true);
}

//==================================================================================================
// Import

class KvPresetManager::ImportPackJob : public juce::ThreadPoolJob
{
public:
    ImportPackJob (KvPresetManager& p, const juce::URL& source) : juce::ThreadPoolJob ("import-pack"), presets (p), url (source) {}

    JobStatus runJob() override
    {
        auto* owner = &presets;
        presets.runOnMessageThread ([owner] { owner->importProgress = 0.1; }, *this);
        if (presets.onImportStarted)
            presets.onImportStarted();

        const auto failure = importArchive();
        if (failure.has_value())
            presets.manager.addPopupMessage (failure->first, failure->second, nullptr);

        if (presets.onImportFinished)
            presets.onImportFinished();
        return jobHasFinished;
    }

private:
    // Everything the message thread and the job hand each other, kept alive by both.
    struct Shared
    {
        KvPackInfo record;
        std::vector<juce::String> names; // of the presets read, in index order
        std::vector<bool> factoryName;   // per name: a factory preset's, which stays the factory's
        bool nameTaken = false;
        std::vector<juce::String> written;
        bool added = false;
    };

    using Failure = std::optional<std::pair<KvPopupType, juce::String>>;

    static Failure damaged() { return std::make_pair (KvPopupType::packImportFailed, juce::String()); }

    Failure importArchive()
    {
        // Only a file the user chose on this machine: nothing is fetched from anywhere.
        if (! url.isLocalFile())
            return damaged();

        // Read in place: only the directory and one preset at a time are ever in memory.
        KvUserFileStatus status;
        const auto archive = openUserFile (url.getLocalFile(), maxArchiveBytes, status);
        if (archive == nullptr || ! hasSeparateEntries (*archive))
            return damaged();

        auto shared = std::make_shared<Shared>();
        juce::ZipFile zip (*archive);
        InflateBudget budget;

        // Every preset is written beside its target first; none replaces anything until the whole
        // archive has passed, and a refused archive leaves nothing behind.
        std::vector<KvStagedFile> staged;
        const auto folder = presets.userFolder;
        const bool read = readArchiveEntries (
            zip, shared->record, [&] (KvPackArchivePreset&& preset) {
                if (shouldExit())
                    return false;
                KvStagedFile file;
                if (file.write (folder.getChildFile (preset.name + ".kvp"), preset.bytes.getData(), preset.bytes.getSize()))
                {
                    staged.push_back (std::move (file));
                    shared->names.push_back (preset.name);
                }
                return true;
            },
            budget);

        if (! read)
            return shouldExit() ? Failure() : damaged();

        auto& record = shared->record;

        auto* owner = &presets;
        if (! presets.runOnMessageThread ([owner, shared] {
                for (const auto& pack : owner->packs)
                    if (pack->name == shared->record.name)
                        shared->nameTaken = true;
                // A factory preset's name is the factory's.
                for (const auto& name : shared->names)
                    shared->factoryName.push_back (owner->factoryPresets.count ("F" + name) > 0);
            },
                                          *this))
            return std::nullopt;

        if (shared->nameTaken)
            return std::make_pair (KvPopupType::packAlreadyExists, record.name);

        presets.runOnMessageThread ([owner] { owner->importProgress = 0.2; }, *this);

        extractCover (zip, record, budget);

        // Each preset replaces a user preset of its name in one step: the old file stays whole
        // until the new one is complete.
        for (std::size_t i = 0; i < staged.size(); ++i)
            if (! shared->factoryName[i] && staged[i].commit())
                shared->written.push_back (shared->names[i]);

        if (! presets.runOnMessageThread ([owner, shared] {
                for (const auto& name : shared->written)
                {
                    const auto key = "U" + name;
                    owner->forgetPresetInfo (key);
                    // The replaced preset leaves Favorite, Smart and its old pack.
                    if (owner->userPresets.count (key) > 0)
                        owner->forgetPreset (key, false);
                    shared->record.presetKeys.insert (key);
                }

                for (const auto& pack : owner->packs)
                    if (pack->name == shared->record.name)
                        return;

                owner->packs.push_back (std::make_unique<KvPackInfo> (shared->record));
                owner->browserPackIndex = (std::int16_t) (owner->packs.size() - 1);
                owner->saveContent();
                owner->scanUserPresets();
                owner->listeners.call (&Listener::packsChanged);
                shared->added = true;
            },
                                          *this))
            return std::nullopt;

        return shared->added ? Failure() : damaged();
    }

    void extractCover (juce::ZipFile& zip, KvPackInfo& record, InflateBudget& budget)
    {
        if (record.imageName.isEmpty())
            return;

        const auto entry = zip.getIndexOfFileName (record.imageName + ".png", false);
        if (entry < 0)
            return;

        juce::MemoryBlock bytes;
        auto target = kvChildFile (presets.imageCacheFolder, record.imageName + ".png");
        if (target.exists())
            target = target.getNonexistentSibling (true);

        if (! isPlainName (record.imageName) || ! readEntry (zip, entry, maxCoverBytes, budget, bytes) || ! hasPngSignature (bytes)
            || ! replaceFileWithBytes (target, bytes.getData(), bytes.getSize()))
        {
            record.imageName.clear();
            return;
        }

        if (const auto* time = zip.getEntry (entry); time != nullptr && time->fileTime.toMilliseconds() > 0)
            target.setLastModificationTime (time->fileTime);
        record.imageName = target.getFileNameWithoutExtension();
    }

    KvPresetManager& presets;
    const juce::URL url;
};

void KvPresetManager::importPack (const juce::URL& url)
{
    manager.threadPool->addJob (new ImportPackJob (*this, url), true);
}
