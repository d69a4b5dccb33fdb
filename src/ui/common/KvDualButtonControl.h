#pragma once

#include "ui/common/KvDrawableButton.h"
#include "ui/common/KvPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// A caption between a left and a right arrow, each arrow running an action that the owner
// supplies; the filled style drops the texts and stacks the arrows.
class KvDualButtonControl : public juce::Component
{
public:
    KvDualButtonControl (const juce::String& label, juce::LookAndFeel* buttonLookAndFeel);
    ~KvDualButtonControl() override;

    void setLeftAction (std::function<void()> action) { leftAction = std::move (action); }
    void setRightAction (std::function<void()> action) { rightAction = std::move (action); }
    void setTextScale (float scale);
    void setTextColour (juce::Colour colour);
    void setFilledStyle();
    bool isFilledStyle() const noexcept { return filledStyle; }

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::String label;
    juce::String valueText;

private:
    juce::LookAndFeel* buttonLookAndFeel = nullptr;
    float textScale = 1.0f;
    juce::Colour textColour { primaryText };
    bool filledStyle = false;

public:
    std::unique_ptr<KvDrawableButton> leftButton;
    std::unique_ptr<KvDrawableButton> rightButton;

private:
    std::function<void()> leftAction;
    std::function<void()> rightAction;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvDualButtonControl)
};
