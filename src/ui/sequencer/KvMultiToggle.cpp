/*
 * Draws a row of segments and lets a press pick one, sliding the highlight over to it. resized()
 * turns options into flex items, and painting, hit-testing and tooltips read their cells from
 * there, so a changed options vector needs another resized(). A press sets selectedIndex at once
 * and notifies, while previousIndex keeps the old option until the timer has taken progress from 0
 * to 1. An index of -1 means nothing is selected.
 */
#include "ui/sequencer/KvMultiToggle.h"

#include "resources/KvFonts.h"

namespace
{
// Works only for fields that IconOption and TextOption both have under one name, since std::visit
// needs the same return type from both.
template <typename Fn>
decltype (auto) visitCommon (const KvMultiToggle::Option& option, Fn&& fn)
{
    return std::visit ([&] (const auto& o) -> decltype (auto) { return fn (o); }, option);
}

// Rounds the left corners for first and the right ones for last, so a middle cell stays square and
// a lone cell is round all over.
juce::Path outerRounded (juce::Rectangle<float> r, float corner, bool first, bool last)
{
    juce::Path p;
    p.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), corner, corner, first, last, first, last);
    return p;
}

// Clamps before the conversion so no value wraps in the byte: 0.2 gives 51, 1.3 gives 255.
juce::uint8 alphaByte (float a)
{
    return a <= 0.0f ? 0 : (a >= 1.0f ? 255 : (juce::uint8) juce::roundToInt (a * 255.0f));
}
} // namespace

// With reference 1 and 50 percent, a 200 by 40 cell gives 20. An unknown reference gives 0.
float KvMultiToggle::RelativeLength::resolve (float w, float h) const
{
    float base = 0.0f;
    switch (reference)
    {
        case 0: base = w; break;
        case 1: base = h; break;
        case 2: base = juce::jmin (w, h); break;
        case 3: base = juce::jmax (w, h); break;
        default: return 0.0f;
    }
    return base * percent / 100.0f;
}

KvMultiToggle::KvMultiToggle() = default;

KvMultiToggle::~KvMultiToggle()
{
    stopTimer();
}

void KvMultiToggle::setBackgroundStyle (juce::Colour background, RelativeLength corner)
{
    backgroundColour = background;
    cornerSize = corner;
    repaint();
}

void KvMultiToggle::setSegmentStyle (juce::Colour highlight, juce::Colour cell, RelativeLength m)
{
    highlightColour = highlight;
    cellColour = cell;
    margin = m;
    repaint();
}

// Jumps without a slide and without telling listeners or onChange. A call for the option a running
// slide is heading to lets that slide finish.
void KvMultiToggle::setSelectedIndex (int index)
{
    if (index == previousIndex || (isTimerRunning() && index == selectedIndex))
        return;
    selectedIndex = previousIndex = index;
    progress = 1.0f;
    repaint();
}

void KvMultiToggle::resized()
{
    flexBox.items.clear();
    // Each option adds two items, its cell and the gap after it, so option i is item 2 * i;
    // getCellBounds() relies on this.
    for (const auto& option : options)
    {
        const auto [weight, gap] = visitCommon (option, [] (const auto& o) { return std::pair (o.weight, o.gapWeight); });
        flexBox.items.add (juce::FlexItem().withFlex (weight));
        flexBox.items.add (juce::FlexItem().withFlex (gap));
    }
    const int m = (int) margin.resolve ((float) getWidth(), (float) getHeight());
    flexBox.performLayout (juce::Rectangle<int> (m, m, juce::jmax (getWidth() - 2 * m, 0), juce::jmax (getHeight() - 2 * m, 0)));
}

// Empty for -1, for an index past the end and before the first layout.
juce::Rectangle<float> KvMultiToggle::getCellBounds (int option) const
{
    const int item = 2 * option;
    if (option < 0 || item >= flexBox.items.size())
        return {};
    return flexBox.items.getReference (item).currentBounds;
}

// The result has the target's size from the start and only the centre travels: from x 0..100 to x
// 200..260 at 0.5, the centre is 140 and the result 110..170.
juce::Rectangle<float> KvMultiToggle::interpolateSelection (juce::Rectangle<float> from, juce::Rectangle<float> to, float p)
{
    const auto centre = from.getCentre() + (to.getCentre() - from.getCentre()) * p;
    return to.withCentre (centre);
}

juce::Rectangle<float> KvMultiToggle::getSelectionBounds() const
{
    if (options.empty() || (selectedIndex == -1 && previousIndex == -1))
        return {};
    // With -1 on either side there is no second cell to slide from or to, so the highlight stays
    // on the real one and getHighlightAlpha() fades it.
    const int target = selectedIndex != -1 ? selectedIndex : previousIndex;
    if (progress >= 1.0f || selectedIndex == -1 || previousIndex == -1)
        return getCellBounds (target);
    return interpolateSelection (getCellBounds (previousIndex), getCellBounds (target), progress);
}

float KvMultiToggle::getHighlightAlpha() const
{
    // Between two real options the highlight keeps full strength. At progress 0.3 a new selection
    // has alpha 0.3, a deselection 0.7.
    if ((selectedIndex != -1) == (previousIndex != -1))
        return 1.0f;
    return selectedIndex != -1 ? progress : 1.0f - progress;
}

void KvMultiToggle::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    if (W <= 0.0f || H <= 0.0f)
        return;
    const float corner = cornerSize.resolve (W, H);
    g.setColour (backgroundColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), corner);

    const int n = (int) options.size();
    if (cellColour != backgroundColour)
    {
        g.setColour (cellColour);
        for (int i = 0; i < n; ++i)
        {
            const auto cell = getCellBounds (i);
            g.fillPath (outerRounded (cell, cornerSize.resolve (cell.getWidth(), cell.getHeight()), i == 0, i == n - 1));
        }
    }

    const auto selection = getSelectionBounds();
    const float a = getHighlightAlpha();
    if (highlightColour.getAlpha() != 0 && n > 0 && ! selection.isEmpty())
    {
        // The highlight is rounded only while it touches an end of the row, with half a pixel of
        // slack for inexact float bounds.
        const bool roundLeft = selection.getX() <= getCellBounds (0).getX() + 0.5f;
        const bool roundRight = selection.getRight() >= getCellBounds (n - 1).getRight() - 0.5f;
        g.setColour (highlightColour.withAlpha (alphaByte (a)));
        g.fillPath (outerRounded (selection, cornerSize.resolve (selection.getWidth(), selection.getHeight()), roundLeft, roundRight));
    }

    for (int i = 0; i < n; ++i)
    {
        const auto cell = getCellBounds (i);
        const bool first = i == 0, last = i == n - 1;
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (outerRounded (cell, cornerSize.resolve (cell.getWidth(), cell.getHeight()), first, last));

        // Draws the cell's content in its off or on look. The on look goes over the off one,
        // clipped to the highlight, so text and icons change along the highlight's moving edge.
        const auto drawLayer = [&] (bool on) {
            if (const auto* text = std::get_if<TextOption> (&options[(size_t) i]))
            {
                const float fontHeight = text->fontHeight.resolve (cell.getWidth(), cell.getHeight());
                if (fontHeight > 0.0f)
                {
                    g.setColour (on ? text->onColour.withAlpha (alphaByte (a)) : text->offColour);
                    g.setFont (getMainFont (fontHeight, 0.1f));
                    g.drawFittedText (text->text, cell.toNearestInt(), juce::Justification::centred, 1, 1.0f);
                }
            }
            else
            {
                const auto& icon = std::get<IconOption> (options[(size_t) i]);
                const float inset = icon.inset.resolve (cell.getWidth(), cell.getHeight());
                const auto area = juce::Rectangle<float> (cell.getX() + inset, cell.getY() + inset,
                                                          juce::jmax (0.0f, cell.getWidth() - 2.0f * inset),
                                                          juce::jmax (0.0f, cell.getHeight() - 2.0f * inset))
                                      .translated (icon.offset.x, icon.offset.y);
                const auto* image = on ? icon.onImage : icon.offImage;
                if (image != nullptr && ! area.isEmpty())
                    image->drawWithin (g, area, juce::RectanglePlacement::centred, on ? a : 1.0f);
            }
            visitCommon (options[(size_t) i], [&] (const auto& o) {
                for (const auto& draw : o.customDraws)
                    if (draw)
                        draw (g, cell, on);
            });
        };

        drawLayer (false);
        // Does not depend on highlightColour, so a toggle with a transparent highlight still shows
        // its on look.
        if (! selection.isEmpty() && ! cell.isEmpty() && selection.intersects (cell))
        {
            g.reduceClipRegion (outerRounded (selection, cornerSize.resolve (selection.getWidth(), selection.getHeight()), first, last));
            drawLayer (true);
        }
    }
}

void KvMultiToggle::mouseMove (const juce::MouseEvent& e)
{
    pointerInside = true;
    lastPointer = e.position;
}

void KvMultiToggle::mouseExit (const juce::MouseEvent&)
{
    pointerInside = false;
}

int KvMultiToggle::optionAt (juce::Point<float> p) const
{
    for (int i = 0; i < (int) options.size(); ++i)
        if (getCellBounds (i).contains (p))
            return i;
    return -1;
}

// Only reports; the callers store the new state first, so a callback reads the new
// getSelectedIndex().
void KvMultiToggle::select (int index)
{
    listeners.call ([this, index] (Listener& l) { l.multiToggleChanged (this, index); });
    if (onChange)
        onChange (index);
}

void KvMultiToggle::mouseDown (const juce::MouseEvent& e)
{
    mouseMove (e);
    const int n = (int) options.size();
    int i = optionAt (e.position);
    if (i < 0)
        return;
    // Reselecting the settled option at most tells the listeners (not onChange), unless one of the
    // two modes is on. Deselecting wins over cycling, and cycling wraps: with three options, 2
    // leads to 0.
    if (i == previousIndex)
    {
        if (! deselectOnReselect && ! cycleOnReselect)
        {
            const bool notify = visitCommon (options[(size_t) i], [] (const auto& o) { return o.notifyOnReselect; });
            if (notify)
                listeners.call ([this, i] (Listener& l) { l.multiToggleChanged (this, i); });
            return;
        }
        i = deselectOnReselect ? -1 : (previousIndex + 1) % n;
    }

    // With no visible highlight there is nothing to slide, so both indices change at once and the
    // timer is not started.
    if (highlightColour.getAlpha() == 0)
    {
        if (i == previousIndex || (isTimerRunning() && i == selectedIndex))
            return;
        selectedIndex = previousIndex = i;
        progress = 1.0f;
        repaint();
        select (selectedIndex);
        return;
    }
    if (i == selectedIndex)
        return;
    selectedIndex = i;
    // A press during a slide starts over from previousIndex towards the new target.
    progress = 0.0f;
    startTimer (15);
    select (selectedIndex);
}

void KvMultiToggle::timerCallback()
{
    // About ten ticks fill progress and one more settles previousIndex, so a slide takes roughly
    // 165 ms.
    if (progress < 1.0f)
        progress = juce::jlimit (0.0f, 1.0f, progress + 0.1f);
    else
    {
        stopTimer();
        previousIndex = selectedIndex;
    }
    repaint();
}

// An option under the pointer answers even if its text is empty; the component's own tooltip
// covers gaps, margins and an absent pointer.
juce::String KvMultiToggle::getTooltip()
{
    const int i = pointerInside ? optionAt (lastPointer) : -1;
    if (i >= 0)
        return visitCommon (options[(size_t) i], [] (const auto& o) { return o.tooltip; });
    return juce::SettableTooltipClient::getTooltip();
}
