/*
 * Hands out juce fonts and typefaces built from font binaries compiled into the program. Each font
 * request takes the cached typeface of its face and scales the asked height by the percentage the
 * installed source reports at that moment. A changed setting therefore shows in the next font
 * made, not in fonts already handed out.
 */
#include "resources/KvFonts.h"

#include "LurvexFonts.h"

#include <atomic>

namespace
{
// Atomic, so the source can be swapped on one thread while another is making a font.
std::atomic<ExtraFontHeightSource> extraFontHeightSource { nullptr };

struct FontFile
{
    const char* data;
    int size;
};

// The main face leaves the switch and shares the last return, so a value outside the enumerators
// also gets the text face.
FontFile fileFor (KvFontFace face)
{
    switch (face)
    {
        case KvFontFace::extraBold: return { LurvexFonts::display_extrabold_otf, LurvexFonts::display_extrabold_otfSize };
        case KvFontFace::semiBold: return { LurvexFonts::display_semibold_otf, LurvexFonts::display_semibold_otfSize };
        case KvFontFace::bold: return { LurvexFonts::display_bold_otf, LurvexFonts::display_bold_otfSize };
        case KvFontFace::main: break;
    }
    return { LurvexFonts::text_bold_otf, LurvexFonts::text_bold_otfSize };
}

juce::Typeface::Ptr makeTypeface (KvFontFace face)
{
    const auto file = fileFor (face);
    return juce::Typeface::createSystemTypefaceFor (file.data, (size_t) file.size);
}

juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height, float extraKerning)
{
    juce::Font font (typeface);
    // With a setting of 10, a requested height of 20 becomes 22.
    font.setHeight (scaleFontHeight (height, getExtraFontHeight()));
    font.setExtraKerningFactor (extraKerning);
    return font;
}
} // namespace

void setExtraFontHeightSource (ExtraFontHeightSource source)
{
    extraFontHeightSource.store (source);
}

int getExtraFontHeight()
{
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // stores null in between.
    const auto source = extraFontHeightSource.load();
    return source != nullptr ? source() : 0;
}

float scaleFontHeight (float height, int extraFontHeight)
{
    // The float division keeps percentages below 100 from being cut to 0.
    return height * (1.0f + (float) extraFontHeight / 100.0f);
}

juce::Typeface::Ptr getFontTypeface (KvFontFace face)
{
    // Function-local statics: built once, thread-safe, kept until exit.
    switch (face)
    {
        case KvFontFace::extraBold:
        {
            // One static per case, so a face that is never asked for is never built.
            static const auto t = makeTypeface (KvFontFace::extraBold);
            return t;
        }
        case KvFontFace::semiBold:
        {
            static const auto t = makeTypeface (KvFontFace::semiBold);
            return t;
        }
        case KvFontFace::bold:
        {
            static const auto t = makeTypeface (KvFontFace::bold);
            return t;
        }
        case KvFontFace::main: break;
    }
    static const auto t = makeTypeface (KvFontFace::main);
    return t;
}

juce::MemoryBlock getFontFileData (KvFontFace face)
{
    // The block gets its own copy of the bytes, so the caller may change it freely.
    const auto file = fileFor (face);
    return { file.data, (size_t) file.size };
}

juce::Font getExtraBoldFont (float height, float extraKerning)
{
    return makeFont (getFontTypeface (KvFontFace::extraBold), height, extraKerning);
}

juce::Font getSemiBoldFont (float height, float extraKerning)
{
    return makeFont (getFontTypeface (KvFontFace::semiBold), height, extraKerning);
}

juce::Font getBoldFont (float height, float extraKerning)
{
    return makeFont (getFontTypeface (KvFontFace::bold), height, extraKerning);
}

juce::Font getMainFont (float height, float extraKerning)
{
    return makeFont (getFontTypeface (KvFontFace::main), height, extraKerning);
}
