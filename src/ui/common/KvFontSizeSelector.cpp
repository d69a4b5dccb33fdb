/*
 * Three radio buttons write 0, 10 or 20 into the global settings, and the constructor lights the
 * one that matches the value already stored. A click stores the new value first and relays out the
 * window second, so layout code that reads the setting finds the new size. The buttons share one
 * look-and-feel, which paints them from their toggle state.
 */
#include "ui/common/KvFontSizeSelector.h"

#include "engine/KvGlobalSettingsManager.h"
#include "ui/common/KvFittedText.h"
#include "ui/common/KvSettingsLooks.h"

namespace
{
const juce::Colour& selectorBody = SettingsColours::darkBody;
const juce::Colour& activeBody = SettingsColours::switchOn;
const juce::Colour& labelText = SettingsColours::plainText;

class FontSizeSelectorLAF : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool) override
    {
        const float h = (float) button.getHeight();
        const float dx = percentAsFloat (h, 8.0), dy = percentAsFloat (h, 10.0);
        const juce::Rectangle<float> area (dx, dy, juce::jmax (0.0f, (float) button.getWidth() - 2.0f * dx), juce::jmax (0.0f, h - 2.0f * dy));
        const bool on = button.getToggleState();
        g.setColour (on ? activeBody : selectorBody);
        g.fillRoundedRectangle (area, percentAsFloat (area.getHeight(), on ? 14.0 : 18.0));
    }

    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool) override
    {
        g.setColour (labelText);
        g.setFont (settingsFont (percentAsFloat (button.getHeight(), 28.0)));
        // A minimum scale of 1 rules out squeezing, so a caption too wide for its button goes
        // straight to a smaller font.
        drawShrinkingText (g, button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1.0f);
    }
};

// One look for every selector, made with the first and kept until the program ends.
FontSizeSelectorLAF& sharedLook()
{
    static FontSizeSelectorLAF look;
    return look;
}

// The position in this list times ten is the value stored on a click, so the order is part of the
// setting's meaning.
const char* const labels[] = { "DEFAULT", "+10%", "+20%" };
} // namespace

KvFontSizeSelector::KvFontSizeSelector()
{
    for (int i = 0; i < (int) buttons.size(); ++i)
    {
        auto& b = buttons[(size_t) i];
        b.setLookAndFeel (&sharedLook());
        b.setButtonText (labels[i]);
        b.setRadioGroupId (radioGroup);
        b.setClickingTogglesState (true);
        b.setTriggeredOnMouseDown (true);
        addAndMakeVisible (b);
        b.onClick = [this, i] {
            KvGlobalSettingsManager::getInstance()->setExtraFontHeight (i * 10);
            relayoutWindowOf (*this);
        };
    }

    // Integer division and the clamp map odd stored values to a button: 15 gives 1, 35 gives 3 and
    // then 2. The state is set without notification because a notified change would run onClick
    // and write the setting back.
    const int index = juce::jlimit (0, 2, KvGlobalSettingsManager::getInstance()->getExtraFontHeight() / 10);
    buttons[(size_t) index].setToggleState (true, juce::dontSendNotification);
}

KvFontSizeSelector::~KvFontSizeSelector()
{
    for (auto& b : buttons)
        b.setLookAndFeel (nullptr);
}

void KvFontSizeSelector::relayoutWindowOf (juce::Component& c)
{
    auto* top = &c;
    while (top->getParentComponent() != nullptr)
        top = top->getParentComponent();

    const std::function<void (juce::Component&)> visit = [&visit] (juce::Component& parent) {
        for (int i = 0; i < parent.getNumChildComponents(); ++i)
            if (auto* child = parent.getChildComponent (i))
            {
                // The bounds have not changed, so the framework would not call resized by itself.
                child->resized();
                child->repaint();
                visit (*child);
            }
    };

    top->resized();
    top->repaint();
    visit (*top);
}

void KvFontSizeSelector::paint (juce::Graphics& g)
{
    g.setColour (selectorBody);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), percentAsFloat (getHeight(), 12.0));
}

void KvFontSizeSelector::resized()
{
    const double w = getWidth() / 3.0;
    for (int i = 0; i < 3; ++i)
    {
        const int x = juce::roundToInt (w * i);
        // Shared rounded edges leave no gaps: a width of 100 gives edges 0, 33, 67 and 100.
        const int right = i == 2 ? getWidth() : juce::roundToInt (w * (i + 1));
        buttons[(size_t) i].setBounds (x, 0, juce::jmax (0, right - x), getHeight());
    }
}
