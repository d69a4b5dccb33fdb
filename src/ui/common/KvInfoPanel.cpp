/*
 * The constructor builds six link buttons from a table, resized spreads them over a centred row,
 * and paintButton draws everything behind and around them. The painting works downwards by cutting
 * bands off a shrinking rectangle, so the order and size of the cuts are the layout. The link row
 * is computed apart from those bands and is shared by resized and the separator lines. A click on
 * a link hands its URL to one opener common to the links.
 */
#include "ui/common/KvInfoPanel.h"

#include "resources/KvFonts.h"
#include "resources/KvImageRegistry.h"
#include "resources/KvVersion.h"
#include "ui/common/KvPalette.h"
#include "ui/common/KvPercent.h"

namespace
{
const juce::Colour brightText (primaryText);
const juce::Colour blueText (0xff94cdfa);
const juce::Colour softText (mutedText);

juce::Font mainFont (float height) { return getMainFont (height, 0.1f); }

// The icons' own colours, replaced by the button's state colour.
const juce::Colour iconColours[] = { juce::Colour (0xff9398b7), juce::Colour (0xff9397b7), juce::Colour (0xff9499b8),
                                     juce::Colour (0xff59edfd), juce::Colour (0xff62daff), juce::Colour (0xffffffff) };
} // namespace

const juce::String KvInfoPanel::helpCentreAddress ("https://help.brimsonwerk.com/lurvex-4");
const juce::String KvInfoPanel::videoChannelAddress ("https://www.brimsonwerk.com/lurvex-4/videos");
const juce::String KvInfoPanel::websiteAddress ("https://www.brimsonwerk.com/lurvex-4");
const juce::String KvInfoPanel::forumAddress ("https://forum.brimsonwerk.com");
const juce::String KvInfoPanel::newsletterAddress ("https://www.brimsonwerk.com/newsletter");

// The tabs are turned into spaces at drawing time, and the line break fixes where the second line
// starts.
const juce::String KvInfoPanel::paragraphText (
    "Below you will find links to user manuals, video tutorials, guides, access to our support,\t\t\t\t\t\t  \r\n"
    "or you can connect with our team and other users to suggest new features on our community forum.");
const juce::String KvInfoPanel::developersText ("The Brimsonwerk team");

//==================================================================================================
KvInfoPanel::KvHyperlinkButton::KvHyperlinkButton (const juce::String& t, const juce::URL& u, juce::Drawable* normal, juce::Drawable* hover)
    : juce::Button (juce::String()), text (t), url (u), normalImage (normal), hoverImage (hover)
{
}

KvInfoPanel::KvHyperlinkButton::~KvHyperlinkButton() = default;

KvInfoPanel::KvHyperlinkButton::UrlOpener& KvInfoPanel::KvHyperlinkButton::urlOpener()
{
    // The opener is built on first use and handed out by reference, so assigning to the result
    // changes what later clicks do on every link button.
    static UrlOpener opener = [] (const juce::URL& u) { u.launchInDefaultBrowser(); };
    return opener;
}

void KvInfoPanel::KvHyperlinkButton::clicked()
{
    if (url.isEmpty())
        return;
    // Calling an empty std::function would throw, so with the opener cleared a click does nothing.
    if (auto& open = urlOpener())
        open (url);
}

void KvInfoPanel::KvHyperlinkButton::paintButton (juce::Graphics& g, bool isOver, bool)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto colour = isOver ? blueText : softText;

    // Without a hover image the normal one is used in both states; without either, the caption is
    // drawn alone.
    const auto* image = isOver && hoverImage != nullptr ? hoverImage : normalImage;
    if (image != nullptr)
    {
        // replaceColour alters the drawable itself. Working on a copy keeps the original colours
        // in the button's image, so the next paint can still find them and swap in the other
        // state's colour.
        auto copy = image->createCopy();
        for (const auto& c : iconColours)
            copy->replaceColour (c, colour);
        // The icon's height is bounded by the button's height and by half its width, and the
        // clamps keep a tiny button from producing a negative size. Centred placement keeps the
        // icon's proportions inside this box.
        const juce::Rectangle<float> area (percentAsFloat (h, 4.5), percentAsFloat (h, 16.0), juce::jmax (0.0f, w - percentAsFloat (h, 9.0)),
                                           juce::jmax (0.0f, juce::jmin (h, w / 2.0f) - percentAsFloat (h, 9.0)));
        copy->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
    }

    g.setColour (colour);
    g.setFont (mainFont (percentAsFloat (h, 6.0)));
    g.drawText (text, juce::Rectangle<float> (0.0f, h / 2.0f, w, h / 2.0f).toNearestInt(), juce::Justification::centred, true);
}

//==================================================================================================
KvInfoPanel::KvInfoPanel() : juce::Button (juce::String())
{
    struct Link
    {
        const char* caption;
        const char* image;
        const char* hover;
        const juce::String& address;
    };
    // The rows run from left to right as shown in the panel. The loop below is bounded by the size
    // of links, so the table needs at least that many rows.
    const Link table[] = {
        { "Manual", "manual", "manualhover", helpCentreAddress },
        { "Videos", "youtube", "youtubehover", videoChannelAddress },
        { "Support", "support", "supporthover", helpCentreAddress },
        { "Website", "website", "websitehover", websiteAddress },
        { "Forum", "forum", "forumhover", forumAddress },
        { "Join Us", "email", "emailhover", newsletterAddress },
    };

    for (size_t i = 0; i < links.size(); ++i)
    {
        const auto& l = table[i];
        // The button keeps plain pointers to the two drawables and does not delete them, so they
        // have to stay alive as long as the button does.
        links[i] = std::make_unique<KvHyperlinkButton> (l.caption, juce::URL (l.address), getDrawable (l.image), getDrawable (l.hover));
        addAndMakeVisible (*links[i]);
    }
    // Opaque tells the framework that nothing behind the panel needs painting, which holds because
    // paintButton fills the full bounds first.
    setOpaque (true);
}

KvInfoPanel::~KvInfoPanel() = default;

juce::String KvInfoPanel::withTabsAsSpaces (const juce::String& text) { return text.replaceCharacter ('\t', ' '); }

juce::Rectangle<float> KvInfoPanel::getLinkRowBounds() const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float rw = percentAsFloat (w, 95.0), rh = percentAsFloat (h, 25.0);
    // Half of what is left over goes on either side: a row 950 wide in a panel 1000 wide starts at
    // 25.
    return { (w - rw) / 2.0f, (h - rh) / 2.0f, rw, rh };
}

void KvInfoPanel::resized()
{
    const auto row = getLinkRowBounds();
    const float bw = juce::jmax (0.0f, row.getWidth() / 6.0f);
    float x = row.getX();
    for (auto& link : links)
    {
        // The running position stays fractional and is rounded only here, so rounding errors do
        // not add up. A row 950 wide starting at 25 has buttons 158.33 wide, with left edges at
        // 25, 183 and 342 for the first three.
        link->setBounds (juce::Rectangle<float> (x, row.getY(), bw, row.getHeight()).toNearestInt());
        x += bw;
    }
}

void KvInfoPanel::paintButton (juce::Graphics& g, bool, bool)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto pc = [h] (double p) { return percentAsFloat (h, p); };

    // The gradient hangs from the parent's top edge over the window's height, so it stays put
    // when the panel moves.
    const auto* top = getTopLevelComponent();
    // For a panel at y 40 in a window 600 high the gradient runs from -40 to 560, which puts the
    // stop at 0.45 at y 230.
    const float y0 = (float) -getY();
    juce::ColourGradient gradient (juce::Colour (0xff565c77), 0.0f, y0, juce::Colour (0xff323647), 0.0f,
                                   y0 + (float) (top != nullptr ? top->getHeight() : getHeight()), false);
    gradient.addColour (0.35, juce::Colour (0xff40455b));
    gradient.addColour (0.45, juce::Colour (0xff323647));
    g.setGradientFill (gradient);
    g.fillRect (getLocalBounds());

    auto area = juce::Rectangle<float> (0.0f, pc (3.0), w, h - pc (6.0));
    // A band is limited to the height that remains, so in a very short panel the later bands
    // become empty instead of negative.
    const auto take = [&area] (float height) { return area.removeFromTop (juce::jmin (area.getHeight(), juce::jmax (0.0f, height))); };

    const auto titleBand = take (pc (9.7));
    juce::AttributedString title;
    title.append ("Lurvex ", mainFont (pc (1.8)), brightText);
    title.append (juce::String ("VERSION ") + kvVersionText, mainFont (pc (1.8)), blueText);
    title.setJustification (juce::Justification::horizontallyCentred | juce::Justification::bottom);
    title.draw (g, { 0.0f, pc (2.9), w, titleBand.getHeight() });

    // These two results are dropped on purpose: the cuts leave blank space between the title and
    // the question.
    take (pc (3.9));
    take (pc (4.3));

    g.setColour (brightText);
    g.setFont (mainFont (pc (1.5)));
    g.drawText ("Want to learn how to make the most out of our software?", take (pc (5.0)), juce::Justification::centred, false);

    g.setColour (softText);
    g.drawFittedText (withTabsAsSpaces (paragraphText), take ((float) juce::roundToInt (pc (3.0))).toNearestInt(),
                      juce::Justification::centredTop, 2, 1.0f);

    // This gap leaves room for the link row. In pc units the bands above end at about 28.9 and the
    // gap at 70.4, while the row, centred by its own formula, spans 37.5 to 62.5. A change to the
    // bands does not move the row.
    take (pc (41.5));

    g.setFont (mainFont (pc (1.45)));
    g.drawText ("Lurvex developed by:", take (pc (1.5)), juce::Justification::centredTop, true);
    g.drawText (developersText, take (pc (1.5)), juce::Justification::centredTop, true);
    take (pc (1.25));
    g.drawText ("No riffs were harmed during development.", take (pc (1.5)), juce::Justification::centred, true);

    // The footer is built from the bottom up: first a margin, then the logo's band above it.
    area.removeFromBottom (juce::jmin (area.getHeight(), pc (10.0)));
    const auto logoBand = area.removeFromBottom (juce::jmin (area.getHeight(), pc (5.0))).reduced (pc (0.75));
    if (auto* logo = getDrawable ("LURVEX_4_New_Logo"))
        logo->drawWithin (g, logoBand, juce::RectanglePlacement::centred, 1.0f);

    const auto row = getLinkRowBounds();
    const float s = row.getWidth() / 6.0f;
    g.setColour (softText);
    // Five separators stand between six buttons, counted outwards from the panel's centre, where
    // the third and fourth buttons meet.
    for (int k = -2; k <= 2; ++k)
        g.drawVerticalLine ((int) (w / 2.0f + (float) k * s), row.getY() * 0.9925f, row.getBottom() * 0.936f);
}
