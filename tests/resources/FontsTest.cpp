// The four embedded font faces: that the right files are embedded (their weight classes), that
// they load as typefaces of one display family and one text family, and the font-size scaling.
#include "resources/KvFonts.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The weight class (usWeightClass) from the font file's OS/2 table; 0 when the file has none.
int weightClass (const juce::MemoryBlock& file)
{
    const auto* bytes = static_cast<const juce::uint8*> (file.getData());
    const auto size = file.getSize();
    // Font files store numbers with the high byte first. A read that would pass the end of the
    // data gives 0, so a cut-off file ends in a weight of 0 and not in a read outside the block.
    auto be16 = [&] (size_t at) { return at + 2 <= size ? (bytes[at] << 8) | bytes[at + 1] : 0; };
    auto be32 = [&] (size_t at) { return at + 4 <= size ? ((juce::uint32) be16 (at) << 16) | (juce::uint32) be16 (at + 2) : 0u; };

    const int tables = be16 (4);
    for (int i = 0; i < tables; ++i)
    {
        // The table records follow a 12-byte header and take 16 bytes each, so the record with
        // index 2 begins at byte 44. The table's offset is stored 8 bytes into its record, and the
        // weight class 4 bytes into the table.
        const size_t record = 12 + 16 * (size_t) i;
        if (record + 16 <= size && std::memcmp (bytes + record, "OS/2", 4) == 0)
            return be16 (be32 (record + 8) + 4);
    }
    return 0;
}

struct FaceCase
{
    KvFontFace face;
    juce::Font (*getter) (float, float);
    int weight;
    const char* style;
    bool displayFamily;
};

// Two of the faces share weight 700 and the style Bold, so the weight can't tell them apart; the
// family test further down does.
const FaceCase faces[] = {
    { KvFontFace::extraBold, &getExtraBoldFont, 800, "ExtraBold", true },
    { KvFontFace::semiBold, &getSemiBoldFont, 600, "SemiBold", true },
    { KvFontFace::bold, &getBoldFont, 700, "Bold", true },
    { KvFontFace::main, &getMainFont, 700, "Bold", false },
};

// Installs a source for the extra height and removes it when the scope ends, also when an
// assertion leaves the test early. Without the reset, later font checks would get scaled heights.
struct ExtraHeightScope
{
    explicit ExtraHeightScope (ExtraFontHeightSource source) { setExtraFontHeightSource (source); }
    ~ExtraHeightScope() { setExtraFontHeightSource (nullptr); }
};
} // namespace

TEST (Fonts, EachFaceIsEmbeddedWithItsWeightAndLoads)
{
    for (const auto& c : faces)
    {
        SCOPED_TRACE (c.style);
        const auto file = getFontFileData (c.face);
        ASSERT_GT (file.getSize(), 1000u);
        EXPECT_EQ (file.getSize() >= 4 ? juce::String::fromUTF8 (static_cast<const char*> (file.getData()), 4) : "", "OTTO")
            << "an OpenType file with CFF outlines";
        EXPECT_EQ (weightClass (file), c.weight);

        const auto typeface = getFontTypeface (c.face);
        ASSERT_NE (typeface, nullptr);
        // Spaces are removed so that a style reported as "Extra Bold" matches "ExtraBold".
        EXPECT_EQ (typeface->getStyle().removeCharacters (" "), c.style);
        EXPECT_EQ (getFontTypeface (c.face), typeface) << "made once and kept";

        const auto font = c.getter (20.0f, 0.0f);
        // The getter must use the very typeface object that the lookup returned, not an equal one.
        EXPECT_EQ (font.getTypefacePtr(), typeface);
        EXPECT_GT (font.getStringWidthFloat ("Lurvex 4"), 40.0f);
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface->getGlyphPositions ("R", glyphs, offsets);
        // One character must give exactly one glyph, since the outline check below reads
        // glyphs[0].
        ASSERT_EQ (glyphs.size(), 1);
        juce::Path glyph;
        EXPECT_TRUE (typeface->getOutlineForGlyph (glyphs[0], glyph));
        EXPECT_FALSE (glyph.isEmpty());
    }
}

TEST (Fonts, DisplayFacesShareOneFamilyAndTheMainFaceIsAnother)
{
    const auto display = getFontTypeface (KvFontFace::extraBold)->getName();
    EXPECT_EQ (getFontTypeface (KvFontFace::semiBold)->getName(), display);
    EXPECT_EQ (getFontTypeface (KvFontFace::bold)->getName(), display);
    EXPECT_NE (getFontTypeface (KvFontFace::main)->getName(), display);
}

TEST (Fonts, HeightGrowsByTheFontSizeSettingAndKerningIsKept)
{
    {
        // The source returns a percentage: 20 turns a height of 15 into 15 * 1.2 = 18, and 10 in
        // the next block gives 16.5.
        ExtraHeightScope scope ([] { return 20; });
        EXPECT_FLOAT_EQ (getMainFont (15.0f, 0.0f).getHeight(), 18.0f);
        for (const auto& c : faces)
            EXPECT_FLOAT_EQ (c.getter (10.0f, 0.1f).getHeight(), 12.0f) << c.style;
    }
    {
        ExtraHeightScope scope ([] { return 10; });
        EXPECT_FLOAT_EQ (getBoldFont (15.0f, 0.1f).getHeight(), 16.5f);
        EXPECT_FLOAT_EQ (getBoldFont (15.0f, 0.1f).getExtraKerningFactor(), 0.1f);
    }
    // Both scopes have ended, so no source is installed and heights pass through unscaled.
    EXPECT_EQ (getExtraFontHeight(), 0) << "no source: no extra height";
    EXPECT_FLOAT_EQ (getSemiBoldFont (15.0f, 0.25f).getHeight(), 15.0f);
    EXPECT_FLOAT_EQ (getSemiBoldFont (15.0f, 0.25f).getExtraKerningFactor(), 0.25f);

    const struct
    {
        float height;
        int extra;
        float expected;
    } cases[] = {
        { 15.0f, 0, 15.0f },
        { 15.0f, 10, 16.5f },
        { 15.0f, 20, 18.0f },
        { 0.0f, 20, 0.0f },
        { 7.5f, 20, 9.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (scaleFontHeight (c.height, c.extra), c.expected);
}
