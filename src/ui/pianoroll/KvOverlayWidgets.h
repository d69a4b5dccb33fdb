#pragma once

#include "model/core/KvListenerList.h"
#include "ui/sequencer/KvScaleComboLAF.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <initializer_list>

// The small buttons, sliders and looks of the piano-roll overlay's side column and riff selector.
// What each widget changes in the model is the overlay's business; these only draw, time and
// report.

// A joined "-"/"+" pair. Each press gives one step at once, another after 500 ms and then one
// every 100 ms while the button stays held. Every press is also reported as a gesture (started
// once, ended once), so an owner can wrap all the steps of one press in a single undo step; the
// gesture ends on release and also when the button is hidden, loses the mouse or is destroyed,
// and no step is given after that.
class KvIncDecButtons : public juce::Component,
                        public juce::SettableTooltipClient,
                        public juce::LookAndFeel_V4,
                        private juce::Button::Listener,
                        private juce::Timer
{
public:
    // Has no virtual destructor: listeners are never deleted through this interface.
    struct Listener
    {
        virtual void incDecButtonsChanged (KvIncDecButtons* source, int delta) = 0;
        virtual void incDecGestureStarted() {}
        virtual void incDecGestureEnded() {}
    };

    static constexpr int initialRepeatDelayMs = 500;
    static constexpr int repeatIntervalMs = 100;

    KvIncDecButtons();
    ~KvIncDecButtons() override;

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    void setTooltip (const juce::String& newTooltip) override;

    void resized() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    juce::TextButton& getMinusButton() noexcept { return *minusButton; }
    juce::TextButton& getPlusButton() noexcept { return *plusButton; }

    bool isGestureActive() const noexcept { return heldButton != nullptr; }
    // The delay until the next repeat while a button is held, 0 when none runs.
    int getRepeatInterval() const noexcept { return getTimerInterval(); }

private:
    void buttonClicked (juce::Button*) override {}
    void buttonStateChanged (juce::Button*) override;
    void timerCallback() override;

    void step (juce::Button& b);
    void endGesture();
    bool isStillHeld (juce::Button& b) const;

    KvListenerList<Listener> listeners;
    std::unique_ptr<juce::TextButton> minusButton, plusButton;
    juce::Button* heldButton = nullptr;
};

// A text button that calls its repeat action while held: first 260 ms after the press, then
// every 45 ms. The repeat stops on release, when no held mouse targets the button any more, and
// when the button or one of its parents is disabled or hidden.
class RepeatTextButton : public juce::TextButton, private juce::Timer
{
public:
    static constexpr int firstRepeatMs = 260;
    static constexpr int repeatIntervalMs = 45;

    using juce::TextButton::TextButton;
    ~RepeatTextButton() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void visibilityChanged() override;

    std::function<void()> repeatAction;

    int getRepeatInterval() const noexcept { return getTimerInterval(); }

private:
    void timerCallback() override;
    bool isHeldByMouse() const;
};

// The "Duration" slider: 0 to 100 % in whole steps, reset to 0 by a double-click or an
// Alt-click; a press never jumps the value to the mouse.
class NoteDurationSlider : public juce::Slider
{
public:
    NoteDurationSlider();
    ~NoteDurationSlider() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The content geometry of a slider of the given size: margin m and content height c.
    static int marginFor (int width);
    static int contentHeightFor (int width, int height);

private:
    struct SliderLAF : juce::LookAndFeel_V4
    {
        juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
    };
    SliderLAF look;
};

// "lowest - highest": the dash is drawn in a dimmer colour than the numbers. (The label is
// already its editor's and its value's listener; the overlay decides what an edit does.)
class PitchRangeReadoutLabel : public juce::Label
{
public:
    using juce::Label::Label;

    void paint (juce::Graphics&) override;

    static juce::String formatRange (int lowest, int highest);
};

// The vertical slider that scrolls the visible pitch range: a thin track and a round thumb that
// sits at mid-height while the slider is disabled.
class KvPitchScrollSliderLAF : public juce::LookAndFeel_V4
{
public:
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
};

// The look of the overlay's side-column buttons; several ids get their own fill, shape or text.
class SideButtonLAF : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;

    static bool hasOwnTextDrawing (const juce::String& id);
    static bool isKnownId (const juce::String& id);
};

class RandButtonLAF : public SideButtonLAF
{
public:
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
};

// A circle filled with the button colour, darker while pressed, a little darker while hovered.
class RoundButtonLAF : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    static juce::Colour shade (juce::Colour c, bool isDown, bool isOver);
};

// The riff selector combo: each riff's name in its riff colour, in the box and in its popup.
class RiffSelectorLAF : public KvScaleComboLAF
{
public:
    using KvScaleComboLAF::KvScaleComboLAF;

    static juce::Colour riffTextColour (const juce::String& text);

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override {}
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth,
                                    int& idealHeight) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted,
                            bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
};

// Shared drawing of the overlay's widgets.
namespace KvOverlayDrawing
{
// A copy of the drawable with every colour in `from` replaced by `to`, drawn fitted and centred
// into the area (aspect ratio kept); nothing for a null drawable or an empty area.
void drawRecoloured (juce::Graphics&, const juce::Drawable*, juce::Rectangle<float> area,
                     std::initializer_list<juce::Colour> from, juce::Colour to);

// The framework shows a drawable button's image as a child component; looks that draw their own
// recoloured copy make that child transparent (the button resets its alpha on every state change,
// so this runs on every paint).
void hideFrameworkImage (juce::DrawableButton&);

// One line of text whose glyph bounding box is centred on the point.
void drawTextCentredOn (juce::Graphics&, const juce::String& text, const juce::Font& font, juce::Point<float> centre);
} // namespace KvOverlayDrawing
