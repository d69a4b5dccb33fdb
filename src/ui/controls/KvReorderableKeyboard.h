#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// One performance keyboard with its header, as the bottom panel lays them out: ordered by the
// lowest key of its zone, as wide as its key count.
class KvReorderableKeyboard : public juce::Component
{
public:
    virtual int getNumKeys() const = 0;
    // Moves the keyboard's range to key ... key + key count (each end within 0..127).
    virtual void setLowestKey (int key) = 0;
    virtual int getLowestKey() const = 0;
    virtual juce::Rectangle<int> getHeaderBounds() const = 0;
    // Takes the performance manager's hold and quantize settings into the header again.
    virtual void updateHeader() = 0;
};
