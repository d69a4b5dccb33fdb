// The info view: its link row's layout, the links' hover colours and addresses (opened through a
// replaced opener, so no browser starts), the paragraph's tabs and the view in the editor at two
// sizes, checked in saved screenshots.
#include "support/UiHarness.h"

#include "resources/KvFonts.h"
#include "resources/KvImageRegistry.h"
#include "ui/common/KvInfoPanel.h"
#include "ui/controls/KvHeaderPanel.h"

#include <gtest/gtest.h>

using namespace lurvex::test;

namespace
{
using R = juce::Rectangle<int>;
using Link = KvInfoPanel::KvHyperlinkButton;

// Records the addresses the links open instead of starting a browser.
struct OpenedAddresses
{
    OpenedAddresses()
    {
        saved = Link::urlOpener();
        // The lambda captures this, so the recorder must stay in scope, at the same place, for as
        // long as links can be clicked. Passing false to toString leaves out query parameters, so
        // the recorded text is the bare address.
        Link::urlOpener() = [this] (const juce::URL& url) { addresses.add (url.toString (false)); };
    }
    // Runs on early exits too, so a failed ASSERT in the middle of a test cannot leave later tests
    // with an opener that points to a dead recorder.
    ~OpenedAddresses() { Link::urlOpener() = saved; }
    Link::UrlOpener saved;
    juce::StringArray addresses;
};

// Counts exact matches over the half-open area, right and bottom edges excluded. Anti-aliased edge
// pixels are blends and do not match, so callers test for zero or more than zero, not for a fixed
// count. Pixels outside the image read as transparent black and add nothing for the two opaque
// colours used here.
int countColour (const juce::Image& image, R area, juce::Colour colour)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += image.getPixelAt (x, y) == colour ? 1 : 0;
    return n;
}

const juce::Colour blue (0xff94cdfa), soft (0xffa2a7c5);
} // namespace

TEST (InfoPanel, LinkRowLayoutAndAddresses)
{
    DrawableRegistry::acquire();
    {
        // The inner block destroys the panel before the registry is released below, so the panel
        // does not outlive the hold on its icons.
        KvInfoPanel panel;
        panel.setSize (1024, 768);
        EXPECT_TRUE (panel.isOpaque());
        EXPECT_TRUE (panel.getName().isEmpty());

        const char* captions[] = { "Manual", "Videos", "Support", "Website", "Forum", "Join Us" };
        for (int i = 0; i < 6; ++i)
        {
            auto& link = *panel.links[(size_t) i];
            EXPECT_EQ (link.text, captions[i]);
            // The row takes a quarter of the height, centred: 768 / 4 = 192, from 384 - 96 = 288
            // to 384 + 96 = 480.
            EXPECT_EQ (link.getY(), 288);
            EXPECT_EQ (link.getBottom(), 480);
            EXPECT_NEAR (link.getWidth(), 162, 1);
            EXPECT_NE (link.normalImage, nullptr);
            EXPECT_NE (link.hoverImage, nullptr);
            if (i > 0)
            {
                EXPECT_EQ (link.getX(), panel.links[(size_t) i - 1]->getRight()) << "each starts where the one before ends";
            }
        }
        // The row is 95 % of the width, centred: 1024 * 0.95 = 972.8, which leaves 25.6 on each
        // side, rounded to 26. A sixth of the row is 162.1, hence the width of about 162 above.
        EXPECT_EQ (panel.links[0]->getX(), 26);
        EXPECT_EQ (panel.links[0]->url, panel.links[2]->url) << "Manual and Support";
        EXPECT_EQ (panel.links[0]->url.toString (false), KvInfoPanel::helpCentreAddress);

        // A narrow panel: the row keeps its proportions, never a negative width.
        panel.setSize (3, 10);
        // A sixth of 3 * 0.95 is 0.475 px, so rounding decides whether a link gets one pixel or
        // none.
        EXPECT_GE (panel.links[5]->getWidth(), 0);
    }
    DrawableRegistry::release();
}

TEST (InfoPanel, ParagraphTabsAreDrawnAsSpaces)
{
    const auto& text = KvInfoPanel::paragraphText;
    EXPECT_TRUE (text.contains ("support,\t\t\t\t\t\t  \r\nor you")) << "six tabs and two spaces, then the line break";
    const auto drawn = KvInfoPanel::withTabsAsSpaces (text);
    EXPECT_FALSE (drawn.containsChar ('\t'));
    // Equal lengths show that a tab becomes exactly one blank, not a run up to the next tab stop.
    EXPECT_EQ (drawn.length(), text.length());
    EXPECT_TRUE (drawn.contains ("support,        \r\nor you")) << "the text is kept, line break included";

    // Every blank of the drawn text lays out as an empty glyph in the embedded face.
    const auto font = getMainFont (12.0f, 0.1f);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, drawn.upToFirstOccurrenceOf ("\r", false, false), 0.0f, 0.0f);
    int blanks = 0;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        const auto& glyph = glyphs.getGlyph (i);
        if (glyph.getCharacter() != ' ')
            continue;
        ++blanks;
        juce::Path outline;
        glyph.createPath (outline);
        EXPECT_TRUE (outline.isEmpty()) << i;
    }
    // Without this the loop could pass without having checked a single blank; 6 tabs and 2 spaces
    // make at least 8.
    EXPECT_GE (blanks, 8);
}

TEST (InfoPanel, LinksTurnBlueUnderThePointerAndOpenTheirAddress)
{
    // Declared before the fixture and so destroyed after it: the saved opener comes back once the
    // editor is gone.
    OpenedAddresses opened;
    EditorFixture f;
    auto& e = *f.editor;
    f.input->click (e.headerPanel->logoButton);
    pumpMessagesUntil ([&] { return e.currentView == KvEditor::Info; });
    ASSERT_EQ (e.currentView, KvEditor::Info);
    auto& panel = *e.infoPanel;
    auto& forum = *panel.links[4];
    ASSERT_TRUE (forum.isShowing());

    const R caption (0, forum.getHeight() / 2, forum.getWidth(), forum.getHeight() / 2);
    const R icon (0, 0, forum.getWidth(), forum.getHeight() / 2);
    f.input->move ({ 5.0f, 5.0f }, &panel);
    pumpMessages (20);
    auto rest = snapshotOf (forum);
    EXPECT_GT (countColour (rest, caption, soft), 0);
    EXPECT_EQ (countColour (rest, caption, blue), 0);
    EXPECT_GT (countColour (rest, icon, soft), 0) << "the icon is recoloured too";

    f.input->move (forum.getLocalBounds().getCentre().toFloat(), &forum);
    pumpMessages (20);
    ASSERT_TRUE (forum.isOver());
    auto over = snapshotOf (forum);
    EXPECT_GT (countColour (over, caption, blue), 0);
    EXPECT_EQ (countColour (over, caption, soft), 0);
    EXPECT_GT (countColour (over, icon, blue), 0);

    f.input->click (forum);
    f.input->click (*panel.links[0]);
    f.input->click (*panel.links[2]);
    // Manual and Support share the help centre address, so the three clicks record it twice, in
    // click order.
    EXPECT_EQ (opened.addresses, juce::StringArray (KvInfoPanel::forumAddress, KvInfoPanel::helpCentreAddress, KvInfoPanel::helpCentreAddress));
    EXPECT_EQ (e.currentView, KvEditor::Info) << "a link leaves the view open";

    // A click on the panel beside the links reaches the editor, which keeps the view.
    f.input->click ({ 10.0f, 10.0f }, &panel);
    EXPECT_EQ (e.currentView, KvEditor::Info);

    // A link without an address, and one without a hover icon.
    Link empty ("Empty", juce::URL(), getDrawable ("forum"), nullptr);
    empty.setSize (160, 190);
    int clicks = 0;
    empty.onClick = [&clicks] { ++clicks; };
    panel.addAndMakeVisible (empty);
    f.input->click (empty);
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (opened.addresses.size(), 3) << "nothing opens";
    panel.removeChildComponent (&empty);
    juce::Image hovered (juce::Image::ARGB, 160, 190, true);
    {
        juce::Graphics g (hovered);
        // Painted directly with the highlighted flag set, which needs no pointer movement. The
        // image is slightly narrower than the icon area taken from the Forum link; the columns
        // beyond it count as nothing.
        empty.paintButton (g, true, false);
    }
    EXPECT_GT (countColour (hovered, icon, blue), 0) << "the normal icon, recoloured";
}

TEST (InfoPanel, ViewAtTwoSizes)
{
    for (const auto size : { juce::Point<int> { 1024, 768 }, juce::Point<int> { 2048, 1536 } })
    {
        EditorFixture f (size);
        auto& e = *f.editor;
        f.input->click (e.headerPanel->logoButton);
        pumpMessagesUntil ([&] { return e.currentView == KvEditor::Info; });
        auto& panel = *e.infoPanel;
        const auto name = "info-" + juce::String (size.x) + "x" + juce::String (size.y);
        SCOPED_TRACE (name);
        if (size.x == 1024)
        {
            EXPECT_EQ (panel.getBounds(), R (1, 39, 1022, 728));
        }

        const auto row = panel.getLinkRowBounds();
        EXPECT_NEAR (row.getWidth(), panel.getWidth() * 0.95, 0.01);
        EXPECT_NEAR (row.getHeight(), panel.getHeight() * 0.25, 0.01);
        EXPECT_EQ (panel.links[0]->getY(), juce::roundToInt (row.getY()));
        EXPECT_NEAR (panel.links[5]->getRight(), row.getRight(), 1.0);

        const auto shot = saveScreenshot (panel, name);
        ASSERT_TRUE (shot.isValid());
        // The separators between the links.
        const float s = row.getWidth() / 6.0f;
        for (int k = -2; k <= 2; ++k)
        {
            // Six links have five inner borders. The row is centred, so the middle one (k = 0)
            // falls on the panel's centre and the others lie whole link widths away; at 1022 wide,
            // s is 161.8 and k = -2 gives x = 187.
            const int x = (int) (panel.getWidth() / 2.0f + (float) k * s);
            EXPECT_EQ (shot.getPixelAt (x, (int) row.getCentreY()), soft) << k;
        }
        // The background gradient starts at the editor's top: the panel's first row is already
        // below the gradient's first stop.
        EXPECT_NE (shot.getPixelAt (2, 0), juce::Colour (0xff565c77));
        EXPECT_EQ (shot.getPixelAt (2, panel.getHeight() - 1), juce::Colour (0xff323647));
        // The title in blue and the logo band above the bottom tenth.
        const int h = panel.getHeight();
        EXPECT_GT (countColour (shot, R (0, 0, panel.getWidth(), (int) (h * 0.13)), blue), 0) << "the version";
    }
}
