/*
 * Turns the manager's per-step values into bars and mouse strokes back into values. The mode picks
 * a getter and a setter once, at construction; painting first collects a PaintInputs snapshot
 * through the getter and then draws from that, so the lane can compare snapshots and draw the same
 * picture itself. A press opens an undo transaction, drags write through the setter, and
 * endGesture closes it. Every route out of a gesture has to reach endGesture, or the transaction
 * stays open.
 */
#include "ui/pianoroll/KvUnitStrip.h"

#include "resources/KvFonts.h"
#include "model/manager/KvManager.h"
#include "ui/common/KvPalette.h"

#include <algorithm>
#include <cmath>

namespace
{
// Nearest integer, a tie going to the even one.
int nearestEven (double x) { return (int) std::nearbyint (x); }

// An index outside the riff table gives null, so callers check the result before using it.
KvSequencer* riffAt (KvManager& manager, int index)
{
    return index >= 0 && index < KvManager::numRiffs ? manager.sequencers[(size_t) index].get() : nullptr;
}
} // namespace

KvUnitStrip::KvUnitStrip (KvManager& m, std::uint8_t r, KvMode md, juce::Colour colour)
    : laneColour (colour), manager (m), riff (r), mode (md)
{
    createStrip();
}

KvUnitStrip::~KvUnitStrip() { endGesture(); }

void KvUnitStrip::createStrip()
{
    switch (mode)
    {
        case KvMode::Volume:
            valueGetter = [this] (int s) { return getDisplayedVelocity (s); };
            valueSetter = [this] (int s, float v) {
                // The cast cuts off the fraction, so 0.5 (63.5) is stored as 63; the limit keeps
                // the value inside the MIDI range.
                const int velocity = juce::jlimit (0, 127, (int) (v * 127.0f));
                manager.overrideGlobalStepVolume ((std::uint8_t) s, (std::uint8_t) velocity);
            };
            break;
        case KvMode::Density:
            valueGetter = [this] (int s) {
                // Densities are shown in eighths: 3 reads as 0.375 and 8 fills the column.
                return s >= 0 && s < KvManager::numSteps ? (float) manager.globalDensities[(size_t) s].load() * 0.125f : 0.0f;
            };
            valueSetter = [this] (int s, float v) {
                // The lowest density is 1, so a stroke at the very bottom still writes 1; 0.5
                // writes 4.
                const int n = juce::jlimit (1, 8, (int) (v * 8.0f));
                manager.setGlobalStepDensity ((std::uint8_t) s, (std::uint8_t) n);
            };
            break;
        default:
            valueGetter = [this] (int s) {
                // Each covering bend adds a quarter, with its end step not counted. Two bends give
                // 0.5, labelled 2; four or more fill the column and read 4.
                int covering = 0;
                for (const auto& b : manager.getGlobalBends())
                    if (b.start <= s && s < b.start + b.length)
                        ++covering;
                return juce::jlimit (0.0f, 1.0f, (float) covering * 0.25f);
            };
            // With no setter, editable() is false and the mouse handlers do nothing.
            valueSetter = nullptr;
            break;
    }
}

std::function<juce::String (float)> KvUnitStrip::formatterFor (KvMode mode)
{
    switch (mode)
    {
        case KvMode::Volume: return [] (float v) { return juce::String (nearestEven (v * 127.0)); };
        case KvMode::Density: return [] (float v) { return juce::String (juce::jlimit (1, 8, nearestEven (v * 8.0))); };
        default: return [] (float v) { return juce::String (juce::jlimit (0, 12, nearestEven (v * 4.0))); };
    }
}

void KvUnitStrip::refreshFromSequencer (KvSequencer* sequencer)
{
    // A null sequencer leaves the last known step count in place.
    if (sequencer != nullptr)
        stepCount = sequencer->stepCount;
    repaint();
    setValueFormatter (formatterFor (mode));
}

void KvUnitStrip::setValueFormatter (std::function<juce::String (float)> formatter)
{
    valueFormatter = std::move (formatter);
    // Function objects cannot be compared, so this count is what tells two snapshots with
    // different label texts apart.
    ++formatterVersion;
    repaint();
}

void KvUnitStrip::setCollapsed (bool c)
{
    if (c == collapsed)
        return;
    // The gesture ends before the strip stops taking clicks, so the undo step is closed while it
    // is still known to be open.
    endGesture();
    collapsed = c;
    setInterceptsMouseClicks (! collapsed, false);
    repaint();
}

// Any solo riff switches the test from "not muted" to "is solo". Riffs are then tried in index
// order, and the first one with a matching note in an active block gives the value; 0 means that
// none did.
float KvUnitStrip::getDisplayedVelocity (int s) const
{
    bool soloActive = false;
    for (int r = 0; r < KvManager::numRiffs; ++r)
        if (auto* seq = riffAt (manager, r); seq != nullptr && seq->solo)
            soloActive = true;

    for (int r = 0; r < KvManager::numRiffs; ++r)
    {
        auto* seq = riffAt (manager, r);
        if (seq == nullptr || seq->notes.empty())
            continue;
        if (soloActive ? ! seq->solo : seq->mute)
            continue;

        const int steps = seq->stepCount;
        const int blocks = std::max (1, (int) seq->blockCount);
        // A step past the end of a shorter riff is looked up in that riff's last block.
        const int cs = std::min (s, std::max (0, steps - 1));
        int block = blocks - 1;
        for (int b = 0; b < blocks; ++b)
        {
            // Block edges are rounded to whole steps: 10 steps in 4 blocks give edges 0, 2, 5, 8
            // and 10, so step 7 falls in block 2.
            if (nearestEven ((double) b * steps / blocks) <= cs && cs < nearestEven ((double) (b + 1) * steps / blocks))
            {
                block = b;
                break;
            }
        }
        const bool blockOn = block < 16 && seq->blockActive[block];

        for (const auto& note : seq->notes)
        {
            if (note.continuation)
                continue;
            const int start = note.start, end = note.start + note.length;
            // Note times are hundredths of a step. A note at 350 of length 100 touches steps 3 and
            // 4; one that ends exactly at 300 does not touch step 3.
            if (! (start < (s + 1) * 100 && end > s * 100))
                continue;
            // A silent block rules out this riff only; the search goes on with the next one.
            if (! blockOn)
                break;
            // The per-step arrays are not read from kvMaxSteps upwards; a fixed velocity of 80 is
            // returned instead.
            if (s >= kvMaxSteps)
                return 80.0f / 127.0f;
            const bool ownVolumes = seq->volumeLaneEnabled && ! seq->volumeLaneExcluded[s];
            return (float) (ownVolumes ? seq->volumeLane[s] : seq->steps[s].volume) / 127.0f;
        }
    }
    return 0.0f;
}

// Sets how many steps share one background shade: 4 up to quantization 2, then 3 for even values
// and 4 for odd ones. Without a riff it is 3.
int KvUnitStrip::groupSize() const
{
    auto* seq = riffAt (manager, riff);
    if (seq == nullptr)
        return 3;
    const int q = (int) seq->quantization;
    if (q <= 2)
        return 4;
    return q % 2 == 0 ? 3 : 4;
}

bool KvUnitStrip::PaintInputs::operator== (const PaintInputs& o) const
{
    return width == o.width && height == o.height && steps == o.steps && group == o.group && collapsed == o.collapsed
        && mode == o.mode && laneArgb == o.laneArgb && formatterVersion == o.formatterVersion && values == o.values;
}

KvUnitStrip::PaintInputs KvUnitStrip::readPaintInputs() const
{
    PaintInputs in;
    in.width = getWidth();
    in.height = getHeight();
    // At least one step is reported even before the first refresh, because paintFrom divides the
    // width by this number.
    in.steps = std::max (1, stepCount);
    in.group = groupSize();
    in.collapsed = collapsed;
    in.mode = mode;
    in.laneArgb = laneColour.getARGB();
    in.formatterVersion = formatterVersion;
    in.values.resize ((size_t) in.steps);
    for (int i = 0; i < in.steps; ++i)
        in.values[(size_t) i] = valueGetter ? juce::jlimit (0.0f, 1.0f, valueGetter (i)) : 0.0f;
    return in;
}

void KvUnitStrip::paint (juce::Graphics& g)
{
    const juce::Graphics::ScopedSaveState state (g);
    if (! paintedByOwner.isEmpty())
        g.excludeClipRegion (paintedByOwner);
    if (! g.isClipEmpty())
        paintFrom (g, readPaintInputs());
}

// Apart from the formatter, whose changes are counted in the snapshot, this must draw from the
// snapshot alone. Anything else read here could change without the lane noticing that its kept
// image is out of date.
void KvUnitStrip::paintFrom (juce::Graphics& g, const PaintInputs& in) const
{
    const float w = (float) in.width, h = (float) in.height;
    const juce::Colour base (0xff2e3142);
    const float t = std::min (h, 1.0f), l = std::min (w, 1.0f);
    g.setColour (base);
    g.fillRect (0.0f, 0.0f, w, t);
    g.fillRect (0.0f, t, l, h - t);

    const int n = in.steps;
    const float cw = (w - l) / (float) n;
    const int group = in.group;
    const bool collapsed = in.collapsed;
    const juce::Colour laneColour (in.laneArgb);
    for (int i = 0; i < n; ++i)
    {
        g.setColour (juce::Colour ((i / group) % 2 == 1 ? 0xff343648 : 0xff2e3142));
        g.fillRect (l + (float) i * cw, t, cw, h - t);
    }
    g.setColour (juce::Colour (0xff242734));
    for (int i = 1; i < n; ++i)
        g.fillRect (l + (float) i * cw - 0.5f, t, 1.0f, h - t);

    const juce::Colour barColour = in.mode == KvMode::Bend ? juce::Colour (0xff92ffbf) : laneColour;
    g.setColour (collapsed ? barColour.withAlpha ((juce::uint8) 76) : primaryText.withAlpha ((juce::uint8) 15));
    g.fillRect (l, h - 1.0f, w - l, 1.0f);

    auto value = [&in] (int i) { return in.values[(size_t) i]; };

    for (int i = 0; i < n;)
    {
        const float v = value (i);
        int k = 1;
        // Neighbouring steps with exactly equal values merge into one bar with one label, so 0.5,
        // 0.5, 0.2 draws a double-width bar and a single one.
        while (i + k < n && value (i + k) == v)
            ++k;

        // A collapsed density lane also leaves out steps at 1, the lowest value the mouse can
        // write, so only raised steps show.
        const bool skip = v <= 0.0f || (collapsed && in.mode == KvMode::Density && v <= 0.125f);
        if (! skip)
        {
            const float x = l + (float) i * cw, W = (float) k * cw;
            // The side gap is 2% of the bar but at most one pixel: 40 wide leaves 38.4, 100 wide
            // leaves 98. Very narrow bars stay 2 wide.
            const float bw = std::max (2.0f, W - 2.0f * std::min (0.02f * W, 1.0f));
            const float bx = x + (W - bw) / 2.0f;
            const float bh = std::max (1.0f, v * (h - t));
            const float by = h - bh;

            if (collapsed)
            {
                // The collapsed mark is a tenth of the inner height, so 40 gives 4. Volume puts it
                // on top of the bar; the other modes centre it in the lane.
                const float c = (float) std::max (1, nearestEven (0.1 * (h - t)));
                if (in.mode == KvMode::Volume)
                {
                    g.setColour (juce::Colour (0xff59edfd).withAlpha ((juce::uint8) 76));
                    g.fillRect (bx, by, bw, bh);
                    g.setColour (barColour);
                    g.fillRect (bx, by, bw, std::min (bh, c));
                }
                else
                {
                    g.setColour (barColour);
                    g.fillRect (bx, t + (h - t) / 2.0f - c / 2.0f, bw, std::min (bh, c));
                }
            }
            else
            {
                g.setColour (in.mode == KvMode::Volume ? juce::Colour (0xff59edfd).withAlpha ((juce::uint8) 76)
                                                       : juce::Colour (0xffa086cd).withAlpha ((juce::uint8) 128));
                g.fillRect (bx, by, bw, bh);
                if (bh >= 5.0f)
                {
                    g.setColour (laneColour.brighter (0.5f).withAlpha ((juce::uint8) 250));
                    g.fillRect (bx, by, bw, 2.0f);
                }

                const auto text = valueFormatter ? valueFormatter (v) : juce::String (nearestEven (v * 127.0));
                // The label grows with the bar between 9 and 12: a bar 60 wide gives 10.8, rounded
                // to 11.
                const int f = std::max (9, nearestEven (std::min (bw * 0.18f, 12.0f)));
                g.setFont (getMainFont ((float) f, 0.1f));
                g.setColour (primaryText.withAlpha ((juce::uint8) 235));
                const int boxH = f + 2;
                // The label goes above the bar when the bar cannot hold it. At font size 9 the box
                // is 11 high, so bars from 17 up carry it inside.
                const int top = (float) (boxH + 6) > bh ? nearestEven (by - (float) boxH - 4.0f)
                                                        : nearestEven (by + bh - (float) boxH - 6.0f);
                g.drawFittedText (text, nearestEven (bx), top, nearestEven (bw), boxH, juce::Justification::centred, 1);
            }
        }
        i += k;
    }
}

// The step count test also protects pointToStepValue, which divides by it.
bool KvUnitStrip::editable() const { return ! collapsed && valueSetter != nullptr && stepCount >= 1; }

void KvUnitStrip::openTransaction()
{
    if (! dragTransactionOpen)
    {
        manager.undoHistory.beginTransaction();
        dragTransactionOpen = true;
    }
}

bool KvUnitStrip::pointToStepValue (const juce::MouseEvent& e, int& step, float& value) const
{
    const float cw = (float) getWidth() / (float) stepCount;
    if (! (cw > 0.0f))
        return false;
    // A drag can leave the strip, so both axes are limited. With 10 pixel columns, x 37 is step 3
    // and a negative x is step 0; at height 40, y 10 gives 0.75.
    step = juce::jlimit (0, stepCount - 1, (int) ((float) e.x / cw));
    const float height = (float) getHeight();
    const float y = juce::jlimit (0.0f, std::max (0.0f, height), (float) e.y);
    value = height > 0.0f ? juce::jlimit (0.0f, 1.0f, 1.0f - y / height) : 0.0f;
    return true;
}

void KvUnitStrip::mouseDown (const juce::MouseEvent& e)
{
    if (! editable())
        return;
    openTransaction();
    // No previous step means that the first point is not joined to an earlier stroke.
    lastStep = -1;
    int s = 0;
    float v = 0.0f;
    if (! pointToStepValue (e, s, v))
        return;
    valueSetter (s, v);
    lastValue = v;
    lastStep = s;
    repaint();
}

void KvUnitStrip::mouseDrag (const juce::MouseEvent& e)
{
    // A drag with no gesture open (the press went elsewhere, or the gesture was ended) draws nothing.
    if (! editable() || ! dragTransactionOpen)
        return;
    int s = 0;
    float v = 0.0f;
    if (! pointToStepValue (e, s, v))
        return;
    applyValueAt (s, v);
}

void KvUnitStrip::applyValueAt (int s, float v)
{
    if (lastStep >= 0 && lastStep != s)
    {
        const int d = std::abs (s - lastStep);
        const int dir = s > lastStep ? 1 : -1;
        // Fills the steps the mouse jumped over. From step 2 at 0.2 to step 5 at 0.8 it writes
        // 0.4, 0.6 and 0.8; step 2 itself is not written again.
        for (int k = 1; k <= d; ++k)
            valueSetter (lastStep + dir * k, lastValue + (v - lastValue) * (float) k / (float) d);
    }
    else
    {
        valueSetter (s, v);
    }
    lastValue = v;
    lastStep = s;
    repaint();
}

void KvUnitStrip::mouseUp (const juce::MouseEvent&) { endGesture(); }

void KvUnitStrip::endGesture()
{
    lastStep = -1;
    lastValue = 0.0f;
    if (dragTransactionOpen)
    {
        // The flag is cleared first, so a repeated call finds nothing open and the transaction is
        // ended once.
        dragTransactionOpen = false;
        manager.undoHistory.endTransaction();
    }
}

void KvUnitStrip::visibilityChanged()
{
    // A hidden strip may not get its mouse release, so the gesture ends here. isShowing() also
    // takes hidden parents into account.
    if (! isShowing())
        endGesture();
}

void KvUnitStrip::parentHierarchyChanged()
{
    if (! isShowing())
        endGesture();
}

void KvUnitStrip::enablementChanged()
{
    if (! isEnabled())
        endGesture();
}
