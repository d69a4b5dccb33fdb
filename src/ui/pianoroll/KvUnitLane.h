#pragma once

#include "model/KvManager.h"
#include "ui/pianoroll/KvSequencerPitchBendOverlay.h"
#include "ui/pianoroll/KvUnitController.h"
#include "ui/pianoroll/KvUnitStrip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

class KvRiffView;

// One lane under the piano roll (VOLUME, STUTTER or BEND): the controller column at the left, the
// per-step strip to its right and, for BEND, the pitch-bend overlay over the strip. A click on the
// controller's header collapses the lane; the owner then gives it a quarter of its height.
class KvUnitLane : public juce::Component, public KvManager::Listener
{
public:
    KvUnitLane (KvManager& manager, std::uint8_t riff, KvMode mode, KvRiffView* riffView);
    ~KvUnitLane() override;

    void refresh (KvSequencer* sequencer);
    void setExpandedHeight (int height);
    bool isCollapsed() const noexcept { return collapsed; }
    void toggleCollapsed();

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    void globalVolumesChanged() override;
    void globalDensitiesChanged() override;
    void globalBendsChanged() override;
    void riffContentChanged() override;

    static juce::String titleFor (KvMode mode);
    static juce::Colour stripColourFor (KvMode mode);

    KvUnitController* getController() noexcept { return controller.get(); }
    KvUnitStrip* getStrip() noexcept { return strip.get(); }
    KvSequencerPitchBendOverlay* getBendOverlay() noexcept { return bendOverlay.get(); }
    int getExpandedHeight() const noexcept { return expandedHeight; }

    std::function<void()> onCollapsedChanged;
    bool curvedBottomCorner = false;

private:
    void createControllers();

    KvManager& manager;
    std::uint8_t riff;
    KvMode mode;
    bool collapsed = false;
    int expandedHeight = 0;
    std::unique_ptr<KvUnitController> controller;
    std::unique_ptr<KvUnitStrip> strip;
    std::unique_ptr<KvSequencerPitchBendOverlay> bendOverlay;

    JUCE_DECLARE_NON_COPYABLE (KvUnitLane)
};
