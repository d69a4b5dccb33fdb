/*
 * Draws flat text and drawable buttons through one shared background routine, with the text
 * painted afterwards. Corner, stripe and font sizes are percentages of the button's current size,
 * so the look follows it when it is resized.
 */
#include "ui/library/KvPlainButtonLAF.h"

#include "resources/KvFonts.h"

#include <algorithm>

// An 80 x 20 button with 5 percent gets a radius of 1 from its height (base 1) and of 4 from its
// larger side (base 3).
float KvPlainButtonLAF::cornerRadius (float width, float height) const noexcept
{
    float base = 0.0f;
    switch (cornerBase)
    {
        case 0: base = width; break;
        case 1: base = height; break;
        case 2: base = std::min (width, height); break;
        case 3: base = std::max (width, height); break;
        default: return 0.0f;
    }
    return base * cornerPercent / 100.0f;
}

void KvPlainButtonLAF::drawBackground (juce::Graphics& g, juce::Button& button, bool isDown)
{
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();
    const bool on = button.getToggleState() || isDown;

    g.setColour (on ? backgroundOnColour : backgroundOffColour);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, cornerRadius (w, h));

    if (separatorWidthPercent > 0.0f)
    {
        // 2 percent of a width of 80 is 1.6 pixels; the limit keeps a value above 100 percent
        // inside the button.
        const float t = std::min (w, w * separatorWidthPercent / 100.0f);
        g.setColour (separatorColour);
        g.fillRect (w - t, 0.0f, t, h);
    }
}

void KvPlainButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                             bool isDown)
{
    drawBackground (g, button, isDown);
}

// Only the background is needed here, as the picture is a child component of the button.
void KvPlainButtonLAF::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button, bool, bool isDown)
{
    drawBackground (g, button, isDown);
}

juce::Font KvPlainButtonLAF::getTextButtonFont (juce::TextButton& button, int)
{
    return getMainFont ((float) button.getHeight() * (float) fontHeightPercent / 100.0f, 0.1f);
}

void KvPlainButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool isDown)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (button.getToggleState() || isDown ? textOnColour : textOffColour);
    g.drawFittedText (button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(),
                      juce::Justification::centred, 1);
}
