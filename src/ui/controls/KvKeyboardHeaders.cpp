/*
 * Keeps the header switches and the performance manager in step in both directions: a click
 * travels through multiToggleChanged or an onClick handler to a setter of the manager, and the
 * manager's listener callbacks put its values back on the switches. The constructors copy the
 * current values into the switches before they register for changes, and the destructors
 * unregister, so the manager must outlive the headers. MOVE, LOCK and CLEAR differ: they write
 * nothing to the manager, and their state lives in the buttons alone. Sizes and fonts are derived
 * from the header's bounds, so nothing here is fixed in pixels.
 */
#include "ui/controls/KvKeyboardHeaders.h"

#include "resources/KvFonts.h"
#include "resources/KvImageRegistry.h"
#include "model/manager/KvMidiCommand.h"
#include "ui/common/KvPalette.h"
#include "ui/common/KvPercent.h"
#include "ui/controls/KvMidiMappingPanel.h"

namespace
{
const juce::Colour offFill (0xff40455b), onFill (0xff5c627c);
const juce::Colour offText (mutedText), onText (0xffc9ccdb);

constexpr const char* holdTooltip = "When enabled, releasing a key does not stop the corresponding sequencer.";

// Resolves the key to a command and hands the panel the control's address, which ties the learn
// box to that very component and not to a position in the header.
void registerLearnBox (const char* key, juce::Component& control)
{
    KvMidiMappingPanel::addMidiMappingBox (lookupMidiCommand (kvMidiCommandId (key)), &control);
}

// The toggle has a single option, so index 0 means hold is on and -1, no selection, means it is
// off.
void showHold (KvMultiToggle& toggle, bool hold)
{
    // setSelectedIndex ignores a selection that is already set.
    toggle.setSelectedIndex (hold ? 0 : -1);
}
} // namespace

//==================================================================================================
void KeyboardHeaderButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool down)
{
    // A toggling button ignores the press and lights up by its state alone, so while the mouse is
    // down it still shows the old mode.
    const bool active = b.getClickingTogglesState() ? b.getToggleState() : down;
    const auto area = b.getLocalBounds().toFloat();
    const float h = area.getHeight();

    g.setColour (active ? onFill : offFill);
    g.fillRoundedRectangle (area, 0.1f * h);

    // The text is drawn here, together with the fill, because both depend on the same active flag.
    g.setColour (active ? onText : offText);
    g.setFont (getMainFont (0.44f * h, 0.1f));
    g.drawText (b.getButtonText(), area, juce::Justification::centred, false);
}

// Left empty on purpose: JUCE calls this after drawButtonBackground, and the inherited version
// would draw the text a second time over the first.
void KeyboardHeaderButtonLAF::drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) {}

//==================================================================================================
KeyboardHeader::KeyboardHeader (const juce::String& titleText, const juce::String& iconName)
    : icon (getDrawable (iconName)), title (titleText)
{
}

void KeyboardHeader::paint (juce::Graphics& g)
{
    if (title.isEmpty())
        return;

    // With a height of 30 the title starts at x = 12 and asks for a font height of 10.2. A header
    // narrower than that start gets a text width of 0, not a negative one.
    const int h = getHeight();
    const int x = juce::roundToInt (0.4 * h);
    g.setColour (titleColour);
    g.setFont (getMainFont (0.34f * (float) h, 0.1f));
    g.drawText (title, juce::Rectangle<int> (x, 0, juce::jmax (0, getWidth() - x), h), juce::Justification::centredLeft, true);
}

// Run this once per toggle: it appends its option to whatever the toggle already holds, and a
// second HOLD option would break the rule that index 0 is the only one. The option must be in
// place before showHold selects it.
void setUpHoldToggle (KvMultiToggle& toggle, bool hold)
{
    toggle.setBackgroundStyle (juce::Colour (0xff40455b), { 1, 15.0f });
    toggle.setSegmentStyle (onFill, juce::Colour (0xff40455b), { 1, 0.0f });

    KvMultiToggle::TextOption o;
    o.text = "HOLD";
    o.fontHeight = { 1, 55.0f };
    o.offColour = offText;
    o.onColour = onText;
    o.tooltip = holdTooltip;
    toggle.options.push_back (o);
    toggle.deselectOnReselect = true;
    toggle.setTooltip (holdTooltip);
    showHold (toggle, hold);
}

//==================================================================================================
TriggerKeyboardHeader::TriggerKeyboardHeader (KvPerformanceManager& pm, KvPerformanceManager::PerformanceFeature f)
    : KeyboardHeader (f == KvPerformanceManager::Riffs ? "TRACKS 1-6" : "SEQUENCER", "keyboardHeaderTrigger"),
      performanceManager (pm),
      feature (f)
{
    // The state is set before the listener is added, so this first selection cannot be written
    // back to the manager. holdFlag() can already be called here, as the manager reference and the
    // feature were set in the initialiser list.
    setUpHoldToggle (holdToggle, holdFlag());
    holdToggle.addListener (this);
    addAndMakeVisible (holdToggle);
    registerLearnBox (feature == KvPerformanceManager::Riffs ? "riffs-hold" : "sequencer-hold", holdToggle);
    performanceManager.listeners.add (this);
}

TriggerKeyboardHeader::~TriggerKeyboardHeader()
{
    performanceManager.listeners.remove (this);
    holdToggle.removeListener (this);
}

// Selects the flag that belongs to this header's feature; anything other than Riffs reads the
// sequencer's.
bool TriggerKeyboardHeader::holdFlag() const
{
    return (feature == KvPerformanceManager::Riffs ? performanceManager.riffsHold : performanceManager.sequencerHold).load();
}

void TriggerKeyboardHeader::resized()
{
    const int w = getWidth(), h = getHeight();
    // The switch takes a slice of width a at the right edge, inset by m on all sides. With w =
    // 400, h = 30, a = 100 and m = 5 it lands at x = 305, y = 5 and is 90 wide and 20 high. The
    // jmax calls keep a tiny header from producing negative sizes.
    const int a = juce::jmin (w, truncatedWholePercent (w, 25));
    const int m = truncatedWholePercent (h, 19);
    holdToggle.setBounds (w - a + m, m, juce::jmax (0, a - 2 * m), juce::jmax (0, h - 2 * m));
}

void TriggerKeyboardHeader::update()
{
    showHold (holdToggle, holdFlag());
    repaint();
}

void TriggerKeyboardHeader::multiToggleChanged (KvMultiToggle* toggle, int index)
{
    // Index 0 is the lit option; any other index counts as hold switched off.
    if (toggle != &holdToggle)
        return;

    // The manager releases every held key when the switch really changes.
    if (feature == KvPerformanceManager::Riffs)
        performanceManager.setRiffsHold (index == 0);
    else
        performanceManager.setSequencerHold (index == 0);
}

// Riffs and sequencer headers share this class and may listen to the same manager, so each has to
// drop the other feature's changes or its switch would show the wrong flag.
void TriggerKeyboardHeader::riffsHoldChanged (bool hold)
{
    if (feature == KvPerformanceManager::Riffs)
        showHold (holdToggle, hold);
}

void TriggerKeyboardHeader::sequencerHoldChanged (bool hold)
{
    if (feature == KvPerformanceManager::Sequencer)
        showHold (holdToggle, hold);
}

//==================================================================================================
RemixesHeader::RemixesHeader (KvPerformanceManager& pm) : KeyboardHeader ("REMIXES", "keyboardHeaderRemixes"), performanceManager (pm)
{
    setUpHoldToggle (holdToggle, performanceManager.remixesHold.load());
    holdToggle.addListener (this);
    addAndMakeVisible (holdToggle);

    // One row per button, so that look, tooltip and learn command stay together. The flag decides
    // between a mode that stays lit and an action that runs once per click.
    struct Setup
    {
        juce::TextButton& button;
        bool toggles;
        const char* tooltip;
        const char* command;
    };
    const Setup setups[] = {
        { generateButton, false, "Generate a set of remixes for the active sequence.", "remixes-generate" },
        { moveButton, true, "When enabled, dragging a key moves the remix.", "remixes-move" },
        { lockButton, true, "When enabled, clicking a key locks the remix to the key.", "remixes-lock" },
        { clearButton, true, "When enabled, clicking a key removes the remix.", "remixes-erase" },
        { clearAllButton, false, "Clears all non-locked keys.", "remixes-clear" },
        { quantizeButton, true,
          "When enabled, clicking a key does not load the remix right away, instead delaying it until playhead hits a new step.",
          "remixes-quantize" },
    };

    for (const auto& s : setups)
    {
        s.button.setLookAndFeel (&buttonLookAndFeel);
        s.button.setClickingTogglesState (s.toggles);
        s.button.setTooltip (s.tooltip);
        // The buttons do not take the keyboard focus themselves when they are clicked.
        s.button.setWantsKeyboardFocus (false);
        addAndMakeVisible (s.button);
    }

    for (const auto& s : setups)
        registerLearnBox (s.command, s.button);
    registerLearnBox ("remixes-hold", holdToggle);

    generateButton.onClick = [this] { performanceManager.generateRemixes(); };
    // JUCE has already flipped the toggle state when onClick runs, so keepOneMode sees the new
    // state.
    moveButton.onClick = [this] { keepOneMode (moveButton); };
    lockButton.onClick = [this] { keepOneMode (lockButton); };
    clearButton.onClick = [this] { keepOneMode (clearButton); };
    // Leaves CLEAR mode before clearing, so the next click on a key does not remove a remix. MOVE
    // and LOCK keep their state.
    clearAllButton.onClick = [this] {
        clearButton.setToggleState (false, juce::dontSendNotification);
        performanceManager.clearAllRemixes();
    };
    quantizeButton.onClick = [this] { performanceManager.setRemixQuantize (quantizeButton.getToggleState()); };

    quantizeButton.setToggleState (performanceManager.quantizeRemixes.load(), juce::dontSendNotification);
    performanceManager.listeners.add (this);
}

// The look and feel is a member of this header, and JUCE expects no component to refer to it any
// more when it is destroyed, hence the reset on each of the six buttons.
RemixesHeader::~RemixesHeader()
{
    performanceManager.listeners.remove (this);
    holdToggle.removeListener (this);

    for (auto* b : { &generateButton, &moveButton, &lockButton, &clearButton, &clearAllButton, &quantizeButton })
        b->setLookAndFeel (nullptr);
}

void RemixesHeader::keepOneMode (juce::Button& switched)
{
    // A mode that was just switched off leaves the others alone, which is how all three can end up
    // off. With LOCK on, a click on MOVE arrives here with MOVE already on and then turns LOCK and
    // CLEAR off.
    if (! switched.getToggleState())
        return;

    for (auto* b : { &moveButton, &lockButton, &clearButton })
        if (b != &switched)
            b->setToggleState (false, juce::dontSendNotification);
}

void RemixesHeader::resized()
{
    const int w = getWidth(), h = getHeight();
    const int m = truncatedWholePercent (h, 19);
    const int bh = juce::jmax (0, h - 2 * m);

    // Measured at exactly 34 % of h: the font getter enlarges by the font-size setting.
    const auto font = getMainFont (0.34f * (float) h / (1.0f + (float) getExtraFontHeight() / 100.0f), 0.1f);
    const int tw = juce::roundToInt (font.getStringWidthFloat (title));
    // The icon is not painted, but when one was found a square of the header's height is still
    // taken off the width left for the row.
    const int iconSpace = icon != nullptr ? h : 0;

    // What remains of the width after title, icon space and margins sets the scale of the row. For
    // a = 1000 the unit u is 138 and the gap about 15.2: GENERATE runs from x = 185 to 323 and
    // MOVE starts at 338. Q gets 0.35 of a unit, here 48.
    const int a = juce::jmax (0, juce::jmax (0, w - truncatedWholePercent (h, 18) - tw - iconSpace) - truncatedWholePercent (h, 6));
    const float u = juce::jmax (0.0f, 0.138f * (float) a);
    const float gap = 0.11f * u;

    int x = juce::roundToInt (0.185f * (float) a);
    juce::Component* row[] = { &generateButton, &moveButton, &lockButton, &clearButton, &clearAllButton, &quantizeButton, &holdToggle };

    for (auto* c : row)
    {
        const int width = c == &quantizeButton ? juce::roundToInt (juce::jmax (0.0f, 0.35f * u)) : juce::roundToInt (u);
        c->setBounds (x, m, width, bh);
        x = juce::roundToInt ((float) x + (float) width + gap);
    }
}

// Reads the settings straight from the manager, for changes that did not arrive through a listener
// callback. The three modes are not touched.
void RemixesHeader::update()
{
    showHold (holdToggle, performanceManager.remixesHold.load());
    quantizeButton.setToggleState (performanceManager.quantizeRemixes.load(), juce::dontSendNotification);
    repaint();
}

void RemixesHeader::multiToggleChanged (KvMultiToggle* toggle, int index)
{
    if (toggle == &holdToggle)
        performanceManager.setRemixesHold (index == 0);
}

// Set silently: a notification would run the button's onClick and send the value back to the
// manager that just reported it.
void RemixesHeader::remixQuantizeChanged (bool quantize)
{
    quantizeButton.setToggleState (quantize, juce::dontSendNotification);
}

void RemixesHeader::remixesHoldChanged (bool hold) { showHold (holdToggle, hold); }
