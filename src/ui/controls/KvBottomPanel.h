#pragma once

#include "ui/controls/KvReorderableKeyboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class KvManager;

// Stand-in for the keyboard area: the three performance keyboards side by side.
class KvBottomPanel : public juce::Component
{
public:
    explicit KvBottomPanel (KvManager& m) : manager (m)
    {
        for (auto& k : keyboards)
            addAndMakeVisible (k);
    }

    template <typename Fn>
    void forEachKeyboard (Fn&& fn)
    {
        for (auto& k : keyboards)
            fn (k);
    }

    void resized() override
    {
        auto r = getLocalBounds();
        const int w = r.getWidth() / 3;
        for (auto& k : keyboards)
            k.setBounds (r.removeFromLeft (w));
    }

    KvManager& manager;
    std::array<KvReorderableKeyboard, 3> keyboards;
};
