#include "ui/common/KvFittedText.h"

juce::Font fontToFit (const juce::Font& font, const juce::String& text, float width, float minimumHorizontalScale)
{
    const auto line = text.trim();
    const float scale = juce::jlimit (0.1f, 1.0f, minimumHorizontalScale);
    // The framework squeezes when the squeezed line is narrower than the box, and measures a
    // squeezed line half a pixel short; the margin keeps a shrunk font clear of its ellipsis.
    const float room = juce::jmax (0.0f, width - 1.0f);
    const float needed = font.getStringWidthFloat (line) * scale;
    if (line.isEmpty() || needed < room || needed <= 0.0f)
        return font;
    return font.withHeight (font.getHeight() * room / needed);
}

void drawShrinkingText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                        juce::Justification justification, float minimumHorizontalScale)
{
    if (text.isEmpty() || area.isEmpty())
        return;
    const auto font = g.getCurrentFont();
    g.setFont (fontToFit (font, text, (float) area.getWidth(), minimumHorizontalScale));
    g.drawFittedText (text, area, justification, 1, minimumHorizontalScale);
    g.setFont (font);
}
