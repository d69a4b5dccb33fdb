#pragma once

#include "ui/sequencer/KvScaleComboLAF.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

// The genre-tag combo boxes of the preset rows and their many-column popups, which open inside
// the main window. One instance, owned by the preset list, serves all rows.
class KvPresetTagComboLAF : public KvScaleComboLAF
{
public:
    KvPresetTagComboLAF() = default;

    void drawPopupMenuBackgroundWithOptions (juce::Graphics&, int width, int height, const juce::PopupMenu::Options&) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted,
                            bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth,
                                    int& idealHeight) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW, int buttonH,
                       juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;
};

// Scrolls a viewport with the drags of the primary pointer once a row has started it (a second
// pointer pressed while the first is down), gliding on after the release. The viewport's own
// drag-scrolling stays off, so a plain drag on a row drags the preset instead.
class KvViewportDragScroller : private juce::AnimatedPosition<juce::AnimatedPositionBehaviours::ContinuousWithMomentum>::Listener,
                               private juce::MouseListener
{
public:
    using Offset = juce::AnimatedPosition<juce::AnimatedPositionBehaviours::ContinuousWithMomentum>;

    explicit KvViewportDragScroller (juce::Viewport& viewport);
    ~KvViewportDragScroller() override;

    // Stops a glide still running and follows the pointers, wherever they go, until the
    // primary one is released.
    void startTracking();

    bool isTracking() const noexcept { return tracking; }
    bool isDragging() const noexcept { return dragging; }

    // The pointer events the desktop hands a global listener; public so that tests can send
    // the events of pointers the windowing system cannot make.
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    void positionChanged (Offset&, double newPosition) override;

    juce::Viewport& viewport;
    Offset offset;
    juce::Point<int> dragStartViewPosition;
    std::uint8_t scrollSourceIndex = 0;
    bool dragging = false;
    bool tracking = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvViewportDragScroller)
};
