/*
 * Wires, lays out and paints the strip of main controls. Clicks go to the manager, and its
 * listener calls bring the toggles and the sliding CREATE/REMIX highlight in line with the new
 * mode. The panel paints the pills beneath the buttons, so a change in a button's state must also
 * repaint the panel around it. Instant random is a held state that begins on a press and has
 * several ways to end, all leading to endInstantRandom(). A dice roll changes the selected riffs
 * under the callback lock as a single undo transaction.
 */
#include "ui/controls/KvControlPanel.h"

#include "resources/KvImageRegistry.h"
#include "engine/KvGlobalSettingsManager.h"
#include "ui/common/KvUiHelpers.h"
#include "ui/controls/KvMidiMappingPanel.h"

#include <cmath>
#include <vector>

namespace
{

void registerLearnBox (const char* key, juce::Component& control)
{
    KvMidiMappingPanel::addMidiMappingBox (lookupMidiCommand (kvMidiCommandId (key)), &control);
}

const juce::Colour pillColour (0xff3c4055);

void fillPill (juce::Graphics& g, juce::Rectangle<float> r)
{
    g.setColour (pillColour);
    // A radius of half the height makes both ends full semicircles.
    g.fillRoundedRectangle (r, r.getHeight() / 2.0f);
}

KvMultiToggle::IconOption iconOption (const char* off, const char* on, float insetPercent, const char* tooltip,
                                      juce::Point<float> offset)
{
    KvMultiToggle::IconOption o;
    o.offImage = getDrawable (off);
    o.onImage = getDrawable (on);
    o.inset = { 1, insetPercent };
    o.weight = 1.0f;
    o.notifyOnReselect = false;
    o.tooltip = tooltip;
    o.offset = offset;
    return o;
}
} // namespace

//==================================================================================================
KvControlPanel::KvControlPanel (KvManager& m) : manager (m)
{
    // Read once, so the buttons' first states and the highlight's first position agree even if the
    // mode changes meanwhile.
    const auto diceMode = manager.diceMode.load();

    triggerModeToggle.setBackgroundStyle (juce::Colour (0x00000000), { 1, 15.0f });
    triggerModeToggle.setSegmentStyle (juce::Colour (0x00000000), juce::Colour (0x00000000), { 1, 8.0f });
    triggerModeToggle.options.push_back (iconOption ("sequencerModePlaybackOff", "sequencerModePlaybackOn", 30.0f,
                                                     "Playback mode: Lurvex follows playhead to start the playback.", {}));
    triggerModeToggle.options.push_back (iconOption ("sequencerModeKeyboardOff", "sequencerModeKeyboardOn", 25.0f,
                                                     "Keyboard mode: Lurvex is waiting for MIDI to start the sequencers.",
                                                     { 5.0f, 0.0f }));
    // The index is the mode's enum value, so the options above must stay in the enum's order. The
    // listener is added afterwards, so this first selection cannot be written back to the manager.
    triggerModeToggle.setSelectedIndex ((int) manager.performanceManager.getSequencerMode());
    addAndMakeVisible (triggerModeToggle);
    triggerModeToggle.addListener (this);
    registerLearnBox ("trigger-mode", triggerModeToggle);

    const auto setUpModeButton = [this] (ControlDrawableButton& b, const char* icon) {
        b.setLookAndFeel (&diceModeButtonLookAndFeel);
        b.getProperties().set ("usesSharedDiceToggleBackground", true);
        b.getProperties().set ("ctrlIconName", icon);
    };

    // CREATE and REMIX: one radio pair that sets the manager's dice mode, both learnt as "dice-mode".
    const auto setUpModeChoice = [&] (ControlDrawableButton& b, const char* icon, KvDiceMode mode, const char* tooltip) {
        setUpModeButton (b, icon);
        b.setRadioGroupId (modeRadioGroup);
        b.setClickingTogglesState (true);
        b.setToggleState (diceMode == mode, juce::dontSendNotification);
        b.onClick = [this, mode] { manager.setDiceMode (mode); };
        addAndMakeVisible (b);
        registerLearnBox ("dice-mode", b);
        b.setTooltip (tooltip);
    };
    setUpModeChoice (createButton, "createDefault", KvDiceMode::Random,
                     "While you are in this mode, Lurvex will generate random grooves by clicking the randomization button.");
    setUpModeChoice (remixButton, "modeRemixOff", KvDiceMode::Remix,
                     " Switch to this mode to slightly randomize your pattern. A new pattern, similar to the previous one, will "
                     "be generated when you click the randomization button.");

    setUpModeButton (instantButton, "modeTempRandomOff");
    // The pill under the button belongs to the panel and darkens while the button is down, so the
    // panel has to repaint there. A button that is hidden while held also ends the effect here.
    instantButton.onStateChange = [this] {
        repaintAround (instantButton.getBounds());
        if (instantHeld && ! instantButton.isShowing())
            endInstantRandom();
    };
    // Instant random needs the press and the release separately, which a click callback does not
    // give; they arrive in this panel's mouseDown() and mouseUp().
    instantButton.addMouseListener (this, true);
    addAndMakeVisible (instantButton);
    registerLearnBox ("instant-random", instantButton);

    editButton.setLookAndFeel (&editRiffButtonLookAndFeel);
    editButton.onClick = [this] {
        if (onEditRiff)
            onEditRiff();
    };
    editButton.onStateChange = [this] { repaintAround (editButton.getBounds()); };
    editButton.setTooltip ("Open the piano roll editor");
    addAndMakeVisible (editButton);
    registerLearnBox ("edit-seq", editButton);

    diceButton.setLookAndFeel (&diceButtonLookAndFeel);
    diceButton.iconXPercent = 0.0f;
    diceButton.iconSizePercent = 100.0f;
    diceButton.setToggleState (true, juce::dontSendNotification);
    diceButton.onClick = [this] { rollDice(); };
    addAndMakeVisible (diceButton);
    registerLearnBox ("global-dice", diceButton);
    diceButton.setTooltip ("Randomize the Pitch, Duration, Velocity, Density and Bend for the selected or linked riff.");

    instrumentSelector = std::make_unique<KvInstrumentSelector> (manager);
    addAndMakeVisible (*instrumentSelector);

    // With all three values equal the highlight starts in place, without a slide.
    modeHighlightPosition = modeHighlightStart = modeHighlightTarget = diceMode == KvDiceMode::Remix ? 1.0f : 0.0f;

    // A fallback for a release that never reaches mouseUp(): while the effect is held, this check
    // ends it once the button is hidden or no longer pressed.
    instantWatch.tick = [this] {
        if (! instantButton.isShowing() || ! instantButton.isMouseButtonDown())
            endInstantRandom();
    };

    // The editor keeps the keys (the space bar runs the transport): a click on the strip takes no focus.
    for (auto* c : getChildren())
        c->setWantsKeyboardFocus (false);

    // Registered last, so the controls that the callbacks touch are already set up.
    manager.listeners.add (this);
    manager.performanceManager.listeners.add (this);
}

KvControlPanel::~KvControlPanel()
{
    // Ends a held effect while the manager is still connected; otherwise the riffs would be left
    // with instant random on after the panel has gone.
    endInstantRandom();
    instantWatch.stopTimer();

    // JUCE expects no component to be using a look-and-feel when that object is destroyed, so the
    // buttons let go of theirs here.
    editButton.setLookAndFeel (nullptr);
    manager.performanceManager.listeners.remove (this);
    manager.listeners.remove (this);
    triggerModeToggle.removeListener (this);
    instantButton.removeMouseListener (this);

    instrumentSelector.reset();
    for (auto* b : { &diceButton, &instantButton, &remixButton, &createButton })
        b->setLookAndFeel (nullptr);
    stopTimer();
}

//==================================================================================================
void KvControlPanel::rollDice()
{
    // Copying a riff holds its lock and the source's: the callback lock comes first, for the whole
    // roll, so no block renders a half-rolled set of riffs and the lock order stays the same.
    const juce::ScopedLock callbackLock (manager.getCallbackLock());
    auto& history = manager.undoHistory;
    // Everything up to endTransaction() forms one undo step, so each way out of this method, the
    // early return included, has to close it.
    history.beginTransaction();

    const bool legacyEngine = KvGlobalSettingsManager::getInstance()->getRandomizationEngine() == 1;

    // The riffs are collected first because one branch has to pick its source before it walks the
    // others.
    std::vector<KvSequencer*> riffs;
    manager.forEachSelectedRiff ([&riffs] (KvSequencer& r) { riffs.push_back (&r); });

    if (riffs.empty())
    {
        history.endTransaction();
        return;
    }

    if (manager.fillLink.load())
        manager.randomizeRootGhostFillForSelectedAndLinked();

    const auto rolled = [] (KvSequencer& r) { r.listeners.call (&KvSequencer::Listener::riffRandomized, r.riffIndex); };

    // One riff is generated and the others copy it, so the selection ends up sharing a pattern;
    // the other branch rolls each riff on its own.
    if (! legacyEngine)
    {
        // A locked riff keeps its notes: the first riff that can change is the one generated.
        auto* source = riffs.front();
        // With three riffs selected and the first locked, the second is randomized and then
        // copyRiffFrom() runs on the first and third. If all are locked, the front riff stays the
        // source.
        for (auto* r : riffs)
            if (! r->locked.load())
            {
                source = r;
                break;
            }

        source->randomize (5);
        rolled (*source);
        for (auto* r : riffs)
            if (r != source)
            {
                r->copyRiffFrom (source);
                rolled (*r);
            }

        if (manager.gategridRandomLink.load())
            manager.randomizeGategridBlocksForSelected();
    }
    else
    {
        for (auto* r : riffs)
        {
            r->randomize (5);
            rolled (*r);
        }

        if (manager.gategridRandomLink.load())
            manager.randomizeGategridBlocksForSelected();

        // Only this branch also rolls the global volumes, densities and bends.
        manager.randomizeGlobalVolumes();
        manager.randomizeGlobalDensities();
        manager.randomizeGlobalBends();
    }

    history.endTransaction();
}

//==================================================================================================
void KvControlPanel::beginInstantRandom()
{
    // A second press while the effect is held must not switch it on again.
    if (instantHeld)
        return;

    instantHeld = true;
    manager.forEachSelectedRiff ([] (KvSequencer& r) { r.instantRandom (true); });
    instantWatch.startTimer (50);
}

void KvControlPanel::endInstantRandom()
{
    // Several paths can report the same release, such as mouseUp(), the watch timer and a hidden
    // panel; the flag lets the first one act and makes the rest harmless.
    if (! instantHeld)
        return;

    instantHeld = false;
    instantWatch.stopTimer();
    manager.forEachSelectedRiff ([] (KvSequencer& r) { r.instantRandom (false); });
}

void KvControlPanel::mouseDown (const juce::MouseEvent& e)
{
    // The panel's own mouse events arrive here too, so the source of the event has to be checked.
    if (e.eventComponent == &instantButton)
        beginInstantRandom();
}

void KvControlPanel::mouseUp (const juce::MouseEvent& e)
{
    if (e.eventComponent == &instantButton)
        endInstantRandom();
}

void KvControlPanel::visibilityChanged()
{
    // isShowing() is also false when a parent is hidden. That case does not call this method, but
    // the watch timer notices it within about 50 ms.
    if (! isShowing())
        endInstantRandom();
}

void KvControlPanel::parentHierarchyChanged()
{
    // Removing the panel from its window during a press also has to end the effect.
    if (! isShowing())
        endInstantRandom();
}

//==================================================================================================
void KvControlPanel::diceModeChanged (KvDiceMode mode)
{
    // CREATE stands for both Random and Smart, so either mode lights it. No notification is sent,
    // since the manager already has the mode.
    createButton.setToggleState (mode == KvDiceMode::Random || mode == KvDiceMode::Smart, juce::dontSendNotification);
    remixButton.setToggleState (mode == KvDiceMode::Remix, juce::dontSendNotification);

    modeHighlightTarget = mode == KvDiceMode::Remix ? 1.0f : 0.0f;
    if (std::abs (modeHighlightPosition - modeHighlightTarget) >= 0.001f)
    {
        // The slide starts from wherever the highlight is now, so changing the mode halfway
        // through turns it round without a jump.
        modeHighlightStart = modeHighlightPosition;
        modeHighlightStartTime = clock();
        startTimer (highlightTickMs);
    }
    else
    {
        modeHighlightPosition = modeHighlightStart = modeHighlightTarget;
        stopTimer();
    }
    repaintModeArea();
}

void KvControlPanel::timerCallback()
{
    // Progress comes from elapsed time, not from counted ticks, so late ticks do not lengthen the
    // slide. The cubic eases both ends: a quarter of the time gives 2.5 * 0.0625, about 0.16 of
    // the way, and half the time gives exactly half.
    const double t = juce::jlimit (0.0, 1.0, (clock() - modeHighlightStartTime) / highlightSlideMs);
    modeHighlightPosition = (float) (modeHighlightStart + (modeHighlightTarget - modeHighlightStart) * (3.0 - 2.0 * t) * t * t);
    repaintModeArea();

    if (t >= 1.0)
    {
        // Lands on the exact target, free of rounding left over from the interpolation.
        modeHighlightPosition = modeHighlightTarget;
        stopTimer();
        repaintModeArea();
    }
}

void KvControlPanel::sequencerModeChanged (KvSequencerMode mode)
{
    triggerModeToggle.setSelectedIndex ((int) mode);
}

void KvControlPanel::multiToggleChanged (KvMultiToggle* toggle, int index)
{
    // A negative index means no segment is selected, which must not be taken for Playback below.
    if (toggle != &triggerModeToggle || index < 0)
        return;

    manager.performanceManager.setSequencerMode (index == 1 ? KvSequencerMode::Keyboard : KvSequencerMode::Playback);
}

//==================================================================================================
void KvControlPanel::repaintAround (juce::Rectangle<int> bounds)
{
    // The margin takes in the soft shadow, which can spill past the button's bounds; clipping
    // keeps the area inside the panel.
    const auto area = bounds.expanded (8).getIntersection (getLocalBounds());
    if (area.getWidth() >= 1 && area.getHeight() >= 1)
        repaint (area);
}

void KvControlPanel::repaintModeArea()
{
    repaintAround (createButton.getBounds().getUnion (remixButton.getBounds()));
}

double KvControlPanel::designScale() const
{
    const auto* parent = getParentComponent() != nullptr ? getParentComponent() : this;
    // The smaller ratio wins, so the scale fits both directions: a parent 1024 wide and 1536 high
    // gives min (1.0, 0.5) = 0.5. Without a parent the panel's own size is used.
    return juce::jmin ((double) parent->getHeight() / 1536.0, (double) parent->getWidth() / 2048.0);
}

void KvControlPanel::resized()
{
    const double W = getWidth(), H = getHeight();
    // A negative offset moves the controls up, by 13 units of the design size. The four mode
    // buttons get it through the dice's centre.
    const int off = nearestEven (-13.0 * designScale());

    triggerModeToggle.setBounds (nearestEven (0.02 * W), nearestEven (0.35 * H) + off, nearestEven (0.06 * W), nearestEven (0.26 * H));

    const int d = nearestEven (0.54 * H);
    diceButton.setBounds (nearestEven (0.5 * W) - d / 2, nearestEven (0.5 * H) + off - d / 2, d, d);

    const int S = nearestEven (0.5 * H);
    // S is the width kept free around the centre for the dice, L and R its edges. The slots on
    // both sides are P wide: two to the left for the CREATE/REMIX pair, and one each to the right
    // for instant random and edit.
    const int L = nearestEven (0.5 * W) - S / 2;
    const int R = L + S;
    const double P = 0.65 * H, G = 0.03 * H, b = 0.17 * H;
    const int cy = diceButton.getY() + diceButton.getHeight() / 2;
    const int bh = juce::jmax (0, nearestEven (1.067 * b));
    // The terms reduce to cy - 1.067 * b / 2, so the slightly enlarged buttons stay centred on the
    // dice.
    const int by = nearestEven (cy - b / 2.0 + (b - 1.067 * b) / 2.0);
    const auto width = [] (double w) { return juce::jmax (0, nearestEven (w)); };

    // For H = 200, P is 130 and G is 6, so the pair's area is 260 - 12 = 248 wide. CREATE covers 5
    // % to 50 % of it and REMIX 50 % to 95 %; they have to meet, because paint() draws one pill
    // over their union.
    const double aLeft = L - 2.0 * P, aWidth = 2.0 * P - 2.0 * G;
    createButton.setBounds (nearestEven (aLeft + 0.05 * aWidth), by, width (0.45 * aWidth), bh);
    remixButton.setBounds (nearestEven (aLeft + 0.05 * aWidth + 0.45 * aWidth), by, width (0.45 * aWidth), bh);
    instantButton.setBounds (nearestEven (R + 2.0 * G), by, width (P - 2.0 * G), bh);
    editButton.setBounds (nearestEven (R + P + 2.0 * G), by, width (P - 2.0 * G), bh);

    struct Fields
    {
        // A reference, so the loop sets up the real buttons and not copies.
        ControlDrawableButton& button;
        float iconX, iconSize, textGap, textWidth, textYOffset, fontHeight;
    };
    for (const auto& f : { Fields { createButton, 12.5f, 36.3f, 12.0f, 56.0f, 3.0f, 38.0f },
                           Fields { remixButton, 20.5f, 50.0f, 10.0f, 56.0f, 0.0f, 38.0f },
                           Fields { instantButton, 13.5f, 47.5f, 10.0f, 56.0f, 0.0f, 38.0f } })
    {
        f.button.setIconXPercent (f.iconX);
        f.button.setIconSizePercent (f.iconSize);
        f.button.setTextGapPercent (f.textGap);
        f.button.setTextWidthPercent (f.textWidth);
        f.button.setTextYOffsetPercent (f.textYOffset);
        f.button.fontHeightPercent = f.fontHeight;
    }

    // The selector is created late in the constructor and destroyed before the other controls, so
    // a layout may find none.
    if (instrumentSelector != nullptr)
    {
        const double w = 0.18 * W, h = 0.18 * H;
        // Centred 11 % of the width in from the right edge: at W = 1000 it is 180 wide and runs
        // from 800 to 980.
        instrumentSelector->setBounds (nearestEven (W - 0.11 * W - w / 2.0), nearestEven (0.5 * H + off - h / 2.0), nearestEven (w), nearestEven (h));
    }
}

//==================================================================================================
void KvControlPanel::drawRaisedPart (juce::Graphics& g, juce::Rectangle<float> q, float f, KvCachedDropShadow* shadowCache)
{
    if (q.isEmpty())
        return;

    const float qh = q.getHeight();
    const auto path = makeSoftRoundedRectangle (q, qh / 2.0f, qh / 2.0f);
    // The shadow is drawn before the body so that it shows only around it. Blur and offset grow
    // with the height but stay at least 1, so a tiny strip still has a shadow.
    const juce::DropShadow shadow (juce::Colour (0x50000000), juce::jmax (1, nearestEven (0.14 * qh)), { 0, juce::jmax (1, nearestEven (0.04 * qh)) });
    if (shadowCache != nullptr)
        shadowCache->drawForPath (g, shadow, path);
    else
        shadow.drawForPath (g, path);

    g.setColour (kv_dice_strip::scaledColour (92, 99, 128, f));
    g.fillPath (path);

    // Inset by half a pixel, so that the one-pixel stroke, which is centred on its path, stays
    // within the part.
    const juce::Rectangle<float> rim (q.getX() + 0.5f, q.getY() + 0.5f, juce::jmax (0.0f, q.getWidth() - 1.0f),
                                      juce::jmax (0.0f, qh - 1.0f));
    g.setGradientFill (juce::ColourGradient::vertical (kv_dice_strip::scaledColour (111, 118, 148, f), rim.getY(), kv_dice_strip::scaledColour (94, 100, 126, f), rim.getBottom()));
    g.strokePath (makeSoftRoundedRectangle (rim, rim.getHeight() / 2.0f, rim.getHeight() / 2.0f), juce::PathStrokeType (1.0f));
}

void KvControlPanel::drawRaisedPill (juce::Graphics& g, juce::Rectangle<float> r, float s, float darkening, KvCachedDropShadow* shadowCache)
{
    if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
        return;

    fillPill (g, r);
    const juce::Rectangle<float> q (r.getX() + s, r.getY() + s, juce::jmax (0.0f, r.getWidth() - 2.0f * s),
                                    juce::jmax (0.0f, r.getHeight() - 2.0f * s));
    // Darkening divides the colour scale: 0.04 for a pressed button gives 1 / 1.04, about 0.96,
    // and 0 leaves the colours as they are.
    drawRaisedPart (g, q, 1.0f / (1.0f + darkening), shadowCache);
}

void KvControlPanel::paint (juce::Graphics& g)
{
    const auto c = createButton.getBounds().toFloat();
    const auto r = remixButton.getBounds().toFloat();
    // Before the first layout the buttons have no size, so nothing is painted at all.
    if (c.getWidth() <= 0.0f || c.getHeight() <= 0.0f || r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
        return;

    const auto u = c.getUnion (r);
    fillPill (g, u);

    const float s = (float) juce::jmax (1.0, 4.0 * designScale());
    const float half = juce::jmax (0.0f, u.getWidth() / 2.0f);
    // The highlight covers half of the pill, and the position moves it over the other half: with
    // the pill at x = 10 and 200 wide, 0 puts it at 10, 0.5 at 60 and 1 at 110.
    const float left = u.getX() + juce::jlimit (0.0f, 1.0f, modeHighlightPosition) * (u.getWidth() - half);
    drawRaisedPart (g, { left + s, u.getY() + s, juce::jmax (0.0f, half - 2.0f * s), juce::jmax (0.0f, u.getHeight() - 2.0f * s) }, 1.0f,
                    &raisedShadows[0]);

    // Each raised part passes its own shadow cache, so parts of different shape do not share one.
    drawRaisedPill (g, instantButton.getBounds().toFloat(), s, instantButton.isDown() ? 0.04f : 0.0f, &raisedShadows[1]);
    drawRaisedPill (g, editButton.getBounds().toFloat(), s, editButton.isDown() ? 0.04f : 0.0f, &raisedShadows[2]);
}
