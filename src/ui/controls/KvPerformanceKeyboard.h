#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

// The on-screen piano keyboard the three bottom keyboards derive from: a fixed number of keys
// stretched over the whole width, white keys as rounded bodies with gaps between them, black keys
// lifted above the top edge and framed in the gap colour, and a black-key hit area that equals the
// drawn black body (a press beside it, or below it, plays the white key underneath). A derived
// keyboard paints its own content into each key through drawKeyContent; everything else (the
// shared keyboard state, hover and press tracking, velocity, note lookup) is the framework's.
class KvPerformanceKeyboard : public juce::MidiKeyboardComponent
{
public:
    static constexpr juce::uint32 gapColour = 0xff323647;

    KvPerformanceKeyboard (juce::MidiKeyboardState& state, juce::Colour whiteKeyColour, juce::Colour blackKeyColour,
                           int numKeys, float blackNoteLengthRatio);
    ~KvPerformanceKeyboard() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void resized() override;
    void drawWhiteNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour noteFillColour) override;

    // Paints a key's own content after its body, clipped to it. area: the white key's body or the
    // black key's inner body; isOver: the pointer is over the key; isDown: the note is on in the
    // keyboard state. The base paints nothing.
    virtual void drawKeyContent (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isOver, bool isDown);

    // The drawn body of a key: the white key's rounded body, or the black key's body before its
    // frame is taken off (it starts above the top edge).
    juce::Rectangle<float> whiteKeyBody (juce::Rectangle<float> area) const;
    juce::Rectangle<float> blackKeyBody (juce::Rectangle<float> area) const;

    // The event as the keys see it: a position on a black key's framework area but outside its
    // drawn body moves down onto the white key beneath.
    juce::MouseEvent adjustEventToDrawnKeys (const juce::MouseEvent& e);

    static bool isBlackKey (int note) noexcept;

    juce::Colour whiteKeyColour;
    juce::Colour blackKeyColour;
    int numKeys;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvPerformanceKeyboard)
};
