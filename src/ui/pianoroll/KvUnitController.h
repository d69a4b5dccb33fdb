/*
 * Declares the lane panel together with the small look-and-feel classes that draw its header,
 * switch and footer. The cached amount and range, not the sliders, are what is written to the
 * dice, so they have to follow slider changes and refreshes. A header click only calls
 * onHeaderClicked; the owner has to answer with setCollapsed() for the panel to change.
 */
#pragma once

#include "model/core/KvNote.h"
#include "ui/common/KvDrawableButton.h"
#include "ui/common/KvPalette.h"
#include "ui/library/KvPlainButtonLAF.h"
#include "ui/pianoroll/KvUnitSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

class KvManager;
class KvSequencer;

// The side panel of a lane under the piano roll: a header that collapses the lane, an enable dot
// for the lane switch, the generation settings of the lane kind (FULL RANGE or AMT., MIN and MAX)
// on the dice of the selected and linked riffs, and RAND. and reset on the manager's global lane,
// each one undo step. A refresh from a riff sets values without notifications.
class KvUnitController : public juce::Component, public juce::LookAndFeel_V4, private juce::Slider::Listener
{
public:
    class FooterButtonLeftLAF : public juce::LookAndFeel_V4
    {
    public:
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override;
        juce::Colour textColour { mutedText };
    };

    class FooterButtonRightLAF : public juce::LookAndFeel_V4
    {
    public:
        void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool, bool) override;
    };

    class FullRangeButtonLAF : public KvPlainButtonLAF
    {
    public:
        FullRangeButtonLAF();
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override;
    };

    class HeaderLabelLAF : public juce::LookAndFeel_V4
    {
    public:
        void drawLabel (juce::Graphics&, juce::Label&) override;
        // Shortens the title area so that the text does not run under the switch.
        bool reservesToggleSpace = false;
        bool collapsed = false;
        // Header height in the expanded layout, set by resized(); the title font derives from it
        // even while collapsed.
        int headerHeight = 0;
    };

    class EnableButtonLAF : public juce::LookAndFeel_V4
    {
    public:
        void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool, bool) override;
        // Inner disc shown while the switch is on; the panel's constructor replaces this default
        // with the lane's accent.
        juce::Colour onColour { brightText };
        juce::Colour dotColour { overlayBarFill };
    };

    KvUnitController (std::uint8_t riff, KvManager& manager, KvMode mode, const juce::String& title);
    ~KvUnitController() override;

    // Takes the dice lock and then the sequencer's lock, so it waits if another thread holds
    // either.
    void refreshFromSequencer (KvSequencer& sequencer);
    void setCollapsed (bool shouldBeCollapsed);
    // Needed while collapsed, when the panel's own height no longer tells how to lay out the
    // hidden controls.
    void setExpandedHeight (int height);
    bool isCollapsed() const noexcept { return collapsed; }

    void mouseUp (const juce::MouseEvent&) override;
    void resized() override;

    // May be left empty; mouseUp() checks it before calling.
    std::function<void()> onHeaderClicked;

    // Children, for the lane and for tests.
    juce::Label& getHeaderLabel() noexcept { return headerLabel; }
    juce::ToggleButton& getEnableToggle() noexcept { return *enableToggle; }
    juce::TextButton& getFullRangeButton() noexcept { return fullRangeButton; }
    // Null in a Volume lane, which has the full range button instead.
    KvUnitSlider* getAmountSlider() noexcept { return amountSlider.get(); }
    KvUnitSlider& getMinSlider() noexcept { return *minSlider; }
    KvUnitSlider& getMaxSlider() noexcept { return *maxSlider; }
    juce::TextButton& getRandomButton() noexcept { return randomButton; }
    KvDrawableButton& getResetButton() noexcept { return *resetButton; }
    int getAmount() const noexcept { return amount; }
    int getRangeMin() const noexcept { return rangeMin; }
    int getRangeMax() const noexcept { return rangeMax; }

    // Leaves the global volumes unchanged while the first riff has its own volume lane enabled.
    void randomizeLane();
    // Follows the same rule for the global volumes, but clears the step volume overrides
    // regardless.
    void resetLane();

private:
    void sliderValueChanged (juce::Slider*) override;
    void propagateRangeToDice (KvSequencer& riff);
    void propagateAmountToDice (KvSequencer& riff);
    void propagateRange();
    bool riffOnePlaysOwnVolumes() const;

    // Declared before the components that use them, so that they are destroyed after those
    // components.
    FooterButtonLeftLAF footerLeftLAF;
    FooterButtonRightLAF footerRightLAF;
    FullRangeButtonLAF fullRangeLAF;
    HeaderLabelLAF headerLAF;
    EnableButtonLAF enableLAF;

    KvManager& manager;
    std::uint8_t riff;
    KvMode mode;

    juce::Label headerLabel;
    std::unique_ptr<juce::ToggleButton> enableToggle;
    juce::TextButton fullRangeButton { "FULL RANGE" };
    std::unique_ptr<KvUnitSlider> amountSlider, minSlider, maxSlider;
    std::unique_ptr<KvDrawableButton> resetButton;
    juce::TextButton randomButton { "RAND." };

    // Percentage from 0 to 100, unused in a Volume lane.
    int amount = 0;
    // Moving one slider past the other pushes the other along, which keeps this at or below
    // rangeMax.
    int rangeMin = 0;
    int rangeMax = 127;
    bool collapsed = false;
    int expandedHeight = 0;

    JUCE_DECLARE_NON_COPYABLE (KvUnitController)
};
