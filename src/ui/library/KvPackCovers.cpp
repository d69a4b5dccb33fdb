/*
 * Turns a picture into a small PNG in the image cache folder and reads such PNGs back for display.
 * setPackImage either clears a cover at once or queues a CreatePackImageJob, which decodes, scales
 * and writes on a pool thread and then posts its result to the message thread, where the pack
 * record or pending pair is changed and listeners are called. getPackImage is the reading side;
 * both sides share the framework's image cache through the same name-based key.
 */
#include "ui/library/KvPackCovers.h"
#include "library/KvChildFile.h"

#include "library/KvPackArchive.h"
#include "files/KvUserFileReader.h"
#include "files/KvUserFileWriter.h"
#include "model/manager/KvManager.h"

#include <cmath>
#include <cstring>

namespace
{
// A cached cover is one the program wrote: a small PNG.
constexpr std::size_t maxCoverFileBytes = 16u << 20;

// FNV-1a, 64 bits.
std::uint64_t contentHash (const void* data, std::size_t size)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < size; ++i)
        h = (h ^ static_cast<const std::uint8_t*> (data)[i]) * 0x100000001b3ull;
    return h;
}

// The name is hashed without ".png" by both the job and getPackImage; if either used another form,
// the job's cached picture would not be found.
juce::int64 cacheKey (const juce::String& name) { return name.hashCode64(); }

} // namespace

juce::PNGImageFormat& pngFormat()
{
    static juce::PNGImageFormat format;
    return format;
}

juce::Image getPackImage (const KvPresetManager& presets, const KvPackInfo& pack)
{
    if (pack.imageName.isEmpty() || KvPresetManager::getPresetNameProblem (pack.imageName).isNotEmpty())
        return {};

    const auto key = cacheKey (pack.imageName);
    auto image = juce::ImageCache::getFromHashCode (key);
    if (image.isValid())
        return image;

    // The name becomes part of a path, so it must pass the name check above and the resulting file
    // must still lie inside the cache folder before it is opened.
    const auto file = kvChildFile (presets.imageCacheFolder, pack.imageName + ".png");
    if (! file.isAChildOf (presets.imageCacheFolder))
        return {};

    const auto contents = readUserFile (file, maxCoverFileBytes);
    if (! contents.ok() || ! hasPngSignature (contents.data))
        return {};

    juce::MemoryInputStream in (contents.data, false);
    image = pngFormat().decodeImage (in);
    // Only a decoded picture is cached, so a cover that failed to load is tried again on the next
    // call.
    if (image.isValid())
        juce::ImageCache::addImageToCache (image, key);
    return image;
}

juce::Image scalePackImage (const juce::Image& image, float coverSize)
{
    if (! image.isValid())
        return {};

    // The smaller ratio makes the longer side fit: 300 x 400 with a cover size of 200 gives min
    // (0.5, 0.67) = 0.5, hence 150 x 200.
    const double scale = juce::jmin ((double) coverSize / image.getHeight(), (double) coverSize / image.getWidth());
    // At least one pixel per side: 1000 x 1 scales by 0.2, and its height of 0.2 would otherwise
    // round to 0.
    const int w = juce::jmax (1, (int) std::nearbyint (image.getWidth() * scale));
    const int h = juce::jmax (1, (int) std::nearbyint (image.getHeight() * scale));
    return image.rescaled (w, h, juce::Graphics::highResamplingQuality);
}

void setPackImage (KvPresetManager& presets, std::int16_t packIndex, const juce::File& file, const juce::Image& image,
                   std::weak_ptr<KvPackCover> pending)
{
    if (file.existsAsFile() || image.isValid())
    {
        // The true hands the job to the pool, which deletes it once it has finished.
        presets.manager.threadPool->addJob (new CreatePackImageJob (presets, packIndex, file, image, std::move (pending)), true);
        return;
    }

    if (packIndex >= 0)
    {
        if ((size_t) packIndex < presets.packs.size())
            presets.packs[(size_t) packIndex]->imageName.clear();
    }
    else if (auto target = pending.lock())
    {
        *target = {};
    }

    // The name or pending pair is changed before this call because listeners read it back from
    // there. A pending cover belongs to no saved record, so only a real pack leads to a save.
    presets.listeners.call (&KvPresetManager::Listener::packImageChanged, packIndex);
    if (packIndex >= 0)
        presets.saveContent();
}

CreatePackImageJob::CreatePackImageJob (KvPresetManager& p, std::int16_t index, const juce::File& source, const juce::Image& picture,
                                        std::weak_ptr<KvPackCover> pendingCover)
    : juce::ThreadPoolJob ("create-pack-image"),
      presets (p),
      packIndex (index),
      record (index >= 0 && (size_t) index < p.packs.size() ? p.packs[(size_t) index].get() : nullptr),
      file (source),
      image (picture),
      pending (std::move (pendingCover))
{
}

juce::ThreadPoolJob::JobStatus CreatePackImageJob::runJob()
{
    auto& manager = presets.manager;
    auto fail = [&manager] {
        manager.addPopupMessage (KvPopupType::imageLoadFailed, {}, nullptr);
        return jobHasFinished;
    };

    // A picture passed in wins over the file, which then only supplies the start of the cached
    // file's name.
    if (! image.isValid())
    {
        const auto contents = readUserFile (file, maxSourceBytes);
        if (! contents.ok())
            return fail();
        juce::MemoryInputStream in (contents.data, false);
        image = juce::ImageFileFormat::loadFrom (in);
    }

    const auto scaled = scalePackImage (image, presets.coverSize);
    if (! scaled.isValid())
        return fail();

    juce::MemoryOutputStream png;
    if (! pngFormat().writeImageToStream (scaled, png))
        return fail();

    // Named after what it shows: the same picture set twice is two files, each pack keeping its
    // own, and a new picture never takes the name (or the cached image) of an older one.
    auto stem = juce::File::createLegalFileName (file.getFileNameWithoutExtension()).trimCharactersAtStart (".");
    if (stem.isEmpty() || KvPresetManager::getPresetNameProblem (stem).isNotEmpty())
        stem = "img";
    // At most 40 + 1 + 16 = 57 characters. The padding restores leading zeros that toHexString
    // drops, so the hash part has a fixed width.
    stem = stem.substring (0, 40) + "-" + juce::String::toHexString ((juce::int64) contentHash (png.getData(), png.getDataSize())).paddedLeft ('0', 16);

    auto& folder = presets.imageCacheFolder;
    folder.createDirectory();
    auto target = folder.getChildFile (stem + ".png");
    if (target.exists())
        target = target.getNonexistentSibling (true);
    if (! target.isAChildOf (folder) || ! replaceFileWithBytes (target, png.getData(), png.getDataSize()))
        return fail();

    // Read from the target and not from stem, because the sibling step may have added a number.
    const auto name = target.getFileNameWithoutExtension();
    juce::ImageCache::addImageToCache (scaled, cacheKey (name));

    auto* owner = &presets;
    // All captures are copies, since the pool may delete this job before the message thread runs
    // the function.
    manager.postToMessageThread ([owner, index = packIndex, record = record, pendingCover = pending, name, scaled] {
        if (index >= 0)
        {
            // The pack may have moved or gone while the picture was made.
            const int now = indexOfPack (*owner, record);
            if (now < 0)
                return;
            owner->packs[(size_t) now]->imageName = name;
            owner->listeners.call (&KvPresetManager::Listener::packImageChanged, (std::int16_t) now);
            owner->saveContent();
            return;
        }

        // The lock fails once the header has dropped this pair; the picture is then not stored.
        if (auto target = pendingCover.lock())
            *target = { name, scaled };
        owner->listeners.call (&KvPresetManager::Listener::packImageChanged, index);
    });
    return jobHasFinished;
}
