/*
 * Paints one step's value as a line with a dot and a number, plus bars when the step is locked.
 * readContent copies what paint needs into a Content while holding the riff's lock, and the
 * drawing and colour choice then work from that copy. The lanes map ties a mode to the accessors
 * and range of its value, so a mode without an entry shows no value.
 */
#include "ui/pianoroll/KvSequencerSlider.h"

#include "resources/KvFonts.h"
#include "model/manager/KvManager.h"
#include "ui/common/KvPalette.h"
#include "ui/common/KvUiHelpers.h"

// A riff above 5 is clamped to 5 here, while setRiff ignores an index out of range and keeps the
// current sequencer.
KvSequencerSlider::KvSequencerSlider (KvManager& m, KvRiffView* riffView, std::uint8_t step, std::uint8_t riff)
    : manager (m), view (riffView), sequencer (m.sequencers[(size_t) juce::jmin<int> (riff, 5)].get()), stepIndex (step)
{
    lanes[KvMode::Volume] = { [] (KvStep& s) -> std::uint8_t& { return s.volume; },
                              [] (KvStep& s) -> bool& { return s.lockVolume; },
                              { 0.0f, 127.0f, 0.0f, 1.0f } };
    lanes[KvMode::Density] = { [] (KvStep& s) -> std::uint8_t& { return s.density; },
                               [] (KvStep& s) -> bool& { return s.lockDensity; },
                               { 1.0f, 8.0f, 0.0f, 1.0f } };
    setInterceptsMouseClicks (false, false);
}

void KvSequencerSlider::setRiff (std::uint8_t riff)
{
    if (riff < KvManager::numRiffs)
        sequencer = manager.sequencers[riff].get();
    repaint();
}

KvSequencerSlider::Content KvSequencerSlider::readContent() const
{
    Content c;
    if (sequencer == nullptr)
        return c;

    auto& riff = *sequencer;
    const juce::ScopedLock sl (riff.lock);
    const int s = riff.stepCount;
    const int i = stepIndex;
    c.lastStep = i == s - 1;
    {
        // The dice lock nests inside the riff lock. Code that holds both must take them in this
        // order, or two threads could deadlock.
        const juce::ScopedLock dl (riff.dice.lock);
        c.pitchSpan = riff.dice.pitchRange.getLength();
    }

    const auto lane = lanes.find (riff.mode.load());
    if (lane == lanes.end() || s <= 0)
        return c;

    const int blocks = juce::jmax (1, (int) riff.getNumBlocks());
    const int block = KvSequencerBase::blockIndexOfStep (juce::jmin (i, s - 1), s, blocks);
    if (! riff.isBlockActive ((std::uint8_t) block))
        return c;

    bool hasNote = false;
    // Note times are in hundredths of a step and spans are half-open: for step 3, a note from 250
    // with length 50 ends at 300 and misses it, while length 60 reaches it.
    for (const auto& n : riff.notes)
        if (! n.continuation && n.start < i * 100 + 100 && i * 100 < n.start + n.length)
        {
            hasNote = true;
            break;
        }
    if (! hasNote)
        return c;

    // The accessors take a non-const reference, so they run on a copy. visible is set only after
    // all the checks above have passed.
    auto step = riff.steps[i];
    c.visible = true;
    c.value = lane->second.value (step);
    c.normalised = juce::jlimit (0.0f, 1.0f, lane->second.range.convertTo0to1 ((float) c.value));
    c.locked = lane->second.lock (step);
    c.inRange = i >= riff.range.first && i <= riff.range.last;
    c.lockedInEveryLane = true;
    for (auto& entry : lanes)
        c.lockedInEveryLane = c.lockedInEveryLane && entry.second.lock (step);
    return c;
}

juce::Colour KvSequencerSlider::lockBarColour (const Content& c)
{
    if (! c.inRange)
        return juce::Colour (0xff666666);
    return juce::Colour (c.lockedInEveryLane ? 0xff0068ff : 0xff04a1ff);
}

juce::Colour KvSequencerSlider::lineColour (const Content& c)
{
    return juce::Colour (c.inRange ? 0xff59edfd : 0xff7d8289);
}

void KvSequencerSlider::paint (juce::Graphics& g)
{
    const auto content = readContent();
    const float W = (float) getWidth(), H = (float) getHeight();
    if (W <= 0 || H <= 0)
        return;

    if (content.lastStep)
    {
        const float rx = juce::jmin (W / 2.0f, H / 100.0f), ry = juce::jmin (H / 2.0f, H / 100.0f);
        g.reduceClipRegion (makeSoftRoundedRectangle (getLocalBounds().toFloat(), rx, ry, false, true, false, true));
    }

    if (! content.visible)
        return;

    // Lock bars are at least this high: at H = 500, a pitch span of 12 gives 8.3 pixels, while 24
    // would give 4.2 and is raised to 5.
    const float d = H / 100.0f;
    // A pitch range without width gives bars of the whole height.
    const float b = content.pitchSpan > 0 ? juce::jmax (H / (5.0f * (float) content.pitchSpan), H / 100.0f) : H;
    const float y = (100.0f - 100.0f * content.normalised) * H / 100.0f;

    if (content.locked)
    {
        const float bh = juce::jmin (b, H), bw = juce::jmax (W - W / 100.0f, 0.0f);
        g.setColour (lockBarColour (content));
        g.fillRect (W / 100.0f, 0.0f, bw, bh);
        g.fillRect (W / 100.0f, H - bh, bw, bh);
    }

    const float lx = 0.156f * W;
    const juce::Rectangle<float> dot (lx - d / 2.0f, y, d, d);
    g.setColour (lineColour (content));
    {
        juce::Graphics::ScopedSaveState state (g);
        // Keeps the line out of the dot's pixels. The clip is restored before the dot is filled.
        g.excludeClipRegion (dot.getSmallestIntegerContainer());
        g.drawLine (lx, H, lx, y);
    }
    g.fillEllipse (dot);

    int dx = 0, ty = 0;
    // Close to the top there is no room above the dot, so the number moves to its right: at H =
    // 500 this applies to y below 15.
    if (y < 0.03f * H)
    {
        dx = (int) (0.24f * W);
        ty = (int) (H / 100.0f);
    }
    else
        ty = (int) (y - 0.031f * H);
    g.setColour (primaryText);
    g.setFont (getMainFont (juce::jmin (W, 0.02f * H), 0.1f));
    g.drawText (juce::String (content.value), juce::Rectangle<float> ((float) ((int) dot.getX() + dx), (float) ty, W, W),
                juce::Justification::topLeft, true);
}
