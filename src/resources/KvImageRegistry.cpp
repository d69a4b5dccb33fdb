/*
 * Builds, shares and frees one process-wide set of drawables. The constructor fills both tables
 * through loadDrawables, and the free lookup functions reach them through getInstance, which
 * builds the registry on demand but counts no user. Acquire and release must be paired: the
 * pointers handed out belong to the tables and dangle once the last user has released.
 */
#include "resources/KvImageRegistry.h"

#include "LurvexBinaryData.h"
#include "LurvexPackImages.h"

#include <mutex>
#include <stdexcept>

namespace
{
// The mutex guards the pointer and the count together, since release has to change both in one
// step.
struct RegistryHolder
{
    std::mutex lock;
    DrawableRegistry* registry = nullptr;
    int users = 0;
};

RegistryHolder& holder()
{
    // Made on the first call, so it is ready even when another static's constructor asks for it.
    static RegistryHolder h;
    return h;
}

std::unique_ptr<juce::Drawable> parseSvg (const char* data, int size)
{
    const auto text = juce::String::fromUTF8 (data, size);
    if (auto xml = juce::XmlDocument::parse (text))
        return juce::Drawable::createFromSVG (*xml);
    return nullptr;
}

// Unlike parseSvg this never returns null: missing or undecodable data gives a drawable that holds
// an empty image.
std::unique_ptr<juce::Drawable> decodeBitmap (const char* data, int size)
{
    auto image = std::make_unique<juce::DrawableImage>();
    if (data != nullptr && size >= 5)
        image->setImage (juce::ImageFileFormat::loadFrom (data, (size_t) size));
    return image;
}

// "Lo-Fi & Dust" and "lo_fi_dust" both become "lofidust".
juce::String normalisedPackName (const juce::String& name)
{
    return name.removeCharacters (" _-&").toLowerCase();
}
} // namespace

void loadDrawables (DrawableRegistry::DrawableMap& table, const char* const* names, int count, ResourceLookup lookup)
{
    for (int i = 0; i < count; ++i)
    {
        const juce::String name (names[i]);
        const bool isSvg = name.endsWithIgnoreCase ("_svg");
        const bool isPng = name.endsWithIgnoreCase ("_png");
        if (! isSvg && ! isPng)
            continue;

        int size = 0;
        const char* data = lookup (names[i], size);
        // Clears whatever size the lookup left behind, so that both branches below treat the
        // resource as empty.
        if (data == nullptr)
            size = 0;

        // "knob_svg" and "knob_png" both land on the key "knob". The entry is made even for a null
        // drawable, so looking it up gives null and does not throw.
        table[name.dropLastCharacters (4)] = isSvg ? (size > 0 ? parseSvg (data, size) : nullptr)
                                                   : decodeBitmap (data, size);
    }
}

DrawableRegistry::DrawableRegistry()
{
    loadDrawables (images, LurvexBinaryData::namedResourceList, LurvexBinaryData::namedResourceListSize,
                   &LurvexBinaryData::getNamedResource);
    loadDrawables (packImages, LurvexPackImages::namedResourceList, LurvexPackImages::namedResourceListSize,
                   &LurvexPackImages::getNamedResource);
}

DrawableRegistry::~DrawableRegistry() = default;

DrawableRegistry* DrawableRegistry::getInstance()
{
    auto& h = holder();
    const std::lock_guard<std::mutex> guard (h.lock);
    // Built under the lock so that two first callers cannot build two registries. The mutex is not
    // recursive, so the constructor must not call back into these static methods.
    if (h.registry == nullptr)
        h.registry = new DrawableRegistry();
    return h.registry;
}

DrawableRegistry* DrawableRegistry::acquire()
{
    auto& h = holder();
    const std::lock_guard<std::mutex> guard (h.lock);
    ++h.users;
    if (h.registry == nullptr)
        h.registry = new DrawableRegistry();
    return h.registry;
}

void DrawableRegistry::release()
{
    auto& h = holder();
    // Declared outside the locked block so that it is destroyed after the guard.
    std::unique_ptr<DrawableRegistry> doomed;
    {
        const std::lock_guard<std::mutex> guard (h.lock);
        // A release without a matching acquire leaves the count at 0 and the registry untouched.
        if (h.users > 0 && --h.users == 0)
        {
            doomed.reset (h.registry);
            // Cleared while still locked, so a concurrent getInstance builds a new registry and
            // does not return the one about to be deleted.
            h.registry = nullptr;
        }
    }
    // The images are deleted outside the lock.
}

int DrawableRegistry::getUserCount()
{
    auto& h = holder();
    const std::lock_guard<std::mutex> guard (h.lock);
    return h.users;
}

bool DrawableRegistry::exists()
{
    auto& h = holder();
    const std::lock_guard<std::mutex> guard (h.lock);
    return h.registry != nullptr;
}

juce::Drawable* DrawableRegistry::getDrawable (const juce::String& key) const
{
    const auto it = images.find (key);
    if (it == images.end())
        throw std::out_of_range ("invalid unordered_map<K, T> key");
    return it->second.get();
}

juce::Drawable* DrawableRegistry::getPackImage (const juce::String& name) const
{
    if (const auto it = packImages.find (name); it != packImages.end())
        return it->second.get();

    // If several keys normalise alike, the map's unspecified order decides which is found first;
    // only the exact lookup above tells them apart.
    const auto wanted = normalisedPackName (name);
    for (const auto& [key, drawable] : packImages)
        if (normalisedPackName (key) == wanted)
            return drawable.get();
    return nullptr;
}

juce::Drawable* getDrawable (const juce::String& key)
{
    return DrawableRegistry::getInstance()->getDrawable (key);
}

juce::Drawable* getPackImage (const juce::String& name)
{
    return DrawableRegistry::getInstance()->getPackImage (name);
}

void drawDrawableWithin (juce::Graphics& g, const juce::Drawable* drawable, juce::Rectangle<float> area,
                         juce::Colour colour, juce::RectanglePlacement placement)
{
    // An SVG that did not parse is stored as null and simply draws nothing.
    if (drawable == nullptr)
        return;
    auto outline = drawable->getOutlineAsPath();
    if (outline.isEmpty())
        return;
    outline.applyTransform (placement.getTransformToFit (outline.getBounds(), area));
    // The drawable's own colours play no part, and the colour stays set on the graphics context
    // afterwards.
    g.setColour (colour);
    g.fillPath (outline);
}
