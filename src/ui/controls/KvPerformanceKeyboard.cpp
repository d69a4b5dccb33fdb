/*
 * Draws the keys smaller than the areas the framework assigns them, and bends mouse positions so
 * that playing matches the drawing. whiteKeyBody and blackKeyBody turn a framework area into the
 * drawn body; the black one serves both painting and hit testing, so a change to it moves both
 * together. Each mouse handler passes its event through adjustEventToDrawnKeys before the base
 * class looks up the note.
 */
#include "ui/controls/KvPerformanceKeyboard.h"

namespace
{
// Gap at each side of a key, 1.8% of its width within 0.75 to 1.5 pixels: a width of 50 gives 0.9,
// a width of 100 is held at 1.5.
float sideMargin (juce::Rectangle<float> area) { return juce::jlimit (0.75f, 1.5f, 0.018f * area.getWidth()); }

juce::Rectangle<float> roundedToIntegers (float x, float y, float w, float h)
{
    // Position and size are rounded separately, so the right edge can differ from the rounded true
    // edge: x 10.4 with width 20.4 ends at 30, not 31.
    return { (float) juce::roundToInt (x), (float) juce::roundToInt (y), (float) juce::roundToInt (w), (float) juce::roundToInt (h) };
}

// A body with square top corners and bottom corners of radius r (limited to half each side).
juce::Path bottomRoundedOutline (juce::Rectangle<float> r, float radius)
{
    const float rr = juce::jmin (radius, r.getWidth() / 2.0f, r.getHeight() / 2.0f);
    juce::Path p;
    p.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), rr, rr, false, false, true, true);
    return p;
}
} // namespace

KvPerformanceKeyboard::KvPerformanceKeyboard (juce::MidiKeyboardState& state, juce::Colour white, juce::Colour black,
                                              int keys, float blackNoteLengthRatio)
    : juce::MidiKeyboardComponent (state, juce::KeyboardComponentBase::horizontalKeyboard),
      whiteKeyColour (white),
      blackKeyColour (black),
      numKeys (keys)
{
    // The upper bound is inclusive, so 12 keys give notes 24 to 36, one more than numKeys; 127 is
    // the highest MIDI note.
    setAvailableRange (24, juce::jmin (127, 24 + numKeys));
    setBlackNoteLengthProportion (blackNoteLengthRatio);
    setBlackNoteWidthProportion (0.8f);
    // The framework fills its background with the white-note colour, so this is what shows in the
    // gaps. The keys themselves use whiteKeyColour and blackKeyColour.
    setColour (whiteNoteColourId, juce::Colour (gapColour));
    setColour (shadowColourId, juce::Colour (0x00000000));
    setColour (keySeparatorLineColourId, juce::Colour (0x00000000));
    setScrollButtonsVisible (false);
}

KvPerformanceKeyboard::~KvPerformanceKeyboard() = default;

bool KvPerformanceKeyboard::isBlackKey (int note) noexcept
{
    // Adding 12 before the second modulo keeps negative notes in range: -1 becomes 11, a white
    // key.
    switch (((note % 12) + 12) % 12)
    {
        case 1:
        case 3:
        case 6:
        case 8:
        case 10: return true;
        default: return false;
    }
}

// Seven of every twelve keys are white, so 24 keys over 700 pixels give 14 white keys of 50 each.
// A zero width leaves the key width as it was.
void KvPerformanceKeyboard::resized()
{
    juce::MidiKeyboardComponent::resized();

    // 12 keys: seven white keys across the width; the range's top key lies just beyond the edge.
    if (getWidth() > 0)
        setKeyWidth ((float) getWidth() / ((float) numKeys / 12.0f * 7.0f));
}

juce::Rectangle<float> KvPerformanceKeyboard::whiteKeyBody (juce::Rectangle<float> area) const
{
    const float m = sideMargin (area);
    return roundedToIntegers (area.getX() + m, area.getY(), juce::jmax (0.0f, area.getWidth() - 2.0f * m), area.getHeight());
}

juce::Rectangle<float> KvPerformanceKeyboard::blackKeyBody (juce::Rectangle<float> area) const
{
    const float m = sideMargin (area);
    // The lift is at least 2 and the margin at most 1.5, so the body starts above the area's top
    // at every size. At height 62 with a margin of 0.75, y is -2.66, rounded to -3, and the height
    // is 48.
    const float lift = juce::jlimit (2.0f, 4.0f, 0.055f * area.getHeight());
    return roundedToIntegers (area.getX() + m, area.getY() + m - lift, juce::jmax (0.0f, area.getWidth() - 2.0f * m),
                              juce::jmax (0.0f, 0.8f * area.getHeight() - 2.0f * m));
}

void KvPerformanceKeyboard::drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                                           juce::Colour, juce::Colour)
{
    const auto body = whiteKeyBody (area);
    // The radius follows the height of the whole keyboard, not of the key, and is then limited to
    // half the body's sides.
    const float radius = juce::jmax (3.0f / 100.0f * (float) getHeight(), 1.5f);
    const float r = juce::jmin (radius, body.getWidth() / 2.0f, body.getHeight() / 2.0f);

    juce::Path outline;
    outline.addRoundedRectangle (body, r);

    // The clip keeps drawKeyContent inside the rounded corners; the saved state lifts it again on
    // return, before the next key is drawn.
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (outline);
    g.setColour (whiteKeyColour);
    g.fillPath (outline);
    drawKeyContent (note, g, body, isOver, isDown);
}

void KvPerformanceKeyboard::drawBlackNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                                           juce::Colour)
{
    const float m = sideMargin (area);
    const auto body = blackKeyBody (area);
    const float radius = juce::jmax (4.5f / 100.0f * (float) getHeight(), 2.25f);

    // The outer radius exceeds the inner one by the frame's thickness, m + 1, so the frame stays
    // equally wide around the corners.
    const auto outer = bottomRoundedOutline (body, radius + m + 1.0f);
    const auto innerBody = juce::Rectangle<float> (body.getX() + m + 1.0f, body.getY() + m + 1.0f,
                                                   juce::jmax (0.0f, body.getWidth() - 2.0f * (m + 1.0f)),
                                                   juce::jmax (0.0f, body.getHeight() - 2.0f * (m + 1.0f)));
    const auto inner = bottomRoundedOutline (innerBody, radius);

    const juce::Graphics::ScopedSaveState saved (g);
    g.setColour (juce::Colour (gapColour)); // frames the key against the white keys under it
    g.fillPath (outer);
    // The clip comes after the frame is filled; set earlier, it would cut the frame away.
    g.reduceClipRegion (inner);
    g.setColour (blackKeyColour);
    g.fillPath (inner);
    drawKeyContent (note, g, innerBody, isOver, isDown);
}

void KvPerformanceKeyboard::drawKeyContent (int, juce::Graphics&, juce::Rectangle<float>, bool, bool) {}

juce::MouseEvent KvPerformanceKeyboard::adjustEventToDrawnKeys (const juce::MouseEvent& e)
{
    const auto pos = e.position;

    // Positions outside the keyboard, as during a drag that leaves it, go to the framework
    // unchanged.
    if (! getLocalBounds().toFloat().contains (pos))
        return e;

    const int note = getNoteAndVelocityAtPosition (pos).note;

    if (note < 0 || ! isBlackKey (note))
        return e;

    const auto body = blackKeyBody (getRectangleForKey (note));

    // Left and top edges inside, right and bottom edges outside.
    if (pos.x >= body.getX() && pos.y >= body.getY() && pos.x < body.getRight() && pos.y < body.getBottom())
        return e;

    // One pixel below the framework's black-key area, where only white keys are found: height 100
    // and ratio 0.6 give y 61. x is kept, so the white key under the pointer plays, and the limit
    // keeps y inside the component.
    const float y = juce::jlimit (0.0f, (float) getHeight() - 1.0f, (float) getHeight() * getBlackNoteLengthProportion() + 1.0f);
    return e.withNewPosition (juce::Point<float> (pos.x, y));
}

// All four handlers adjust the event the same way, so hover, press, drag and release agree on the
// key under a given position.
void KvPerformanceKeyboard::mouseMove (const juce::MouseEvent& e) { juce::MidiKeyboardComponent::mouseMove (adjustEventToDrawnKeys (e)); }
void KvPerformanceKeyboard::mouseDown (const juce::MouseEvent& e) { juce::MidiKeyboardComponent::mouseDown (adjustEventToDrawnKeys (e)); }
void KvPerformanceKeyboard::mouseDrag (const juce::MouseEvent& e) { juce::MidiKeyboardComponent::mouseDrag (adjustEventToDrawnKeys (e)); }
void KvPerformanceKeyboard::mouseUp (const juce::MouseEvent& e) { juce::MidiKeyboardComponent::mouseUp (adjustEventToDrawnKeys (e)); }
