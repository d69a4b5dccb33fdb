/*
 * Turns mouse gestures on the bottom keys into performance manager actions and paints the
 * manager's state back onto the keys. The trigger keyboards let the base class press keys and
 * light them from the manager's flags. The remixes keyboard refuses that press and acts itself:
 * mouseDownOnKey() picks the action from the header's mode, mouseDraggedToKey() carries it from
 * key to key, and mouseUp() completes a move and releases the sounding note. The drag, move and
 * playing notes hold the gesture's state between those calls. Listener callbacks then repaint, or
 * blink a key whose slot was stored or cleared.
 */
#include "ui/controls/KvBottomKeyboards.h"

#include "resources/KvFonts.h"
#include "model/core/KvDomainConstants.h"
#include "ui/common/KvPalette.h"

namespace
{
const auto& keyStripColours = riffNoteColours;
constexpr const auto& noteNames = kvNoteNames;

const juce::Colour keyFill (keyFace), hoverFill (0xff484d65), heldFill (keyHeldFill);
const juce::Colour labelColour (mutedText), heldLabelColour (paleText);
// A remix being moved: the slot it leaves and the slot it goes to; a remix the user stored.
const juce::Colour moveSourceColour (0xff92abff), moveTargetColour (0xff84f5b3);
const juce::Colour userStoredStrip (0xffaec867);

// Riffs 1..6 on D, E, F, G, A, B; -1 for C and the black keys.
int riffOfPitchClass (int pitchClass)
{
    switch (pitchClass)
    {
        case 2: return 0;
        case 4: return 1;
        case 5: return 2;
        case 7: return 3;
        case 9: return 4;
        case 11: return 5;
        default: return -1;
    }
}

// The second modulo folds negative notes into 0..11, since % keeps the sign of its left side: -1
// gives -1, then 11.
int pitchClassOf (int note) { return ((note % 12) + 12) % 12; }

void fill (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour c)
{
    g.setColour (c);
    g.fillRect (area);
}

// One line, centred in the key's bottom band, never squeezed.
void drawLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float bandHeight, float fontHeight,
                juce::Colour colour)
{
    g.setColour (colour);
    g.setFont (getMainFont (fontHeight, 0.1f));
    g.drawText (text, area.withTop (area.getBottom() - bandHeight), juce::Justification::centred, false);
}

// The strip along a key's bottom edge.
void drawStrip (juce::Graphics& g, juce::Rectangle<float> area, float height, juce::Colour colour)
{
    fill (g, area.withTop (area.getBottom() - height), colour);
}
} // namespace

//==================================================================================================
TriggerKeyboard::TriggerKeyboard (KvManager& manager, KvPerformanceManager::PerformanceFeature f)
    : KvPerformanceKeyboard (manager.performanceManager.keyboardState, keyboardFill, keyboardFill, 12, 0.666f),
      playhead (manager.playhead),
      performanceManager (manager.performanceManager),
      feature (f)
{
    playhead.addListener (this);
    performanceManager.listeners.add (this);
}

TriggerKeyboard::~TriggerKeyboard()
{
    performanceManager.listeners.remove (this);
    playhead.removeListener (this);
}

bool TriggerKeyboard::mouseDownOnKey (int note, const juce::MouseEvent&)
{
    // The riffs keyboard's C ("all") is for MIDI devices only.
    return feature != KvPerformanceManager::Riffs || pitchClassOf (note) != 0;
}

// A drag obeys the same rule as a press, so sliding onto the riffs keyboard's C presses nothing
// either.
bool TriggerKeyboard::mouseDraggedToKey (int note, const juce::MouseEvent& e) { return mouseDownOnKey (note, e); }

// D to B read their own riff's flag in the set that belongs to this keyboard's feature: pitch
// class 7 (G) is riff index 3. C falls through to the all-key flags, and the black keys are never
// held.
bool TriggerKeyboard::isKeyHeld (int pitchClass) const
{
    auto& pm = performanceManager;
    const bool riffs = feature == KvPerformanceManager::Riffs;
    const int riff = riffOfPitchClass (pitchClass);

    if (riff >= 0)
        return (riffs ? pm.riffKeys : pm.sequencerKeys)[(std::size_t) riff].load();

    if (pitchClass != 0)
        return false;

    if (riffs)
        return pm.riffsAllKey.load();

    // The sequencer's ALL also lights while the transport plays every riff.
    return pm.sequencerAllKey.load()
        || (pm.getSequencerMode() == KvSequencerMode::Playback && pm.freePlay.load() && ! pm.isAnyRiffKeyHeld());
}

// The last argument, the framework's own pressed state, is ignored: the lit look comes from
// isKeyHeld(), so it follows the manager's flags. Keys without a function return before anything
// is drawn here.
void TriggerKeyboard::drawKeyContent (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isOver, bool)
{
    const int pc = pitchClassOf (note);
    const int riff = riffOfPitchClass (pc);
    const bool isAllKey = pc == 0 && feature == KvPerformanceManager::Sequencer;

    if (riff < 0 && ! isAllKey)
        return;

    const float H = (float) getHeight();
    const bool held = isKeyHeld (pc);

    // Layers go from bottom to top, so the held colour is laid over the hover colour, and the
    // strip and label stay on top of both.
    fill (g, area, keyFill);
    if (isOver)
        fill (g, area, hoverFill);
    if (held)
        fill (g, area, heldFill);
    if (riff >= 0)
        drawStrip (g, area, 0.05f * area.getHeight(), keyStripColours[(size_t) riff]);

    // The band is 40 % of the keyboard's height but no taller than the key, so the label stays
    // inside it; indices 0 to 5 show as 1 to 6.
    drawLabel (g, isAllKey ? juce::String ("ALL") : juce::String (riff + 1), area, juce::jmin (area.getHeight(), 0.4f * H), 0.13f * H,
               held ? heldLabelColour : labelColour);
}

//==================================================================================================
RemixesKeyboard::RemixesKeyboard (KvManager& m, RemixesHeader& h)
    : KvPerformanceKeyboard (m.performanceManager.keyboardState, keyFace, keyboardFill, 24, 0.666f),
      header (h),
      manager (m),
      playhead (m.playhead),
      performanceManager (m.performanceManager)
{
    manager.listeners.add (this);
    playhead.addListener (this);
    performanceManager.listeners.add (this);
}

RemixesKeyboard::~RemixesKeyboard()
{
    // The listeners go first: a store or clear arriving after stopTimer() would start the blink
    // timer again through startBlink().
    performanceManager.listeners.remove (this);
    playhead.removeListener (this);
    manager.listeners.remove (this);
    blinkTimer.stopTimer();
    blinks.clear();
}

int RemixesKeyboard::slotOf (int note) const
{
    // Maps a key to its slot relative to the lowest key: with 48 as the lowest, note 60 is slot 12
    // and note 72 wraps round to slot 0. A note just below the range leaves a negative remainder,
    // which becomes -1.
    const int s = (note - getRangeStart()) % KvPerformanceManager::numRemixSlots;
    return s >= 0 ? s : -1;
}

void RemixesKeyboard::repaintKey (int note)
{
    if (note < getRangeStart() || note > getRangeEnd())
        return;

    repaint (getRectangleForKey (note).getSmallestIntegerContainer().expanded (1).getIntersection (getLocalBounds()));
}

void RemixesKeyboard::sendNote (int note, bool on)
{
    const int zoneChannel = performanceManager.getKeyboardZones()[KvPerformanceManager::Remixes].channel;
    // MIDI channels in JUCE run from 1 to 16, so a zone channel of 0 is sent on 1 and a value past
    // the range is clamped to its nearest end.
    const int channel = zoneChannel == 0 ? 1 : juce::jlimit (1, 16, zoneChannel);
    const int number = note & 0x7f;

    performanceManager.handleMidiMessage (on ? juce::MidiMessage::noteOn (channel, number, (juce::uint8) 100)
                                             : juce::MidiMessage::noteOff (channel, number, (juce::uint8) 0));
    repaintKey (note);
}

// The header's modes are tested before the mouse button, so a right click stores only when LOCK,
// CLEAR and MOVE are all off. Recording dragNote first makes drag events on the pressed key do
// nothing.
bool RemixesKeyboard::mouseDownOnKey (int note, const juce::MouseEvent& e)
{
    const int s = slotOf (note);
    dragNote = note;

    if (header.isLockOn())
    {
        if (s >= 0)
            performanceManager.setRemixLocked ((std::uint32_t) s, ! performanceManager.getRemixSlot ((std::uint32_t) s).locked);
    }
    else if (header.isClearOn())
    {
        performanceManager.clearRemix (s);
    }
    else if (header.isMoveOn())
    {
        // An empty slot cannot be moved, so moving stays false for it; the source and target are
        // still recorded, and mouseUp() resets them.
        moving = s >= 0 && performanceManager.getRemixSlot ((std::uint32_t) s).filled;
        moveSource = moveTarget = note;
        repaint();
    }
    else if (e.mods.isRightButtonDown())
    {
        if (s >= 0)
            performanceManager.storeRemix ((std::uint32_t) s);
        // A right press starts no note, so there must be none for mouseUp() to release.
        playingNote = -1;
    }
    else
    {
        playingNote = note;
        sendNote (note, true);
    }

    // The framework never presses a key of this keyboard.
    return false;
}

bool RemixesKeyboard::mouseDraggedToKey (int note, const juce::MouseEvent&)
{
    // Every drag event comes here: act once per key crossed.
    if (note == dragNote)
        return false;

    dragNote = note;

    // LOCK acts on the press alone; toggling here would flip every key the drag crosses.
    if (header.isLockOn())
    {
    }
    else if (header.isClearOn())
    {
        performanceManager.clearRemix (slotOf (note));
    }
    else if (header.isMoveOn())
    {
        moveTarget = note;
        repaint();
    }
    else if (note != playingNote)
    {
        // The old key is released before the new one is pressed, so this keyboard holds one note
        // at a time during a slide.
        if (playingNote >= 0)
            sendNote (playingNote, false);
        playingNote = note;
        sendNote (note, true);
    }

    return false;
}

void RemixesKeyboard::mouseUp (const juce::MouseEvent& e)
{
    KvPerformanceKeyboard::mouseUp (e);
    dragNote = -1;

    // The moveSource test covers MOVE being switched off between press and release: without it the
    // marks of the unfinished move would stay on the keys.
    if (header.isMoveOn() || moveSource >= 0)
    {
        if (moving)
        {
            moving = false;
            const int source = moveSource >= 0 ? slotOf (moveSource) : -1;
            const int target = moveTarget >= 0 ? slotOf (moveTarget) : -1;

            // Releasing on the key where the move began gives equal slots and changes nothing.
            if (source >= 0 && target >= 0 && source != target)
                moveSlot (source, target);
        }

        moveSource = moveTarget = -1;
        repaint();
    }

    // Whatever mode is on by now: a key this keyboard pressed is released exactly once.
    if (playingNote >= 0)
        sendNote (playingNote, false);
    playingNote = -1;
}

void RemixesKeyboard::moveSlot (int sourceSlot, int targetSlot)
{
    auto& pm = performanceManager;

    {
        // The lock spans the read, both writes and the selection change, so other code that takes
        // it cannot see the remix in both slots or the selection still on the old one. The filled
        // flag is checked again because the slot may have been emptied since the press.
        const juce::ScopedLock sl (pm.lock);
        auto moved = pm.getRemixSlot ((std::uint32_t) sourceSlot);

        if (! moved.filled)
            return;

        // A locked target is replaced like any other: the user moved onto it on purpose.
        pm.setRemixSlot ((std::uint32_t) targetSlot, moved);

        // The target must be written before this line, which moves the contents out of the local
        // copy. The source slot gets them back flagged empty and unlocked, while the target keeps
        // the lock flag the remix had.
        auto left = std::move (moved);
        left.filled = false;
        left.locked = false;
        pm.setRemixSlot ((std::uint32_t) sourceSlot, std::move (left));

        // The selection follows the remix only if it was on the source: moving 3 to 10 turns a
        // selected 3 into 10 but leaves a selected 5 alone.
        auto expected = (std::int32_t) sourceSlot;
        pm.selectedRemix.compare_exchange_strong (expected, (std::int32_t) targetSlot);
    }

    // Listeners are called after the scoped lock has ended, so this method does not hold it while
    // they run.
    pm.listeners.call (&KvPerformanceManager::Listener::remixStateChanged, manager.selectedRiff.load());
}

void RemixesKeyboard::drawKeyContent (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isOver, bool isDown)
{
    const float H = (float) getHeight();
    const int s = slotOf (note);
    // The clamp only keeps the index valid for a key without a slot; the s >= 0 tests below stop
    // such a key from showing slot 0's state.
    const auto slot = performanceManager.getRemixSlot ((std::uint32_t) juce::jmax (0, s));
    const bool isSource = note == moveSource, isTarget = note == moveTarget;

    // The target is tested first, so at the start of a move, when both marks are on one key, it
    // gets the target's fill.
    if (moving && isTarget)
        fill (g, area, moveTargetColour.withAlpha ((juce::uint8) 84));
    else if (moving && isSource)
        fill (g, area, moveSourceColour.withAlpha ((juce::uint8) 84));
    else if (isOver || isTarget)
        fill (g, area, hoverFill);

    if (isDown || (s >= 0 && performanceManager.isRemixUnchanged ((std::uint32_t) s)))
        fill (g, area, heldFill);

    if (moving && (isSource || isTarget))
        drawLabel (g, noteNames[pitchClassOf (note)], area, 0.4f * H, 0.13f * H,
                   isSource ? moveSourceColour : moveTargetColour);

    if (s >= 0 && slot.filled)
        drawStrip (g, area, 0.05f * H, slot.userStored ? userStoredStrip : accentBlue);

    // During a move the two marked keys carry their note names in the same band, so the lock
    // letter gives way there.
    if (s >= 0 && slot.locked && ! (moving && (isSource || isTarget)))
        drawLabel (g, "L", area, juce::jmin (area.getHeight(), 0.3f * H), 0.13f * H, heldLabelColour);

    if (const auto it = blinks.find (note); it != blinks.end())
        fill (g, area, heldFill.withAlpha (juce::jlimit (0.0f, 1.0f, it->second)));
}

void RemixesKeyboard::startBlink (int note)
{
    // A key already blinking starts again from full strength. From 0.6 in steps of 0.04 every 10
    // ms, a blink lasts roughly 160 ms.
    blinks[note] = blinkStart;
    blinkTimer.startTimer (blinkIntervalMs);
    repaintKey (note);
}

void RemixesKeyboard::advanceBlinks()
{
    if (blinks.empty())
    {
        blinkTimer.stopTimer();
        return;
    }

    for (auto& [note, level] : blinks)
    {
        // repaint() only marks the area and painting follows later, so a key erased from the map
        // below still gets a last paint without the blink.
        repaintKey (note);
        level -= blinkStep;
    }

    // Erasing needs its own loop, because removing an entry inside the range-based loop would
    // invalidate its iterator.
    for (auto it = blinks.begin(); it != blinks.end();)
        it = it->second < 0.0f ? blinks.erase (it) : std::next (it);
}

void RemixesKeyboard::remixStored (std::uint8_t riff, int slot)
{
    if (isSelectedRiff (riff))
        startBlink (getRangeStart() + slot);
}

void RemixesKeyboard::remixCleared (std::uint8_t riff, int slot)
{
    // Adding the range start reverses slotOf(), turning the slot back into the key that shows it.
    if (isSelectedRiff (riff))
        startBlink (getRangeStart() + slot);
}

void RemixesKeyboard::remixStateChanged (std::uint8_t riff)
{
    if (isSelectedRiff (riff))
        repaint();
}
