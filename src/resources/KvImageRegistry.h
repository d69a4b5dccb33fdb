#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <unordered_map>

// The shared registry of embedded interface images. It holds two tables, the interface images
// and the pack cover pictures, each keyed by its resource name without the "_svg"/"_png" ending.
// The editor holds it for its lifetime (acquire in its constructor, release in its destructor);
// the tables are deleted when the last user releases them and built again on the next use.
class DrawableRegistry
{
public:
    using DrawableMap = std::unordered_map<juce::String, std::unique_ptr<juce::Drawable>>;

    // The registry, built when absent; does not count a user.
    static DrawableRegistry* getInstance();

    // Raises the user count, then builds the registry when absent.
    static DrawableRegistry* acquire();

    // Lowers the user count (never below 0); at 0 the registry and all its images are deleted.
    static void release();

    static int getUserCount();
    static bool exists();

    // The interface image under exactly this key, null when its resource failed to parse.
    // A key that is not in the table is a programming error: throws std::out_of_range.
    juce::Drawable* getDrawable (const juce::String& key) const;

    // The pack cover under exactly this name, else the first whose key matches the name with every
    // " ", "_", "-" and "&" removed and lower-cased; null when none matches.
    juce::Drawable* getPackImage (const juce::String& name) const;

    const DrawableMap& getImages() const noexcept { return images; }
    const DrawableMap& getPackImages() const noexcept { return packImages; }

    DrawableRegistry();
    ~DrawableRegistry();

private:
    DrawableMap images;
    DrawableMap packImages;

    JUCE_DECLARE_NON_COPYABLE (DrawableRegistry)
};

// Fetches a resource's bytes by name, as the binary-data tables' getNamedResource does.
using ResourceLookup = const char* (*) (const char* resourceName, int& dataSizeInBytes);

// Loads the named resources into the table: a name ending in "_svg" (any letter case) is parsed
// as an SVG drawable (null when it does not parse); one ending in "_png" is decoded by the
// framework's image readers (fewer than 5 bytes give an empty image) and wrapped as an image
// drawable; other names are skipped. The entry's key is the name without its last 4 characters;
// a later entry replaces an earlier one of the same key.
void loadDrawables (DrawableRegistry::DrawableMap& table, const char* const* names, int count, ResourceLookup lookup);

// Shorthands for the registry's lookups.
juce::Drawable* getDrawable (const juce::String& key);
juce::Drawable* getPackImage (const juce::String& name);

// Fills the drawable's outline, fitted into the area with the placement, in one colour; draws
// nothing when the outline is empty.
void drawDrawableWithin (juce::Graphics& g, const juce::Drawable* drawable, juce::Rectangle<float> area,
                         juce::Colour colour, juce::RectanglePlacement placement);
