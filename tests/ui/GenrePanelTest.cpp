// The styles view in a real editor window over a real processor, opened from the header and driven
// through the window's peer: the selection on opening, search, card clicks and their host notice,
// CANCEL's one undo step against its own snapshot, PREVIEW through the space bar with the position
// taken by the next block, the genre scale popup's preview and restore rules, and the drawn view.
#include "support/UiHarness.h"

#include "engine/KvPlayhead.h"
#include "engine/host/ProcessorRig.h"
#include "ui/common/KvEditor.h"
#include "ui/controls/KvControlPanel.h"
#include "ui/controls/KvGenrePanel.h"
#include "ui/controls/KvHeaderPanel.h"
#include "ui/sequencer/KvScalePopup.h"

#include <gtest/gtest.h>

namespace genre_panel_test
{

using namespace lurvex::test;

namespace
{
// Counts the notices that tell the host its saved state has changed without a parameter being
// involved, which is how a style change is reported.
struct HostSpy : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override
    {
        // Changes that also flag parameter info or the program are left out, so the count stays
        // specific to this kind of notice.
        if (d.nonParameterStateChanged && ! d.parameterInfoChanged && ! d.programChanged)
            ++notices;
    }
    int notices = 0;
};

// Opens the styles view the way a user does, by clicking the header's selector. The spy is
// declared after the editor fixture and is destroyed before it, so the destructor has to
// unregister it from the processor first.
struct StylesFixture
{
    explicit StylesFixture (const char* tag = "Hybrid", juce::Point<int> size = { 1024, 768 }) : f (size)
    {
        // The tag is written before the spy is attached, so this write is not counted, and before
        // the view opens, because opening picks the selection from it.
        f.manager().genreName.set (tag);
        f.rig.proc().addListener (&spy);
        f.input->click (f.editor->headerPanel->styleSelector);
        pumpMessages (150);
    }
    ~StylesFixture() { f.rig.proc().removeListener (&spy); }

    KvGenrePanel& panel() { return *f.editor->genrePanel; }
    // Reads the style numbers from the cards' component IDs in button order. A button's index is
    // not its style number once a search has removed cards.
    std::vector<int> shownStyles()
    {
        std::vector<int> ids;
        for (int i = 0; i < panel().cardHolder->getNumButtons(); ++i)
            ids.push_back (panel().cardHolder->getButton (i).getComponentID().getIntValue());
        return ids;
    }
    // Returns null when a search hides the style. A click posts a rebuild of the cards, so look
    // the card up again after pumping messages instead of keeping the pointer.
    StyleCardButton* card (int style)
    {
        for (int i = 0; i < panel().cardHolder->getNumButtons(); ++i)
            if (panel().cardHolder->getButton (i).getComponentID().getIntValue() == style)
                return &panel().cardHolder->getButton (i);
        return nullptr;
    }
    // A failed assertion here leaves only this helper; the calling test runs on.
    void clickCard (int style)
    {
        auto* c = card (style);
        ASSERT_NE (c, nullptr);
        // The click goes through the window to a position, so a card further down must be scrolled
        // into view first.
        panel().cardViewport.setViewPosition (0, c->getY());
        f.input->click (*c);
    }

    EditorFixture f;
    HostSpy spy;
};

// Copies start, length and pitch under the riff's lock, so the lists can be compared later without
// holding it. Other note properties do not take part in the comparison.
std::vector<std::tuple<int, int, int>> notesOf (KvSequencer& r)
{
    const juce::ScopedLock sl (r.lock);
    std::vector<std::tuple<int, int, int>> out;
    for (const auto& n : r.notes)
        out.push_back ({ n.start, n.length, n.pitch });
    return out;
}
} // namespace

TEST (GenrePanel, OpeningSelectsByTagThenNameElseTheDefaultWithoutWriting)
{
    // The whole text is matched, ignoring case: "BASS HOOKS" selects 4 although it contains
    // "Hook", which is style 1, and "Guitar Hybrid" selects 2, not the "Hybrid" style 5. Anything
    // unmatched, including an empty tag, falls back to 5.
    const struct
    {
        const char* tag;
        int expected;
    } cases[] = {
        { "pulse", 0 },
        { "Guitar Hybrid", 2 },
        { "BASS HOOKS", 4 },
        { "Hook", 1 },
        { "no such style", 5 },
        { "", 5 },
    };
    for (const auto& c : cases)
    {
        StylesFixture s (c.tag);
        ASSERT_EQ (s.f.editor->currentView, KvEditor::Styles);
        EXPECT_EQ (s.panel().getSelectedStyle(), c.expected) << c.tag;
        // This matters most for the fallback cases: style 5 is shown as selected while the unknown
        // tag stays as it was.
        EXPECT_EQ (s.f.manager().genreName.get(), c.tag) << "opening writes no tag";
        EXPECT_EQ (s.shownStyles(), (std::vector<int> { 0, 1, 2, 3, 4, 5 }));
        EXPECT_TRUE (s.card (c.expected)->getToggleState());
        EXPECT_EQ (s.spy.notices, 0);
    }
}

TEST (GenrePanel, SearchFiltersCardsAndAnEmptyResultDisablesMakeNewRiff)
{
    StylesFixture s ("Pulse");
    auto& p = s.panel();
    s.f.input->click (p.searchField);
    // The first search is typed as real keys to prove the field takes them; the later ones set the
    // text directly with a change notification.
    for (auto ch : juce::String ("bass"))
        s.f.input->key (ch, {}, ch);
    pumpMessages (50); // the field announces its changes through the message loop
    EXPECT_EQ (p.searchField.getText(), "bass");
    EXPECT_EQ (s.shownStyles(), (std::vector<int> { 4 }));
    // Style 0 is still the selected one, but only card 4 is shown, and the button depends on the
    // selected card being visible.
    EXPECT_FALSE (p.makeNewRiffButton.isEnabled()) << "the selected card is hidden";

    p.searchField.setText ("bassq", true);
    pumpMessages (50);
    EXPECT_TRUE (s.shownStyles().empty());
    // The holder collapses with no cards, so there is nothing left to scroll.
    EXPECT_EQ (p.cardHolder->getHeight(), 0);
    EXPECT_FALSE (p.makeNewRiffButton.isEnabled());

    p.searchField.setText ({}, true);
    pumpMessages (50);
    EXPECT_EQ (s.shownStyles().size(), 6u);
    // The selection outlived both searches, so showing its card again is enough to enable the
    // button.
    EXPECT_TRUE (p.makeNewRiffButton.isEnabled());
    EXPECT_EQ (p.getSelectedStyle(), 0);
    EXPECT_EQ (s.f.manager().genreName.get(), "Pulse") << "a search never changes the style";
    EXPECT_EQ (s.spy.notices, 0);
}

TEST (GenrePanel, CardClicksWriteTheTagOnceAndSurviveAQuickSecondClick)
{
    StylesFixture s ("Hybrid");
    auto& p = s.panel();

    // "Hybrid" is style 5, so this clicks the card that is already selected.
    s.clickCard (5);
    pumpMessages (30);
    EXPECT_EQ (p.getSelectedStyle(), 5);
    EXPECT_TRUE (s.card (5)->getToggleState()) << "the selected card stays selected";
    EXPECT_EQ (s.spy.notices, 0) << "clicking the selected card writes nothing";

    s.clickCard (3);
    // Checked without pumping messages: the tag and the host notice are written within the click
    // itself, and only the rebuild of the cards is posted.
    EXPECT_EQ (s.f.manager().genreName.get(), "Lead Arps");
    EXPECT_EQ (s.spy.notices, 1);
    // A second click at once, before the posted rebuild ran: the card is still alive.
    auto* same = s.card (3);
    ASSERT_NE (same, nullptr);
    s.f.input->click (*same);
    pumpMessages (30);
    EXPECT_EQ (p.getSelectedStyle(), 3);
    EXPECT_TRUE (s.card (3)->getToggleState());
    EXPECT_FALSE (s.card (5)->getToggleState());
    // The second click hit a style that was already current, so the count stays at the one notice
    // from the first.
    EXPECT_EQ (s.spy.notices, 1);

    s.clickCard (1);
    pumpMessages (30);
    EXPECT_EQ (s.f.manager().genreName.get(), "Hook");
    EXPECT_EQ (s.spy.notices, 2);
}

TEST (GenrePanel, CancelRestoresRootScaleStepsAndStyleInOneUndoStepPastAScalePopupPreview)
{
    StylesFixture s ("Pulse");
    auto& p = s.panel();
    auto& m = s.f.manager();
    auto& riff = *m.sequencers[m.selectedRiff.load()];
    // Root, scale and steps are kept here as the reference for what CANCEL must bring back.
    const auto root = riff.scale.getRoot();
    const auto scale = riff.scale.getScaleType();
    KvStep steps[kvMaxSteps];
    {
        const juce::ScopedLock sl (riff.lock);
        std::copy (std::begin (riff.steps), std::end (riff.steps), std::begin (steps));
    }

    s.clickCard (2);
    pumpMessages (30);
    // The item index is the root itself, 0 to 11, so the sum wraps: root 10 becomes 13 % 12 = 1.
    // The synchronous notification applies it before the next line reads it.
    p.rootCombo.setSelectedItemIndex ((root + 3) % 12, juce::sendNotificationSync);
    EXPECT_EQ (riff.scale.getRoot(), (root + 3) % 12);

    // The genre scale popup previews another scale and its stash is replaced; CANCEL still goes
    // back to the tab's own snapshot.
    s.f.input->click (p.scaleButton);
    pumpMessages (150);
    ASSERT_TRUE (p.scalePopup->isVisible());
    auto& grid = p.scalePopup->getGrid();
    // A row gives scale id row + 1. Row 9 is therefore id 10, and if that is already the current
    // scale, row 11 gives id 12, so the preview always changes something.
    auto& other = grid.getBuiltInButton (scale == 10 ? 11 : 9);
    p.scalePopup->getViewport().setViewPosition (0, other.getY());
    s.f.input->click (other);
    EXPECT_NE (riff.scale.getScaleType(), scale);
    {
        const juce::ScopedLock sl (riff.lock);
        // Flipping the lowest bit changes the volume whatever it was, so the steps are sure to
        // differ from the snapshot before CANCEL.
        riff.steps[0].volume = (std::uint8_t) (riff.steps[0].volume ^ 1);
    }

    // The undo check below needs the state just before CANCEL, which is neither the snapshot nor a
    // default.
    const auto previewedScale = riff.scale.getScaleType();
    s.f.input->click (p.cancelButton);
    EXPECT_EQ (s.f.editor->currentView, KvEditor::Main);
    EXPECT_EQ (riff.scale.getRoot(), root);
    EXPECT_EQ (riff.scale.getScaleType(), scale);
    {
        const juce::ScopedLock sl (riff.lock);
        EXPECT_TRUE (std::equal (std::begin (steps), std::end (steps), std::begin (riff.steps)));
    }
    EXPECT_EQ (m.genreName.get(), "Pulse");

    // One undo step takes back root, scale and steps together.
    m.undoHistory.undo();
    EXPECT_EQ (riff.scale.getRoot(), (root + 3) % 12);
    EXPECT_EQ (riff.scale.getScaleType(), previewedScale);
}

TEST (GenrePanel, MakeNewRiffGeneratesTheSelectedRiffAsTheDiceInOneStepThatCancelKeeps)
{
    StylesFixture s ("Hybrid");
    auto& p = s.panel();
    auto& m = s.f.manager();
    auto& header = s.f.editor->headerPanel->styleSelector;

    // One riff selected: the tab is reopened so that it opens on it.
    s.f.input->click (header);
    pumpMessages (150);
    m.selectRiff (2);
    s.f.input->click (header);
    pumpMessages (150);
    ASSERT_EQ (s.f.editor->currentView, KvEditor::Styles);
    auto& riff = *m.sequencers[2];
    const auto before = notesOf (riff);
    const auto otherBefore = notesOf (*m.sequencers[4]);
    // Undo steps are counted from here, so that earlier ones do not matter.
    const auto undoBase = m.undoHistory.getUndoList().size();

    s.clickCard (4);
    pumpMessages (30);
    ASSERT_EQ (m.genreName.get(), "Bass Hooks");
    const int root = (riff.scale.getRoot() + 5) % 12;
    p.rootCombo.setSelectedItemIndex (root, juce::sendNotificationSync);

    // What the dice makes of this riff in this style from the same seed, then taken back.
    riff.random.setSeed (4242);
    s.f.editor->controlPanel->rollDice();
    const auto diced = notesOf (riff);
    // If the dice had changed nothing, the comparison with the button's result would prove
    // nothing.
    ASSERT_NE (diced, before);
    m.undoHistory.undo();
    ASSERT_EQ (m.undoHistory.getUndoList().size(), undoBase);

    // The dice's own mode does not matter: the button generates, never remixes.
    m.setDiceMode (KvDiceMode::Remix);
    // The first roll advanced the generator, so it needs the same seed again.
    riff.random.setSeed (4242);
    s.f.input->click (p.makeNewRiffButton);
    pumpMessages (10);
    EXPECT_EQ (s.f.editor->currentView, KvEditor::Styles) << "the tab stays open";
    EXPECT_EQ (notesOf (riff), diced);
    EXPECT_EQ (riff.scale.getRoot(), root) << "the tab's root";
    EXPECT_EQ (notesOf (*m.sequencers[4]), otherBefore) << "a riff not selected keeps its notes";
    // However much the button changes, it must add exactly one step; the single undo at the end
    // relies on that.
    EXPECT_EQ (m.undoHistory.getUndoList().size(), undoBase + 1);

    s.f.input->click (p.previewButton);
    pumpMessages (10);
    EXPECT_EQ (s.f.rig.playhead().getKeyboardTriggeredRiff(), 2) << "PREVIEW plays the new riff";

    s.f.input->click (p.cancelButton);
    pumpMessages (10);
    EXPECT_EQ (s.f.editor->currentView, KvEditor::Main);
    // After MAKE NEW RIFF, CANCEL treats the style and the riff differently: the tag goes back to
    // the one from opening, while the notes and the root chosen for them stay. Restoring the tag
    // alone adds no undo step.
    EXPECT_EQ (m.genreName.get(), "Hybrid") << "CANCEL takes the style back";
    EXPECT_EQ (notesOf (riff), diced) << "and keeps the new riff";
    EXPECT_EQ (riff.scale.getRoot(), root);
    EXPECT_EQ (m.undoHistory.getUndoList().size(), undoBase + 1) << "with nothing to restore, no step";

    m.undoHistory.undo();
    EXPECT_EQ (notesOf (riff), before) << "one undo step takes the new riff back";
}

TEST (GenrePanel, MakeNewRiffWithAllRiffsSelectedGivesEveryUnlockedRiffTheTabsRootAndScale)
{
    StylesFixture s ("Pulse");
    auto& p = s.panel();
    auto& m = s.f.manager();
    // A mask of 0 stands for no restriction, not for an empty selection.
    ASSERT_EQ (m.selectedRiffsMask.load(), 0) << "all riffs selected";
    const auto& selected = *m.sequencers[m.selectedRiff.load()];
    // The locked riff must not be the selected one, which is the source the others are compared
    // with: 3 is used unless that is the selected riff, then 4.
    const int locked = m.selectedRiff.load() == 3 ? 4 : 3;
    m.sequencers[(size_t) locked]->setLocked (true);
    const auto lockedBefore = notesOf (*m.sequencers[(size_t) locked]);
    const auto undoBase = m.undoHistory.getUndoList().size();

    s.f.input->click (p.makeNewRiffButton);
    pumpMessages (10);
    // Several riffs change, yet they share one undo step.
    EXPECT_EQ (m.undoHistory.getUndoList().size(), undoBase + 1);
    const auto made = notesOf (*m.sequencers[m.selectedRiff.load()]);
    // An empty result would let the note loop below pass without comparing anything.
    EXPECT_FALSE (made.empty());
    for (int i = 0; i < 6; ++i)
    {
        auto& r = *m.sequencers[(size_t) i];
        if (i == locked)
        {
            EXPECT_EQ (notesOf (r), lockedBefore) << "a locked riff keeps its notes";
            continue;
        }
        // A copy keeps the generated rhythm; its pitches follow the riff's own range.
        const auto copied = notesOf (r);
        ASSERT_EQ (copied.size(), made.size()) << i;
        // Start and length are packed into one number, so start 96 with length 24 becomes 960024.
        // Pitch is left out on purpose, as it may differ between riffs.
        for (size_t n = 0; n < made.size(); ++n)
            EXPECT_EQ (std::get<0> (copied[n]) * 10000 + std::get<1> (copied[n]), std::get<0> (made[n]) * 10000 + std::get<1> (made[n]))
                << i << " note " << n;
        EXPECT_EQ (r.scale.getRoot(), selected.scale.getRoot()) << i;
        EXPECT_EQ (r.scale.getScaleType(), selected.scale.getScaleType()) << i;
    }
    EXPECT_EQ (m.genreName.get(), "Pulse");
}

TEST (GenrePanel, SpaceBarPreviewsTheSelectedRiffFromZeroTakenByTheNextBlock)
{
    StylesFixture s;
    auto& p = s.panel();
    auto& playhead = s.f.rig.playhead();
    s.f.manager().selectedRiff = 2;

    // Playback runs for some blocks first, because a restart from 0 could not be seen from a
    // position that is still 0.
    playhead.requestPlaying (true);
    s.f.rig.blocks (8);
    ASSERT_GT (playhead.getPosition(), 0);

    // The framework's button shortcuts poll the real keyboard state, which a key sent through the
    // peer does not set: the binding is checked, the press is the button's own click.
    EXPECT_TRUE (p.previewButton.isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::spaceKey)));
    p.previewButton.triggerClick();
    // triggerClick only posts the click, so the toggle state has to be waited for.
    pumpMessagesUntil ([&] { return p.previewButton.getToggleState(); });
    EXPECT_TRUE (p.previewButton.getToggleState());
    EXPECT_EQ (playhead.getKeyboardTriggeredRiff(), 2);
    EXPECT_EQ (playhead.getPositionRequest(), 0) << "the interface only asks";

    // The request is cleared by the audio side. Until a block runs, the playhead keeps its old
    // position and the request stays pending.
    s.f.rig.block();
    EXPECT_EQ (playhead.getPositionRequest(), KvPlayhead::noPositionRequest);
    EXPECT_LE (playhead.getPosition(), 512) << "the block moved to 0 and then advanced by itself";

    p.previewButton.triggerClick();
    pumpMessagesUntil ([&] { return ! p.previewButton.getToggleState(); });
    EXPECT_EQ (playhead.getKeyboardTriggeredRiff(), KvPlayhead::noTriggeredRiff);

    // Closing the view while previewing releases the riff and unbinds the space bar.
    p.previewButton.triggerClick();
    pumpMessagesUntil ([&] { return p.previewButton.getToggleState(); });
    // Both effects are checked without pumping messages, so closing the view must release the riff
    // and the shortcut within the click.
    s.f.input->click (s.f.editor->headerPanel->styleSelector);
    EXPECT_EQ (playhead.getKeyboardTriggeredRiff(), KvPlayhead::noTriggeredRiff);
    EXPECT_FALSE (p.previewButton.isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::spaceKey)));
}

TEST (GenrePanel, GenreScalePopupPreviewsOnEveryClickSelectKeepsCloseRestoresHidingKeeps)
{
    StylesFixture s;
    auto& p = s.panel();
    auto& m = s.f.manager();
    // Collects the scale of all six riffs, since a preview reaches every one of them and not just
    // the selected riff.
    auto scales = [&] {
        std::array<int, 6> ids {};
        for (int i = 0; i < 6; ++i)
            ids[(size_t) i] = m.sequencers[(size_t) i]->scale.getScaleType();
        return ids;
    };
    const auto before = scales();
    auto& popup = *p.scalePopup;

    s.f.input->click (p.scaleButton);
    pumpMessages (150);
    ASSERT_TRUE (popup.isVisible());
    // The popup stands on the root and scale bar. Its width is cut down to a whole pixel: a panel
    // 1022 px wide gives 933.086, so 933.
    EXPECT_EQ (popup.getBounds().getBottom(), p.rootScaleBar.getY());
    EXPECT_EQ (popup.getWidth(), (int) (0.913 * p.getWidth()));

    auto clickScale = [&] (int row) {
        auto& b = popup.getGrid().getBuiltInButton (row);
        popup.getViewport().setViewPosition (0, b.getY());
        s.f.input->click (b);
    };
    clickScale (20);
    const auto previewed = scales();
    // Row 20 is scale id 21, while the table of names is indexed by the row itself.
    for (auto id : previewed)
        EXPECT_EQ (id, 21);
    EXPECT_EQ (p.scaleButton.getButtonText(), builtInScaleTable[20].name) << "onPreview updates the button";

    s.f.input->click (popup.getCloseButton());
    pumpMessages (150);
    // The stash holds one scale per riff, so riffs that differed before the preview get their own
    // scales back.
    EXPECT_EQ (scales(), before) << "CLOSE restores";
    EXPECT_FALSE (p.scaleButton.getToggleState());

    // Taken after the first round, so it measures only what previewing and SELECT add.
    const auto undoDepth = m.undoHistory.getUndoList().size();
    s.f.input->click (p.scaleButton);
    pumpMessages (150);
    clickScale (30);
    s.f.input->click (popup.getSelectButton());
    pumpMessages (150);
    for (auto id : scales())
        EXPECT_EQ (id, 31) << "SELECT keeps";
    EXPECT_EQ (m.undoHistory.getUndoList().size(), undoDepth) << "no undo step";

    s.f.input->click (p.scaleButton);
    pumpMessages (150);
    clickScale (40);
    // Hides the popup without using either of its buttons. Only CLOSE restores the old scales;
    // merely disappearing must not.
    popup.setVisible (false);
    for (auto id : scales())
        EXPECT_EQ (id, 41) << "hiding keeps the preview";

    // SELECT and CLOSE line up with the last two columns of the grid.
    auto& col5 = popup.getGrid().getBuiltInButton (4);
    auto& col6 = popup.getGrid().getBuiltInButton (5);
    // The button's bounds are relative to the popup and the columns' to the scrolled grid, so the
    // viewport's x is subtracted to compare them. The 2 px tolerance absorbs rounding.
    const auto sel = popup.getSelectButton().getBounds().getX() - popup.getViewport().getX();
    EXPECT_NEAR (sel, col5.getX(), 2);
    EXPECT_NEAR (popup.getCloseButton().getBounds().getRight() - popup.getViewport().getX(), col6.getRight(), 2);
}

TEST (GenrePanel, CardGridFollowsTheFiguresAndDrawsAtBothSizes)
{
    // Five cards make three rows; the fifth sits in the left column of the third row.
    const float W = 900.0f;
    // At 900 the side margins take 135 and the gap 31.5, so a card is (900 - 166.5) / 2 = 366.75
    // wide and about 101.77 high. Card 4 has two rows above it: y = 2 * (19.8 + 101.77) + 12.6, or
    // 256 after rounding. Card 1 starts at 366.75 + 31.5 + 67.5 = 465.75, so 466.
    const auto c = (W - 0.15f * W - 0.035f * W) / 2.0f;
    const auto d = c / 3.6036036f;
    EXPECT_EQ (ViewportComponent::cardBounds (4, W),
               juce::Rectangle<int> (juce::roundToInt (0.075f * W), juce::roundToInt (2 * (0.022f * W + d) + 0.014f * W),
                                     juce::roundToInt (c), juce::roundToInt (d)));
    EXPECT_EQ (ViewportComponent::cardBounds (1, W).getX(), juce::roundToInt (c + 0.035f * W + 0.075f * W));

    for (auto size : { juce::Point<int> (1024, 768), juce::Point<int> (2048, 1536) })
    {
        StylesFixture s ("Lead Arps", size);
        auto& p = s.panel();
        if (size.x == 1024)
        {
            // Leaves 1 px free at the left, right and bottom of the 1024 x 768 editor: 1 + 1022 =
            // 1023 and 48 + 719 = 767.
            EXPECT_EQ (p.getBounds(), juce::Rectangle<int> (1, 48, 1022, 719));
        }

        const auto shot = saveScreenshot (*s.f.editor, "styles-" + juce::String (size.x));
        auto* selected = s.card (3);
        ASSERT_NE (selected, nullptr);
        // The selected card's outline, inside the card's shape.
        const auto cardInEditor = s.f.editor->getLocalArea (selected, StyleCardButton::cardShape ((float) selected->getWidth(), (float) selected->getHeight()))
                                      .toNearestInt();
        // The outline is 1% of the card's height but at least 1.5 px, rounded up here: a height of
        // 100 gives 2 and one of 240 gives 3. Sampling half of that below the top edge lands
        // within the line, and the colour tolerance allows for blending.
        const auto t = (int) std::ceil (juce::jmax (0.01f * selected->getHeight(), 1.5f));
        const auto mid = cardInEditor.getCentre();
        const auto px = shot.getPixelAt (mid.x, cardInEditor.getY() + t / 2);
        EXPECT_NEAR (px.getRed(), 0x62, 8) << "outline at the top edge";
        EXPECT_NEAR (px.getGreen(), 0xda, 8);
        EXPECT_NEAR (px.getBlue(), 0xff, 8);

        const auto bar = s.f.editor->getLocalArea (&p, p.rootScaleBar.getBounds());
        EXPECT_TRUE (bar.getBottom() <= s.f.editor->getHeight() && bar.getWidth() > 0);
        EXPECT_EQ (shot.getPixelAt (bar.getX() + bar.getWidth() / 2, bar.getY() + 1), juce::Colour (0xff252835)) << "the bar's background";

        s.f.input->click (p.scaleButton);
        pumpMessages (200);
        const auto withPopup = saveScreenshot (*s.f.editor, "styles-popup-" + juce::String (size.x));
        const auto popup = s.f.editor->getLocalArea (&p, p.scalePopup->getBounds());
        EXPECT_EQ (popup.getBottom(), bar.getY());
        // The panel is smaller than the popup component. Shrinking it by 4 px and going 2 px
        // further up keeps the sample clear of the panel's edge.
        const auto panelArea = s.f.editor->getLocalArea (p.scalePopup.get(), KvScalePopup::panelBounds ((float) popup.getWidth(), (float) popup.getHeight()).reduced (4.0f).toNearestInt());
        EXPECT_EQ (withPopup.getPixelAt (panelArea.getCentreX(), panelArea.getBottom() - 2), juce::Colour (0xff292c3a));
    }
}

} // namespace genre_panel_test
