// The default look-and-feel, the shared texts and palette, and the small drawing and fade
// helpers, each checked on its own (images drawn offscreen, components without a window).
#include "support/TestSupport.h"
#include "support/UiHarness.h"

#include "ui/common/KvDefaultLAF.h"
#include "ui/common/KvPalette.h"
#include "ui/common/KvUiHelpers.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// Returns a cleared ARGB image with the fill drawn over it. The temporary Graphics ends with its
// statement, so drawing is complete before the image is returned; the default transparent fill
// changes nothing.
juce::Image blankImage (int w, int h, juce::Colour fill = juce::Colours::transparentBlack)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics (image).fillAll (fill);
    return image;
}

bool imagesEqual (const juce::Image& a, const juce::Image& b)
{
    // Walks the size of a alone, so both images should have the same dimensions, as the 300 x 30
    // ones compared below do.
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// Pixels of the text colour (exactly) in an image of a drawn button.
int pixelsOf (const juce::Image& image, juce::Colour colour)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y) == colour ? 1 : 0;
    return n;
}
} // namespace

TEST (SharedTexts, NamesAndIdentifiers)
{
    ASSERT_EQ (genreNames.size(), 68);
    EXPECT_EQ (genreNames[0], "-");
    EXPECT_EQ (genreNames[1], "Afro");
    // Dubstep stands before Disco, so the list is not in strict alphabetical order; the test pins
    // positions, not just the set of names.
    EXPECT_EQ (genreNames[18], "Dubstep");
    EXPECT_EQ (genreNames[19], "Disco");
    EXPECT_EQ (genreNames[22], "Drum & Bass");
    EXPECT_EQ (genreNames[67], "World");

    ASSERT_EQ (divisionNames.size(), 14);
    EXPECT_EQ (divisionNames[0], "4/1");
    EXPECT_EQ (divisionNames[4], "1/2T");
    EXPECT_EQ (divisionNames[13], "1/64");

    EXPECT_EQ (presetDocumentName, "brimsonwerk.lurvex4_Preset");
    EXPECT_EQ (libraryDocumentName, "brimsonwerk.lurvex4_PresetLibrary");
    EXPECT_EQ (packDocumentName, "brimsonwerk.lurvex4_Pack");
    EXPECT_EQ (packFileExtension, "qvpack");

    EXPECT_TRUE (smartFolderEmptyText.contains ("magic. \n Mark")) << "a blank on each side of the line feed";
    EXPECT_TRUE (smartFolderEmptyText.contains ("do it's magic")) << "the text as the user knows it";
    EXPECT_TRUE (emptyRemixText.startsWith ("it is not possible"));

    const auto& help = KvHelpTexts::all();
    EXPECT_EQ (help.size(), 48);
    // A set drops duplicates, so the sizes agree only if no text occurs twice.
    std::set<juce::String> unique (help.begin(), help.end());
    EXPECT_EQ (unique.size(), 48u) << "a text two panels show is one constant";
    EXPECT_TRUE (KvHelpTexts::remixMode.startsWith (" Switch")) << "with its leading blank";
    EXPECT_TRUE (KvHelpTexts::bendShapes.contains ("seqencer"));
    EXPECT_TRUE (KvHelpTexts::internalSynth.contains ("riffes"));
}

TEST (SharedTexts, Palette)
{
    EXPECT_EQ (windowBackground.getARGB(), 0xff1c1d25u);
    EXPECT_EQ (primaryText.getARGB(), 0xffeeeeeeu);
    EXPECT_EQ (secondaryText.getARGB(), 0xff9398b7u);
    EXPECT_EQ (darkFill.getARGB(), 0xff252835u);
    EXPECT_EQ (warningBackground.getARGB(), 0xff232832u);
    const juce::uint32 riffs[] = { 0xff59edfd, 0xff84f5b3, 0xffd5f2a3, 0xffff9ac1, 0xffc1a7ed, 0xff92abff };
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (riffColours[i].getARGB(), riffs[i]) << i;
}

TEST (DefaultLook, SharedScaleIsReadThroughThePointer)
{
    KvDefaultLAF own;
    EXPECT_EQ (*own.uiScale, 1.0f);
    // Without an argument the look points to its own member, so uiScale can be read without a null
    // check.
    EXPECT_EQ (own.uiScale, &own.ownUiScale);

    float editorScale = 1.0f;
    KvDefaultLAF editorLook (&editorScale);
    // Both looks get the pointer held by editorLook, not a copy of the number, so all three read
    // editorScale. That float must therefore outlive them, and it does, being declared first.
    KvDefaultLAF derivedA (editorLook.uiScale), derivedB (editorLook.uiScale);
    EXPECT_EQ (derivedA.ownUiScale, 1.0f);
    editorScale = 6.0f;
    EXPECT_EQ (*derivedA.uiScale, 6.0f);
    EXPECT_EQ (*derivedB.uiScale, 6.0f);

    juce::Component withLook, without;
    withLook.setLookAndFeel (&derivedA);
    EXPECT_EQ (KvDefaultLAF::getUiScaleOf (withLook, 3.0f), 6.0f);
    // A component without a KvDefaultLAF gets the fallback passed in, 3.0; the other one ignores
    // it and reads 6.0 through the pointer.
    EXPECT_EQ (KvDefaultLAF::getUiScaleOf (without, 3.0f), 3.0f);
    withLook.setLookAndFeel (nullptr);
}

TEST (DefaultLook, TextButtonsAreCapsulesWithTextLitWhenOnOrDown)
{
    KvDefaultLAF look;
    juce::TextButton button ("HELLO");
    button.setLookAndFeel (&look);
    button.setBounds (0, 0, 120, 40);

    const auto draw = [&] (bool toggled, bool down) {
        button.setToggleState (toggled, juce::dontSendNotification);
        auto image = blankImage (120, 40);
        juce::Graphics g (image);
        // Red is passed as the button colour, yet the checks expect darkFill or the pressed shade:
        // the look chooses the face itself and ignores this argument.
        look.drawButtonBackground (g, button, juce::Colours::red, false, down);
        look.drawButtonText (g, button, false, down);
        return image;
    };

    const auto idle = draw (false, false);
    EXPECT_EQ (idle.getPixelAt (60, 2), darkFill) << "the capsule's face";
    EXPECT_EQ (idle.getPixelAt (0, 0).getAlpha(), 0) << "rounded ends leave the corners empty";
    EXPECT_GT (pixelsOf (idle, juce::Colour (0xff4c4f58)), 0);
    EXPECT_EQ (pixelsOf (idle, primaryText), 0);

    const auto toggled = draw (true, false);
    EXPECT_GT (pixelsOf (toggled, primaryText), 0) << "toggled on, not pressed";
    const auto down = draw (false, true);
    EXPECT_EQ (down.getPixelAt (60, 2), juce::Colour (0xff262b35));
    EXPECT_GT (pixelsOf (down, primaryText), 0);

    // The font follows the button's own height, whatever height the framework passes.
    EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 10).getHeight(), look.getTextButtonFont (button, 400).getHeight());
    button.setSize (120, 80);
    // The font is 43 % of the button's height: 80 * 0.43 = 34.4. The 10 passed in has no
    // influence.
    EXPECT_NEAR (look.getTextButtonFont (button, 10).getHeight(), 80.0f * 0.43f, 0.5f);
    button.setLookAndFeel (nullptr);
}

TEST (DefaultLook, TooltipOpensAwayFromTheCentreAndStaysInside)
{
    KvDefaultLAF look;
    const juce::Rectangle<int> parent (0, 0, 1000, 800);
    const auto tip = look.getTooltipBounds ("Undo last action", { 100, 100 }, parent);
    // The tip's size depends on the font, so it is measured once and the expected positions are
    // built from it.
    const int w = tip.getWidth(), h = tip.getHeight();
    EXPECT_GT (w, 20);
    EXPECT_GT (h, 20);

    struct Case
    {
        juce::Point<int> pointer;
        juce::Point<int> expected;
    };
    // The gap differs by side. To the right or below, the tip starts 24 px across or 6 px down
    // from the pointer; to the left or above, it ends 12 px or 6 px before it, which is why w and
    // h are subtracted. In a parent of 1000 x 800 the sides change past 500 and 400.
    const Case cases[] = {
        { { 100, 100 }, { 124, 106 } },          // upper left: right of and below the pointer
        { { 700, 100 }, { 700 - w - 12, 106 } }, // right half: to the left
        { { 100, 600 }, { 124, 600 - h - 6 } },  // lower half: above
        { { 700, 600 }, { 700 - w - 12, 600 - h - 6 } },
        { { 500, 400 }, { 524, 406 } }, // the centre itself counts as upper left
        { { 990, 5 }, { 990 - w - 12, 11 } },
        { { 2, 795 }, { 26, 795 - h - 6 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pointer.toString());
        EXPECT_EQ (look.getTooltipBounds ("Undo last action", c.pointer, parent), juce::Rectangle<int> (c.expected.x, c.expected.y, w, h));
    }

    // Larger than the parent area: cut to its size and moved to its edge.
    const juce::Rectangle<int> tiny (50, 50, 40, 10);
    // The tip is cut to 40 x 10, which leaves 50, 50 as the single position inside the area.
    EXPECT_EQ (look.getTooltipBounds ("Undo last action", { 60, 52 }, tiny), tiny);

    // A long tip wraps into lines no wider than 800 pixels.
    const auto layout = KvDefaultLAF::layoutTooltipText (KvHelpTexts::quantizeRemix + " " + KvHelpTexts::quantizeRemix, primaryText);
    EXPECT_LE (layout.getWidth(), 800.0f);
    EXPECT_GE (layout.getNumLines(), 2);
}

TEST (DefaultLook, TitleBarAndTooltipDrawing)
{
    KvDefaultLAF look;
    // The last argument keeps the window off the desktop, so it cannot be active and its title is
    // drawn in the inactive colour.
    juce::DocumentWindow window ("Lurvex 4", windowBackground, 0, false);

    for (auto size : { juce::Point<int> (0, 30), juce::Point<int> (300, 0) })
    {
        auto image = blankImage (300, 30, juce::Colours::red);
        juce::Graphics g (image);
        look.drawDocumentWindowTitleBar (window, g, size.x, size.y, 0, 0, nullptr, true);
        EXPECT_TRUE (imagesEqual (image, blankImage (300, 30, juce::Colours::red))) << "an empty bar draws nothing";
    }

    auto bar = blankImage (300, 30, juce::Colours::red);
    {
        juce::Graphics g (bar);
        // The title space passed in is 0 wide, and the title must appear all the same.
        look.drawDocumentWindowTitleBar (window, g, 300, 30, 0, 0, nullptr, true);
    }
    EXPECT_EQ (bar.getPixelAt (2, 2), windowBackground);
    EXPECT_GT (pixelsOf (bar, secondaryText), 0) << "an inactive window's title";

    auto tip = blankImage (200, 40);
    {
        juce::Graphics g (tip);
        look.drawTooltip (g, "Undo last action", 200, 40);
    }
    EXPECT_EQ (tip.getPixelAt (100, 2), juce::Colour (0xff2b2b3b));
    EXPECT_EQ (tip.getPixelAt (0, 0).getAlpha(), 0) << "rounded corners stay transparent";
}

TEST (UiHelpers, FormatSigned)
{
    const std::pair<int, const char*> cases[] = { { 0, "0" }, { 12, "+12" }, { 1, "+1" }, { -24, "-24" }, { -1, "-1" } };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (formatSigned (value), text) << value;
}

TEST (UiHelpers, FadesHideAtOnceAndShowThroughTheAnimator)
{
    // Neither component is on the desktop yet, so nothing is showing; the first half of the test
    // runs in this state and the second after DesktopWindow has taken parent.
    juce::Component parent, c;
    parent.setBounds (0, 0, 100, 100);
    c.setBounds (10, 10, 20, 20);
    parent.addAndMakeVisible (c);
    auto& animator = juce::Desktop::getInstance().getAnimator();

    fadeIn (nullptr, 100, false);
    fadeOut (nullptr, 100, false);

    fadeIn (&c, 100, false);
    EXPECT_FALSE (animator.isAnimating (&c)) << "already visible at full alpha";

    fadeOut (&c, 0, false);
    EXPECT_FALSE (c.isVisible());
    EXPECT_FALSE (animator.isAnimating (&c)) << "no animation for a zero duration";

    fadeIn (&c, 100, false);
    EXPECT_TRUE (c.isVisible());
    EXPECT_TRUE (animator.isAnimating (&c));
    // The fade starts below full alpha and leaves the rest to the animator, which needs the
    // message loop to run; hence the pumping, with a limit of 2000 ms for a fade of 100 ms.
    EXPECT_LT (c.getAlpha(), 1.0f);
    EXPECT_TRUE (lurvex::test::pumpMessagesUntil ([&] { return ! animator.isAnimating (&c); }, 2000));
    EXPECT_EQ (c.getAlpha(), 1.0f);
    // The animator moves components as well as fading them, so the target bounds of a fade must be
    // the current ones.
    EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (10, 10, 20, 20));

    // Off screen it is only hidden; on screen the alpha of the hidden component runs down unseen.
    fadeOut (&c, 100, false);
    EXPECT_FALSE (c.isVisible());
    EXPECT_FALSE (animator.isAnimating (&c));
    // Off screen, fadeOut leaves alpha alone, so setVisible is enough to bring the component back
    // at full strength, as the next step does.
    EXPECT_EQ (c.getAlpha(), 1.0f);

    c.setVisible (true);
    lurvex::test::DesktopWindow window (parent);
    ASSERT_TRUE (c.isShowing());
    fadeOut (&c, 100, false);
    EXPECT_FALSE (c.isVisible());
    EXPECT_TRUE (animator.isAnimating (&c));
    EXPECT_TRUE (lurvex::test::pumpMessagesUntil ([&] { return ! animator.isAnimating (&c); }, 2000));
    // The component ends hidden and at alpha 0, so making it visible would not be enough to show
    // it again; its alpha has to be raised as well.
    EXPECT_EQ (c.getAlpha(), 0.0f);
}

TEST (UiHelpers, SoftRoundedShapeAndShadows)
{
    // Radii are clamped separately: a very round corner on a wide box makes a stadium.
    const juce::Rectangle<float> r (10.0f, 10.0f, 200.0f, 40.0f);
    // 100 and 20 are half the width and half the height, the largest radii the box can take.
    const auto path = makeSoftRoundedRectangle (r, 100.0f, 20.0f);
    EXPECT_EQ (path.getBounds(), r);
    EXPECT_TRUE (path.contains (110.0f, 12.0f));
    EXPECT_FALSE (path.contains (11.0f, 11.0f));

    // The first two flags curve the top corners, the last two the bottom ones. A point half a
    // pixel in from the corner is inside at the square bottom left and outside at the round top
    // left.
    const auto squareBottom = makeSoftRoundedRectangle (r, 10.0f, 10.0f, true, true, false, false);
    EXPECT_TRUE (squareBottom.contains (10.5f, 49.5f));
    EXPECT_FALSE (squareBottom.contains (10.5f, 10.5f));

    auto image = blankImage (300, 100);
    {
        juce::Graphics g (image);
        juce::DropShadow shadow (juce::Colours::black.withAlpha (0.4f), 8, {});
        drawSoftRoundedShadow (g, shadow, r, 1000.0f);
    }
    EXPECT_GT (image.getPixelAt (110, 30).getAlpha(), 0) << "the shadow fills under the box";

    // Five layers even for a box of width 0: the widest reaches 5 units to each side.
    auto layered = blankImage (40, 40);
    {
        juce::Graphics g (layered);
        drawLayeredShadow (g, { 20.0f, 10.0f, 0.0f, 20.0f }, 2.0f);
    }
    // The box is the line x = 20, so the widest layer spans 15 to 25. Columns 16 and 23 fall
    // inside it, 10 and 30 outside.
    EXPECT_GT (layered.getPixelAt (16, 20).getAlpha(), 0);
    EXPECT_GT (layered.getPixelAt (23, 20).getAlpha(), 0);
    EXPECT_EQ (layered.getPixelAt (10, 20).getAlpha(), 0);
    EXPECT_EQ (layered.getPixelAt (30, 20).getAlpha(), 0);
}
