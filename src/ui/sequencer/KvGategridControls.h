#pragma once

#include "ui/common/KvDefaultLAF.h"
#include "ui/common/KvPalette.h"
#include "ui/common/KvUiHelpers.h"
#include "ui/sequencer/KvScaleComboLAF.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>

// The self-drawn controls of the gate-grid area: the playback range as two block numbers, and the
// looks of the block-count slider, the RATE combo, the round random button and the EXPORT button.

// Two numbers, the first and the last unit of a range, with "<>" between them. Dragging a number
// up or down or turning the wheel over it changes it; a double-click restores the full range.
// Always 0 <= first < end <= maximum; the first unit is shown plus one, the end as is, so the
// pair reads as the 1-based first and last unit.
class GategridLengthTextControl : public juce::Component, public juce::SettableTooltipClient
{
public:
    GategridLengthTextControl();

    // These keep the control in step with the model: they never call onRangeChanged.
    void setMaximum (int n);
    void setRange (int newFirst, int newEnd);

    int getMaximum() const noexcept { return maximum; }
    int getFirst() const noexcept { return first; }
    int getEnd() const noexcept { return end; }

    // The pair a wanted (first, end) becomes under the invariant for the given maximum.
    static std::pair<int, int> normaliseRange (int wantedFirst, int wantedEnd, int maximum);

    // The number under a point: 0 none, 1 the first, 2 the last (the left one wins).
    int getPartAt (juce::Point<float> p) const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

    std::function<void (int first, int end)> onRangeChanged;
    juce::Colour backgroundColour { 0x00000000 };
    float cornerSize = -1.0f; // negative: 15 % of the height
    juce::Colour numberColour { accentBlue };
    juce::Colour separatorColour { mutedText };
    bool compactSeparator = false;

private:
    // Stores the normalised pair; true when it changed (and then repaints).
    bool store (int wantedFirst, int wantedEnd);
    // A change made by the user: repaint and report when the pair changed.
    void userChange (int wantedFirst, int wantedEnd);
    void changeFirst (int f, int currentEnd) { userChange (f, currentEnd); }
    void changeLast (int e, int currentFirst) { userChange (currentFirst, juce::jlimit (1, maximum, e)); }

    int maximum = 8;
    int first = 0;
    int end = 8;
    int dragPart = 0;
    float dragStartY = 0.0f;
    int firstAtDown = 0;
    int endAtDown = 8;
};

// The block-count slider: a "grid" icon followed by the value text; no track, no thumb.
class GategridValueSliderLAF : public KvDefaultLAF
{
public:
    using KvDefaultLAF::KvDefaultLAF;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    inline static const juce::Colour textColour { accentBlue };
};

// The RATE combo: plain centred text in the box; a popup of rounded items that opens to the left,
// its right edge a little right of the box's, one column, no scrollbar.
class GategridRateComboLAF : public KvScaleComboLAF
{
public:
    GategridRateComboLAF();
    explicit GategridRateComboLAF (float* sharedUiScale);

    void drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&) override {}
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted,
                            bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth,
                                    int& idealHeight) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

    // The screen area the popup is placed against, for a box of w x h whose top-left is at (sx, sy).
    static juce::Rectangle<int> popupTargetArea (juce::Point<int> boxScreenTopLeft, int w, int h);

    inline static const juce::Colour boxText { paleText }, tickedFill { switchedOnFill }, highlightedFill { highlightFill },
        tickedText { paleText }, itemText { mutedText };

private:
    void hideScrollbar();
};

// The round button that randomises the gate-grid blocks: an outer disc, an inner disc with a
// soft shadow and a rim; pressed, the inner disc and rim darken by about 4 %.
class GategridRandomButtonLAF : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // A colour of the inner disc or rim as drawn while pressed.
    static juce::Colour pressed (juce::Colour c);

private:
    KvCachedDropShadow innerShadow;
};

// The export-all drag button: "EXPORT" in the bottom quarter; the button draws its image itself.
class ExportAllButtonLAF : public juce::LookAndFeel_V4
{
public:
    void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;

    inline static const juce::Colour textColour { mutedText };
};
