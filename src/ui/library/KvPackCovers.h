#pragma once

// Pack covers: the pictures of the packs, decoded, scaled to the cover size and cached as PNG
// files in the ImageCache folder. The preset manager knows a cover only by its file name
// (`KvPackInfo::imageName`); the pictures themselves live here, with the graphics module.

#include "library/KvPresetManager.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <memory>

// A cover as a pack record or the pack header's pending cover holds it: the cached file's name
// (without ".png") and the picture.
struct KvPackCover
{
    juce::String name;
    juce::Image image;
};

// The one PNG writer and reader of the covers.
juce::PNGImageFormat& pngFormat();

// The picture of the pack's cover: from the framework's image cache, else read (bounded, PNG
// only) from its file in the ImageCache folder. Invalid when the pack has none or it cannot be
// read.
juce::Image getPackImage (const KvPresetManager& presets, const KvPackInfo& pack);

// Sets a cover from an image file or an image. packIndex >= 0: the cover of that pack, saved with
// the library; packIndex < 0: the pending pair (the cover of a pack not created yet), when it
// still exists. With neither an existing file nor a valid image the cover is cleared at once;
// otherwise the "create-pack-image" job scales and caches the picture on the manager's thread
// pool. Either way `packImageChanged` (packIndex) follows on the message thread; a picture that
// cannot be read or written raises popup 1 and changes nothing.
void setPackImage (KvPresetManager& presets, std::int16_t packIndex, const juce::File& file, const juce::Image& image,
                   std::weak_ptr<KvPackCover> pending = {});

// Scales the picture into a square of `coverSize`, keeping its proportions: a 100 x 50 picture
// becomes 200 x 100, a 1000 x 2000 one 100 x 200 (sizes to the nearest integer, ties to even).
juce::Image scalePackImage (const juce::Image& image, float coverSize);

// The job behind setPackImage.
class CreatePackImageJob : public juce::ThreadPoolJob
{
public:
    CreatePackImageJob (KvPresetManager& presets, std::int16_t packIndex, const juce::File& file, const juce::Image& image,
                        std::weak_ptr<KvPackCover> pending);

    JobStatus runJob() override;

    // Source files larger than this are not read: far above any picture meant as a cover.
    static constexpr std::size_t maxSourceBytes = 32u << 20;

private:
    KvPresetManager& presets;
    const std::int16_t packIndex;
    const KvPackInfo* const record; // the pack this cover was asked for, to find it again
    const juce::File file;
    juce::Image image;
    std::weak_ptr<KvPackCover> pending;
};
