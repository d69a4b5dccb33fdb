#pragma once

#include "ui/sequencer/KvGategridView.h"
#include "ui/sequencer/KvGridController.h"
#include "ui/sequencer/KvRiffController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class KvManager;
class KvDefaultLAF;

// Stand-in for the sequencer panel: six rows of riff controller, gate-grid view and grid
// controller below a header row, with the members the editor reads.
class KvSequencerPanel : public juce::Component, public juce::DragAndDropContainer
{
public:
    KvSequencerPanel (KvManager& m, KvDefaultLAF& laf) : manager (m), defaultLookAndFeel (laf)
    {
        for (std::uint8_t i = 0; i < 6; ++i)
        {
            gategridViews[i] = std::make_unique<KvGategridView> (i, m);
            riffControllers[i] = std::make_unique<KvRiffController> (i, m);
            gridControllers[i] = std::make_unique<KvGridController> (i, m, laf);
            addAndMakeVisible (*gategridViews[i]);
            addAndMakeVisible (*riffControllers[i]);
            addAndMakeVisible (*gridControllers[i]);
        }
    }

    void resized() override
    {
        auto r = getLocalBounds().withTrimmedTop (topOverlap);
        const int unit = juce::jmax (1, r.getHeight() / 8);
        headerBoxBounds = r.removeFromTop (unit).reduced (unit / 8);
        headerBoxInnerBounds = headerBoxBounds.reduced (unit / 8);
        r.removeFromTop (unit / 2);
        const int rowHeight = r.getHeight() / 6;
        for (int i = 0; i < 6; ++i)
        {
            auto row = r.removeFromTop (rowHeight);
            riffControllers[(size_t) i]->setBounds (row.removeFromLeft (row.getWidth() / 6));
            gridControllers[(size_t) i]->setBounds (row.removeFromRight (row.getWidth() / 6));
            gategridViews[(size_t) i]->setBounds (row);
        }
    }

    KvManager& manager;
    KvDefaultLAF& defaultLookAndFeel;
    int topOverlap = 0;
    juce::Rectangle<int> headerBoxBounds, headerBoxInnerBounds;
    std::array<std::unique_ptr<KvGategridView>, 6> gategridViews;
    std::array<std::unique_ptr<KvRiffController>, 6> riffControllers;
    std::array<std::unique_ptr<KvGridController>, 6> gridControllers;
};
