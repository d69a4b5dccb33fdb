#pragma once

#include "model/manager/KvManager.h"
#include "ui/pianoroll/KvSequencerPitchBendOverlay.h"
#include "ui/pianoroll/KvUnitController.h"
#include "ui/pianoroll/KvUnitStrip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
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

    // The owner names the part of the lane (in its coordinates) under which everything painted
    // before the lane leaves one opaque colour, and leaves that part unpainted itself. At whole
    // screen scales the lane then paints that colour there and keeps its own picture, its strip's
    // and its bend overlay's (their children aside) over it in one image at the screen's
    // resolution, drawn again only when something they are drawn from changes; the rest of the
    // lane, and everything at other scales, paints itself over whatever lies under it. (The image
    // is drawn in the lane's own coordinates: the renderer rounds a soft row edge by where it
    // lands in its target, so a frame drawn straight at another place may differ there by a level.)
    void setBackdrop (juce::Rectangle<int> area, juce::Colour colour);
    juce::Rectangle<int> getBackdropArea() const noexcept { return backdropArea; }
    // Whether paints at that scale draw the backdrop part from the kept image.
    static bool keepsImageAtScale (float scale) noexcept { return scale >= 1.0f && scale == std::round (scale); }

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

    // Everything the lane's own picture is drawn from.
    struct PaintInputs
    {
        int width = 0, height = 0;
        bool curvedCorner = false;
        int stripeSteps = 0, group = 4; // the BEND lane's step stripes (none: 0)
        bool operator== (const PaintInputs& o) const;
    };
    PaintInputs readPaintInputs() const;
    static void paintFrom (juce::Graphics&, const PaintInputs&);

    // What the kept image holds: it is reused while this stays the same.
    struct Composition
    {
        juce::Rectangle<int> backdropArea;
        juce::uint32 backdropArgb = 0;
        float scale = 1.0f;
        PaintInputs lane;
        bool hasStrip = false, hasOverlay = false;
        juce::Rectangle<int> stripBounds, overlayBounds;
        KvUnitStrip::PaintInputs strip;
        KvSequencerPitchBendOverlay::PaintInputs overlay;
        bool operator== (const Composition& o) const;
    };
    void markChildrenPaintedHere (juce::Rectangle<int> area);

    KvManager& manager;
    std::uint8_t riff;
    KvMode mode;
    bool collapsed = false;
    int expandedHeight = 0;
    std::unique_ptr<KvUnitController> controller;
    std::unique_ptr<KvUnitStrip> strip;
    std::unique_ptr<KvSequencerPitchBendOverlay> bendOverlay;

    juce::Rectangle<int> backdropArea;
    juce::Colour backdropColour;
    juce::Image composedImage;
    Composition composed;

    JUCE_DECLARE_NON_COPYABLE (KvUnitLane)
};
