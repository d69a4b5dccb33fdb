// Renders the embedded artwork onto one PNG for review, without a display:
//
//   lurvex_contact_sheet OUT.png
//       every interface image at its size in the 1024 by 768 layout and at twice that, beside
//       its one-colour silhouette (as drawDrawableWithin draws it), then the pack covers at card
//       size and samples of the four font faces.
//   lurvex_contact_sheet --rasterise IN.svg OUT.png WIDTH HEIGHT
//       draws an SVG file into a WIDTH x HEIGHT PNG (used to make the bitmap resources).
#include "resources/KvFonts.h"
#include "resources/KvImageRegistry.h"
#include "support/PngFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <vector>

namespace
{
const juce::Colour background (0xff1c1d25);
const juce::Colour cellBackground (0xff252835);
const juce::Colour labelColour (0xffa2a7c5);

// Approximate drawn sizes at 1024 by 768; keys not listed are drawn at 16 by 16.
const std::map<juce::String, juce::Point<int>>& layoutSizes()
{
    // Built on the first call and reused afterwards, so later lookups pay only for the search.
    // Each pair is width, then height.
    static const std::map<juce::String, juce::Point<int>> sizes {
        { "LURVEX_4_New_Logo", { 122, 33 } },
        { "LURVEX_4_LogoSource", { 120, 36 } },
        { "LurvexLogo3Ok", { 30, 30 } },
        { "undoOff", { 12, 12 } },
        { "undoOn", { 12, 12 } },
        { "redoOff", { 12, 12 } },
        { "redoOn", { 12, 12 } },
        { "settings", { 12, 12 } },
        { "settingsdown", { 12, 12 } },
        { "midilearn", { 12, 12 } },
        { "midilearnclicked", { 12, 12 } },
        { "info", { 12, 12 } },
        { "infoactive", { 12, 12 } },
        { "generationModeAIActive", { 14, 14 } },
        { "generationModeAIInactive", { 14, 14 } },
        { "PlayV2", { 14, 14 } },
        { "StopV2", { 14, 14 } },
        { "manual", { 64, 64 } },
        { "manualhover", { 64, 64 } },
        { "support", { 64, 64 } },
        { "supporthover", { 64, 64 } },
        { "website", { 64, 64 } },
        { "websitehover", { 64, 64 } },
        { "forum", { 64, 64 } },
        { "forumhover", { 64, 64 } },
        { "email", { 64, 64 } },
        { "emailhover", { 64, 64 } },
        { "youtube", { 64, 64 } },
        { "youtubehover", { 64, 64 } },
        { "dropMidiSequencerGeneral", { 72, 72 } },
        { "dropMidiSequencer1", { 36, 36 } },
        { "dropMidiSequencer2", { 36, 36 } },
        { "dropMidiSequencer3", { 36, 36 } },
        { "dropMidiSequencer4", { 36, 36 } },
        { "dropMidiSequencer5", { 36, 36 } },
        { "dropMidiSequencer6", { 36, 36 } },
        { "warning", { 34, 28 } },
        { "infinityActive", { 22, 18 } },
        { "infinityInactive", { 22, 18 } },
        { "disintegrationActive", { 22, 18 } },
        { "disintegrationInactive", { 22, 18 } },
        { "growActive", { 22, 18 } },
        { "growInactive", { 22, 18 } },
        { "infinityActivePitch", { 20, 20 } },
        { "infinityActiveVol", { 20, 20 } },
        { "infinityActiveBend", { 20, 20 } },
        { "arrowdullleft", { 8, 8 } },
        { "arrowdullright", { 8, 8 } },
        { "arrowwhiteleft", { 8, 8 } },
        { "arrowwhiteright", { 8, 8 } },
        { "ArrowLightLeftActive", { 12, 12 } },
        { "ArrowLightLeftInactive", { 12, 12 } },
        { "ArrowLightRightActive", { 12, 12 } },
        { "ArrowLightRightInactive", { 12, 12 } },
        { "ArrowLightUpActive", { 14, 14 } },
        { "ArrowLightUpInactive", { 14, 14 } },
        { "ArrowLightDownActive", { 14, 14 } },
        { "ArrowLightDownInactive", { 14, 14 } },
        { "menu", { 10, 10 } },
        { "menudown", { 10, 10 } },
        { "grid", { 12, 12 } },
        { "createDefault", { 18, 18 } },
        { "createSelected", { 18, 18 } },
        { "modeRemixOff", { 18, 18 } },
        { "modeRemixOn", { 18, 18 } },
        { "modeTempRandomOff", { 18, 18 } },
        { "modeTempRandomOn", { 18, 18 } },
        { "newriffedit", { 14, 14 } },
        { "OCT_DICE", { 14, 14 } },
        { "fillSliderTrack", { 110, 8 } },
        { "complexitySliderTrackActive", { 110, 10 } },
        { "complexitySliderTrackInactive", { 110, 10 } },
        { "copyRegionBackground", { 24, 24 } },
        { "sequencerModePlaybackOn", { 14, 14 } },
        { "sequencerModePlaybackOff", { 14, 14 } },
        { "sequencerModeKeyboardOn", { 16, 16 } },
        { "sequencerModeKeyboardOff", { 16, 16 } },
        { "LURVEX_4_2026_UI_PIANO_ROLL", { 256, 192 } },
        { "LURVEX42026INFOTABUI", { 256, 192 } },
        { "KvRiffViewDraft", { 256, 192 } },
        { "Draft", { 256, 192 } },
        { "Piano_Roll_Draft", { 256, 192 } },
    };
    return sizes;
}

// Layout and drawing both ask this function for the size, so a cell and the picture placed in it
// agree. A key without an entry gets 16 by 16 and cannot fail the run.
juce::Point<int> sizeOf (const juce::String& key)
{
    const auto& sizes = layoutSizes();
    const auto it = sizes.find (key);
    return it != sizes.end() ? it->second : juce::Point<int> { 16, 16 };
}

// Only the outermost type is tested, so an SVG that merely contains a picture still counts as
// vector art. A null pointer gives false, which makes the layout reserve the wider vector cell for
// it.
bool isBitmap (const juce::Drawable* d)
{
    return dynamic_cast<const juce::DrawableImage*> (d) != nullptr;
}

using lurvex::test::writePng;

// Returns the process exit code: 0 once the PNG is written, 1 on bad input or a failed write.
int rasterise (const juce::File& in, const juce::File& out, int width, int height)
{
    auto xml = juce::XmlDocument::parse (in);
    auto drawable = xml != nullptr ? juce::Drawable::createFromSVG (*xml) : nullptr;
    // Text that is not a number arrives here as 0, so a mistyped size is rejected together with an
    // unreadable SVG, before an image is allocated.
    if (drawable == nullptr || width <= 0 || height <= 0)
    {
        std::cerr << "cannot rasterise " << in.getFullPathName() << "\n";
        return 1;
    }
    // The final argument clears the pixels, so whatever the SVG leaves unpainted stays
    // transparent.
    juce::Image image (juce::Image::ARGB, width, height, true);
    {
        // The enclosing block ends the drawing context before the image is handed to writePng.
        juce::Graphics g (image);
        // The SVG's own size maps onto the picture; its content keeps its place in the view box.
        const auto w = (float) xml->getDoubleAttribute ("width", width);
        // A missing attribute falls back to the output size, which makes the scale 1 on that axis.
        // An SVG 24 wide drawn to a 48 wide PNG is scaled by 2. The axes are scaled separately, so
        // a different aspect ratio stretches the picture.
        const auto h = (float) xml->getDoubleAttribute ("height", height);
        drawable->draw (g, 1.0f, juce::AffineTransform::scale ((float) width / w, (float) height / h));
    }
    return writePng (image, out) ? 0 : 1;
}

// Works in two passes: the first places every cell and adds up the height, the second draws. The
// image cannot be created earlier because its height depends on how the rows wrap.
int contactSheet (const juce::File& out)
{
    // Held until the matching release near the end. The drawables used below are borrowed from the
    // registry, so all drawing has to happen before that release.
    auto* registry = DrawableRegistry::acquire();

    std::vector<juce::String> keys;
    for (const auto& entry : registry->getImages())
        keys.push_back (entry.first);
    // Natural order compares runs of digits as numbers, so a name ending in 9 comes before one
    // ending in 10.
    std::sort (keys.begin(), keys.end(), [] (const auto& a, const auto& b) { return a.compareNatural (b) < 0; });

    const int sheetWidth = 1800, pad = 8, labelHeight = 14;
    // The area is the outer box, including the padding and the label strip.
    struct Cell
    {
        juce::String key;
        juce::Rectangle<int> area;
    };
    std::vector<Cell> cells;
    int x = pad, y = pad, rowHeight = 0;
    for (const auto& key : keys)
    {
        const auto size = sizeOf (key);
        const bool bitmap = isBitmap (registry->getDrawable (key));
        // A vector cell holds the picture once at layout size and twice at double size; a bitmap
        // cell holds it once. For 16 by 16 vector art the content needs 104, is raised to the
        // minimum of 120 that leaves room for the label, and becomes 136 with padding.
        const int w = std::max (120, size.x + pad + (bitmap ? 0 : 2 * (2 * size.x + pad))) + 2 * pad;
        // The 38 added here is what drawing takes away again: 22 for the label strip and 8 each at
        // top and bottom. Change both places together.
        const int h = (bitmap ? size.y : 2 * size.y) + labelHeight + 3 * pad;
        // Cells 136 wide advance by 144, so twelve fit in a row: the twelfth ends at 1728, while a
        // thirteenth would end at 1872 and wraps.
        if (x + w > sheetWidth)
        {
            x = pad;
            y += rowHeight + pad;
            rowHeight = 0;
        }
        cells.push_back ({ key, { x, y, w, h } });
        x += w + pad;
        // The tallest cell sets the row's height, so the next row clears all of them.
        rowHeight = std::max (rowHeight, h);
    }
    // The last row never reaches the wrap branch, so its height is added here.
    y += rowHeight + 2 * pad;
    const int coversTop = y;
    const int coverW = 300, coverH = 83;
    // Reserves three rows of three covers, 105 per row. The grid below does not check this limit,
    // so a tenth cover would run into the font samples unless this grows.
    y += 3 * (coverH + labelHeight + pad) + pad;
    const int fontsTop = y;
    y += 4 * 40 + pad;

    juce::Image sheet (juce::Image::ARGB, sheetWidth, y, true);
    juce::Graphics g (sheet);
    g.fillAll (background);
    const auto label = getMainFont (11.0f, 0.05f);

    for (const auto& cell : cells)
    {
        auto* d = registry->getDrawable (cell.key);
        const auto size = sizeOf (cell.key);
        auto r = cell.area;
        g.setColour (cellBackground);
        g.fillRoundedRectangle (r.toFloat(), 4.0f);
        g.setColour (labelColour);
        g.setFont (label);
        // removeFromBottom also shortens the rectangle, so the artwork area that remains lies
        // above the label.
        g.drawText (cell.key, r.removeFromBottom (labelHeight + pad).withTrimmedLeft (pad), juce::Justification::centredLeft);
        r.reduce (pad, pad);
        // Tested after the label is drawn, so a key without a drawable shows up as a named, empty
        // cell.
        if (d == nullptr)
            continue;
        const juce::Rectangle<float> one ((float) r.getX(), (float) r.getY(), (float) size.x, (float) size.y);
        d->drawWithin (g, one, juce::RectanglePlacement::centred, 1.0f);
        if (isBitmap (d))
            continue;
        // For 16 by 16 art the three pictures start 0, 24 and 64 from the left edge of the
        // content.
        const juce::Rectangle<float> two (one.getRight() + pad, (float) r.getY(), 2.0f * size.x, 2.0f * size.y);
        d->drawWithin (g, two, juce::RectanglePlacement::centred, 1.0f);
        drawDrawableWithin (g, d, two.translated (two.getWidth() + pad, 0.0f), juce::Colour (0xffeeeeee),
                            juce::RectanglePlacement::centred);
    }

    // Serves as grid position and as the cover count printed at the end.
    int i = 0;
    for (const auto& entry : registry->getPackImages())
    {
        // The remainder picks the column and the quotient the row: cover 4 lands in column 1, row
        // 1, at x 324 and 105 below the top of the section.
        const juce::Rectangle<int> area (pad + (i % 3) * (coverW + 2 * pad), coversTop + (i / 3) * (coverH + labelHeight + pad),
                                         coverW, coverH);
        // An entry without an image still gets its label and its place in the grid.
        if (entry.second != nullptr)
            entry.second->drawWithin (g, area.toFloat(), juce::RectanglePlacement::fillDestination, 1.0f);
        g.setColour (labelColour);
        g.setFont (label);
        g.drawText (entry.first, area.withY (area.getBottom()).withHeight (labelHeight), juce::Justification::centredLeft);
        ++i;
    }
    // A larger cover, as the cards are drawn on a big window.
    if (auto* cover = registry->getPackImage ("Hook Riffs 1600"))
        cover->drawWithin (g, juce::Rectangle<float> (3.0f * (coverW + 2 * pad) + pad, (float) coversTop, 2.0f * coverW, 2.0f * coverH),
                           juce::RectanglePlacement::fillDestination, 1.0f);

    // Paired by index with the names below; the loop bound and the height reserved for the samples
    // also assume four entries.
    const juce::Font faces[] { getExtraBoldFont (28.0f, 0.1f), getSemiBoldFont (28.0f, 0.1f),
                               getBoldFont (28.0f, 0.1f), getMainFont (28.0f, 0.1f) };
    const char* names[] { "Display extra bold 800", "Display semi bold 600", "Display bold 700", "Main: text bold 700" };
    for (int f = 0; f < 4; ++f)
    {
        g.setFont (faces[f]);
        g.setColour (juce::Colour (0xffeeeeee));
        g.drawText (juce::String (names[f]) + ": Lurvex 4 riffs 1/16T  DICE REMIX INSTANT",
                    pad, fontsTop + f * 40, sheetWidth - 2 * pad, 36, juce::Justification::centredLeft);
    }

    const bool ok = writePng (sheet, out);
    DrawableRegistry::release();
    std::cout << (ok ? "wrote " : "could not write ") << out.getFullPathName() << " (" << keys.size()
              << " images, " << i << " pack covers)\n";
    return ok ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    // Must outlive both modes, since they use JUCE graphics classes; it shuts JUCE down when main
    // returns.
    juce::ScopedJuceInitialiser_GUI gui;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // Six arguments are the program name, the flag and its four values. Relative paths are
    // resolved against the working directory, and absolute ones are used unchanged.
    if (argc == 6 && juce::String (argv[1]) == "--rasterise")
        return rasterise (cwd.getChildFile (argv[2]), cwd.getChildFile (argv[3]),
                          juce::String (argv[4]).getIntValue(), juce::String (argv[5]).getIntValue());
    if (argc == 2)
        return contactSheet (cwd.getChildFile (argv[1]));
    std::cerr << "usage: lurvex_contact_sheet OUT.png | --rasterise IN.svg OUT.png WIDTH HEIGHT\n";
    // Wrong usage returns 2, which lets a calling script tell it from a failed run, which returns
    // 1.
    return 2;
}
