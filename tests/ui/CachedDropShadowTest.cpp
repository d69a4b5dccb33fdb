// The kept shadow outline must give the framework's drop shadow pixel for pixel: when it is drawn
// afresh, when it is only laid down again, under clips that cut the shadow, at physical scales 1
// and 2, and after the path or the shadow changes.
#include "ui/common/KvUiHelpers.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace
{
// A frame with a background that is neither plain nor opaque everywhere, so any difference in how
// the shadow is laid over it shows.
juce::Image backdrop (float scale)
{
    const int size = juce::roundToInt (160.0f * scale);
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff404a63), 0.0f, 0.0f, juce::Colour (0x80b0c0d0), (float) size, (float) size, false));
    g.fillAll();
    return image;
}

juce::Image drawn (float scale, juce::Rectangle<int> clip, const std::function<void (juce::Graphics&)>& draw)
{
    auto image = backdrop (scale);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    if (! clip.isEmpty())
        g.reduceClipRegion (clip);
    draw (g);
    return image;
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                ++count;
    return count;
}

juce::Path ellipse (float x, float y, float w, float h)
{
    juce::Path p;
    p.addEllipse (x, y, w, h);
    return p;
}
} // namespace

TEST (CachedDropShadow, IsTheFrameworkShadowPixelForPixel)
{
    struct Case
    {
        const char* what;
        juce::DropShadow shadow;
        juce::Path path;
    };
    const Case cases[] = {
        { "disc", juce::DropShadow (juce::Colour (0x66000000), 13, { 0, 4 }), ellipse (30.3f, 28.6f, 81.0f, 81.0f) },
        { "small disc", juce::DropShadow (juce::Colour (0x66000000), 1, { 0, 0 }), ellipse (60.0f, 60.0f, 9.5f, 9.5f) },
        { "pill", juce::DropShadow (juce::Colour (0x50000000), 6, { 0, 2 }), makeSoftRoundedRectangle ({ 20.5f, 50.25f, 110.0f, 37.0f }, 18.5f, 18.5f) },
        { "pill moved", juce::DropShadow (juce::Colour (0x50000000), 6, { 0, 2 }), makeSoftRoundedRectangle ({ 27.5f, 50.25f, 110.0f, 37.0f }, 18.5f, 18.5f) },
        { "wider blur", juce::DropShadow (juce::Colour (0x50000000), 9, { 0, 2 }), makeSoftRoundedRectangle ({ 27.5f, 50.25f, 110.0f, 37.0f }, 18.5f, 18.5f) },
        { "other offset", juce::DropShadow (juce::Colour (0x50000000), 9, { 3, -2 }), makeSoftRoundedRectangle ({ 27.5f, 50.25f, 110.0f, 37.0f }, 18.5f, 18.5f) },
        { "other colour", juce::DropShadow (juce::Colour (0xc0102040), 9, { 3, -2 }), makeSoftRoundedRectangle ({ 27.5f, 50.25f, 110.0f, 37.0f }, 18.5f, 18.5f) },
    };
    // No clip; a clip holding the whole shadow; clips that cut it (drawn afresh).
    const juce::Rectangle<int> clips[] = { {}, { 2, 2, 156, 156 }, { 0, 0, 70, 160 }, { 40, 66, 50, 20 } };

    for (float scale : { 1.0f, 2.0f })
    {
        // One cache through every case and clip, as a component keeps it from frame to frame.
        KvCachedDropShadow cache;
        for (const auto& c : cases)
            for (const auto clip : clips)
            {
                SCOPED_TRACE (juce::String (c.what) + " clip " + clip.toString() + " scale " + juce::String (scale));
                const auto fresh = drawn (scale, clip, [&] (juce::Graphics& g) { c.shadow.drawForPath (g, c.path); });
                const auto throughCache = [&] (juce::Graphics& g) { cache.drawForPath (g, c.shadow, c.path); };
                EXPECT_EQ (differingPixels (fresh, drawn (scale, clip, throughCache)), 0);
                EXPECT_EQ (differingPixels (fresh, drawn (scale, clip, throughCache)), 0);
            }
    }
}
