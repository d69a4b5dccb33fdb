/*
 * Turns the riffs of the manager into a picture of keys, grid cells and notes, and maps steps and
 * pitches to pixels and back. Model callbacks mark the cached picture dirty and ask for a repaint;
 * paint() then redraws the grid layer if its inputs differ and paints the notes over a copy of it.
 * Column rectangles are stored by resized() and depend on the focused riff's step count, so a
 * change of riff or count must run resized() before the next paint, while row rectangles are
 * worked out on demand. Riff data is copied under the riff's lock and painted after the lock is
 * released. The playback marker is a child component with its own frame callback, so its movement
 * does not make the cached picture dirty.
 */
#include "ui/pianoroll/KvRiffView.h"

#include "resources/KvFonts.h"
#include "resources/KvImageRegistry.h"
#include "engine/KvPlayhead.h"
#include "model/core/KvDomainConstants.h"
#include "model/manager/KvManager.h"
#include "ui/common/KvPalette.h"
#include "ui/common/KvUiHelpers.h"

#include <cmath>
#include <cstring>
#include <optional>

// The riff view's model, geometry and painting. The mouse, keyboard and file-drop editing lives
// in KvRiffViewEditing.cpp.

namespace
{
const juce::Colour gridBackground (darkFill);
const juce::Colour keyOutline (0xff232832);
// Indexed by riff number modulo 6, as riffColours is in paintGrid(), so riff 6 would share the
// colour of riff 0.
const std::array<juce::Colour, 6> noteColours { juce::Colour (0xff94cdfa), juce::Colour (0xff84f5b3),
                                                juce::Colour (0xffd5f2a3), juce::Colour (0xffff9ac1),
                                                juce::Colour (0xffc1a7ed), juce::Colour (0xff92abff) };
const auto& noteNames = kvNoteNames;

juce::Colour lightened (juce::Colour c)
{
    // Moves a channel 4/9 of the way to white: 148 becomes 255 - 107 * 0.5556 = 195.6, stored as
    // 196. White stays white, and the alpha is passed through unchanged so that dimmed notes stay
    // dimmed.
    auto channel = [] (juce::uint8 v) { return (juce::uint8) juce::roundToInt (255.0f - (255.0f - (float) v) * 0.5555556f); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
}

juce::Colour darkened (juce::Colour c)
{
    // 148 becomes 118.4, stored as 118; black stays black.
    auto channel = [] (juce::uint8 v) { return (juce::uint8) juce::roundToInt ((float) v * 0.8f); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
}

// The playback marker: a bar over the grid that follows the first active, running riff, glided
// between the play positions the audio thread publishes.
class Position : public juce::Component
{
public:
    Position (KvManager& m, std::function<float()> stepWidthFn) : manager (m), stepWidth (std::move (stepWidthFn))
    {
        // The marker covers the whole grid, so without this it would take the clicks meant for the
        // view below it.
        setInterceptsMouseClicks (false, false);
        // stepWidth is a function rather than a number because the column width changes with the
        // view's size and with the focused riff's step count; it is asked again on every frame.
        vBlank = juce::VBlankAttachment (this, [this] { update(); });
    }

    void update()
    {
        KvRiffView::MarkerInput in;
        in.now = juce::Time::getMillisecondCounterHiRes();
        const auto samplePosition = manager.playhead.getPosition();

        // A negative position skips the search, so no riff is followed and the marker is hidden.
        if (samplePosition >= 0)
            for (auto& riff : manager.sequencers)
            {
                // The published flag is tested before the lock is taken, so riffs that are not
                // running cost no locking on each frame.
                if (riff == nullptr || ! riff->publishedRunning.load (std::memory_order_relaxed))
                    continue;
                {
                    // The lock covers just the copying of the range and step count; it is released
                    // again before the play position is asked for.
                    const juce::ScopedLock sl (riff->lock);
                    if (! riff->active)
                        continue;
                    in.first = riff->range.first;
                    in.last = riff->range.last;
                    in.stepCount = juce::jmax (1, (int) riff->stepCount);
                }
                in.follows = true;
                in.syncToHost = manager.playhead.isSyncToHost();
                // When synced to the host the position is computed from the sample position;
                // otherwise it is the last value published, which advanceMarker() has to smooth.
                in.target = in.syncToHost ? riff->getPlayPosition ((double) samplePosition)
                                          : riff->publishedPosition.load (std::memory_order_relaxed);
                break;
            }

        const double displayed = KvRiffView::advanceMarker (state, in);
        // Any negative step becomes exactly -1 pixel, the value paint() and setMarkerX() treat as
        // hidden. Otherwise step 4.5 with columns 30 pixels wide lands at 135, counted from the
        // marker's own left edge, which resized() puts at the first column.
        setMarkerX (displayed < 0 ? -1.0f : stepWidth() * (float) displayed);
    }

    void setMarkerX (float x)
    {
        // lastX is left alone when a move is skipped, so slow movement adds up until it reaches a
        // tenth of a pixel and is then drawn; updating it here would let the marker stand still.
        if (std::abs (x - lastX) < 0.1f)
            return;
        const float old = lastX;
        lastX = x;
        const int lw = juce::roundToInt (lineWidth());
        // The repainted strip must cover the old bar as well as the new one, or a trace would stay
        // behind. With a bar 2 pixels wide going from 100 to 102, the strip runs from 94 to 110.
        const int left = juce::jmax (0, juce::roundToInt (juce::jmin (old, x)) - (lw + 4));
        const int right = juce::jmin (getWidth(), juce::roundToInt (juce::jmax (old, x)) + 2 * lw + 4);
        if (right > left)
            repaint (left, 0, right - left, getHeight());
    }

    // The bar is 2 pixels wide up to a width of 1000 and grows from there: 3 pixels at 1500.
    float lineWidth() const { return juce::jmax (2.0f, 0.002f * (float) getWidth()); }

    void paint (juce::Graphics& g) override
    {
        // x = -1 means nothing is followed: no bar.
        if (lastX < 0)
            return;
        g.setColour (primaryText);
        g.fillRect (juce::Rectangle<float> (lastX, 0.0f, lineWidth(), (float) getHeight()));
    }

    // Left edge of the bar in this component's pixels, or -1 while hidden;
    // KvRiffView::getMarkerX() reads it directly.
    float lastX = -1.0f;

private:
    KvManager& manager;
    std::function<float()> stepWidth;
    juce::VBlankAttachment vBlank;
    KvRiffView::MarkerState state;
};

// The hint shown while a MIDI file is dragged over the view.
class ImportOverlay : public juce::Component
{
public:
    ImportOverlay() { setInterceptsMouseClicks (false, false); }

    void paint (juce::Graphics& g) override
    {
        const float h = (float) getHeight();
        g.fillAll (gridBackground);
        g.setColour (secondaryText);
        g.setFont (getMainFont (0.05f * h, 0.1f));
        const int top = juce::roundToInt (0.25f * h);
        g.drawText ("Drop your MIDI file here", juce::Rectangle<int> (0, top, getWidth(), getHeight() - top),
                    juce::Justification::centredTop, true);
        // The picture is optional: with no registry, or no drawable of that name, the text is
        // still shown.
        if (DrawableRegistry::exists())
            if (auto* image = getDrawable ("dropMidiSequencerGeneral"))
            {
                const float side = 0.25f * h;
                image->drawWithin (g, getLocalBounds().toFloat().withSizeKeepingCentre (side, side),
                                   juce::RectanglePlacement::centred, 1.0f);
            }
    }
};
} // namespace

//==================================================================================================
KvRiffView::KvRiffView (KvManager& m, juce::MouseListener* listener)
    : manager (m), focusedSequencer (m.sequencers[0].get()), mouseListener (listener)
{
    setWantsKeyboardFocus (true);
    // An opaque component promises to fill all its pixels, which paint() does by drawing an RGB
    // image that was first filled with the background colour.
    setOpaque (true);

    marker = std::make_unique<Position> (manager, [this] { return columnWidth(); });
    addAndMakeVisible (*marker);

    // One slider is made for each of the 128 possible steps and kept, so a new step count needs no
    // new components: resized() just lays out the first ones. stepCountOf() is capped at 128 to
    // stay inside this array.
    for (int s = 0; s < 128; ++s)
    {
        stepSliders[(size_t) s] = std::make_unique<KvSequencerSlider> (manager, this, (std::uint8_t) s, focusedRiff);
        addChildComponent (*stepSliders[(size_t) s]);
    }

    dropHint = std::make_unique<ImportOverlay>();
    addChildComponent (*dropHint);

    // The view registers with three objects per riff: the riff, its dice and its scale. The
    // destructor must undo each of these, so a registration added here needs its counterpart
    // there.
    for (auto& riff : manager.sequencers)
        if (riff != nullptr)
        {
            riff->listeners.add (this);
            riff->dice.listeners.add (this);
            riff->scale.addListener (this);
        }

    for (auto& slider : stepSliders)
        slider->setVisible (true);
}

KvRiffView::~KvRiffView()
{
    endGesture();
    stopTimer();
    // The riffs belong to the manager and outlive this view, so a listener left behind would be
    // called on a destroyed object.
    for (auto& riff : manager.sequencers)
        if (riff != nullptr)
        {
            riff->listeners.remove (this);
            riff->dice.listeners.remove (this);
            riff->scale.removeListener (this);
        }
}

//==================================================================================================
// Focus and range

void KvRiffView::setFocusedRiff (std::uint8_t riff)
{
    // A number out of range or an empty slot leaves the current focus as it is.
    if (riff >= KvManager::numRiffs || manager.sequencers[riff] == nullptr)
        return;
    if (riff != focusedRiff)
    {
        markDirty();
        requestRepaint (false);
    }
    focusedRiff = riff;
    // Must be set before resized() below, which reads the step count through this pointer; in the
    // other order the columns would be laid out for the riff that just lost the focus.
    focusedSequencer = manager.sequencers[riff].get();
    for (auto& slider : stepSliders)
        slider->setRiff (riff);
    resized();
    markDirty();
    repaint();
}

void KvRiffView::setVisiblePitchRange (juce::Range<int> range)
{
    // Both ends are pitches that are shown, so the end is inclusive here, unlike the usual reading
    // of a juce::Range. A request for 60 to 200 becomes 60 to 127.
    const int a = juce::jlimit (0, 127, range.getStart()), b = juce::jlimit (0, 127, range.getEnd());
    const juce::Range<int> ordered (a, juce::jmax (a, b));
    // The explicitRange test matters on the first call: even a range equal to the stored one must
    // switch off the automatic range of getVisiblePitchRange().
    if (explicitRange && ordered == visibleRange)
        return;
    visibleRange = ordered;
    explicitRange = true;
    markDirty();
    repaint();
}

juce::Range<int> KvRiffView::getVisiblePitchRange() const
{
    if (explicitRange)
        return visibleRange;

    // Until a range is set, the view shows the union of the active riffs' dice ranges: 48 to 60
    // and 55 to 72 give 48 to 72. With no active riff it falls back to 48 to 84.
    bool any = false;
    int low = 0, high = 0;
    for (auto& riff : manager.sequencers)
    {
        if (riff == nullptr)
            continue;
        juce::Range<int> r;
        {
            const juce::ScopedLock sl (riff->lock);
            if (! riff->active)
                continue;
            // The dice lock is taken inside the riff lock, in the same order as in takeSnapshot().
            // Taking them the other way round elsewhere could deadlock.
            const juce::ScopedLock dl (riff->dice.lock);
            r = riff->dice.pitchRange;
        }
        low = any ? juce::jmin (low, r.getStart()) : r.getStart();
        high = any ? juce::jmax (high, r.getEnd()) : r.getEnd();
        any = true;
    }
    if (! any)
        return { 48, 84 };
    // The low end is clamped first, so that it can serve as the lower limit for the high end and
    // the result is never reversed.
    low = juce::jlimit (0, 127, low);
    return { low, juce::jlimit (low, 127, high) };
}

//==================================================================================================
// Geometry

int KvRiffView::stepCountOf (const KvSequencer* riff) const
{
    // The result is at least 1 even without a riff, so columnWidth() can divide by it, and at most
    // 128, so it can bound loops over stepSliders.
    return riff == nullptr ? 1 : juce::jlimit (1, 128, (int) riff->stepCount);
}

float KvRiffView::columnWidth() const
{
    // The same integer expression is used in resized(), and the two must agree: at a width of 850
    // it gives 25, where the first column starts.
    const int x0 = 3 * getWidth() / 100;
    return (float) (getWidth() - x0) / (float) stepCountOf (focusedSequencer);
}

void KvRiffView::resized()
{
    const int W = getWidth(), H = getHeight();
    const int x0 = 3 * W / 100;
    marker->setBounds (x0, 0, W - x0, H);

    // Runs for a new step count or focused riff too, not just for a new size, because columnBounds
    // is the one source of column positions for painting and stepToX().
    const int n = stepCountOf (focusedSequencer);
    juce::FlexBox columns;
    columns.flexDirection = juce::FlexBox::Direction::row;
    // The margin leaves about 0.4 pixels between neighbouring cells, through which the background
    // shows as the grid lines.
    for (int i = 0; i < n; ++i)
        columns.items.add (juce::FlexItem().withFlex (1.0f).withMargin (0.2f));
    columns.performLayout (juce::Rectangle<float> ((float) x0, 0.0f, (float) (W - x0), (float) H));

    columnBounds.clear();
    for (int i = 0; i < n; ++i)
    {
        const auto r = columns.items.getReference (i).currentBounds;
        columnBounds.push_back (r);
        stepSliders[(size_t) i]->setBounds (juce::roundToInt (r.getX()), juce::roundToInt (r.getY()),
                                            juce::roundToInt (r.getWidth()), juce::roundToInt (r.getHeight()));
    }

    dropHint->setBounds (0, 0, W, H);
    noteImages.clear(); // their corners follow the height
}

juce::Rectangle<float> KvRiffView::getColumnBounds (int column) const
{
    // Out-of-range columns yield an empty rectangle, which paintGrid() skips, so callers need not
    // check the index first.
    return column >= 0 && column < (int) columnBounds.size() ? columnBounds[(size_t) column] : juce::Rectangle<float>();
}

float KvRiffView::stepToX (float step, std::uint32_t columnOffset) const
{
    const int n = (int) columnBounds.size();
    if (n == 0)
        return 0.0f;
    // A fraction of a step is spread from this column's left edge to the next column's left edge,
    // so positions stay continuous across the gap. With left edges at 30 and 60, step 0.5 gives
    // 45. The last column has no neighbour and uses its own right edge, which is also the answer
    // for a step at or past the end.
    const float s = juce::jlimit (0.0f, (float) n, step);
    // The offset shifts which columns are read, and the clamp makes columns pushed past the end
    // collapse onto the last one.
    auto column = [&] (int i) { return getColumnBounds (juce::jmin (n - 1, i + (int) columnOffset)); };
    if (s >= (float) n)
        return column (n - 1).getRight();
    const int i = juce::jlimit (0, n - 1, (int) std::floor (s));
    const float left = column (i).getX();
    const float right = i + 1 < n ? column (i + 1).getX() : column (i).getRight();
    return left + (right - left) * (s - (float) i);
}

juce::Array<int> KvRiffView::getVisiblePitches (juce::Range<int> range) const
{
    // While rows are frozen the stored list is returned whatever range is asked for, so
    // layoutRows() and pitchAtY() both keep working with the same rows.
    if (! frozenRows.isEmpty())
        return frozenRows;

    juce::Array<int> rows;
    std::array<bool, 128> onScale {};
    if (scaleFold && focusedSequencer != nullptr)
    {
        // The scale is read for all pitches in one go under the lock, so the rows come from a
        // single state of it. If folding is on without a focused riff, the table stays false and
        // the result is empty.
        const juce::ScopedLock sl (focusedSequencer->lock);
        for (int p = 0; p < 128; ++p)
            onScale[(size_t) p] = focusedSequencer->scale.isOnScale (p);
    }
    for (int p = juce::jmax (range.getStart(), 0); p <= juce::jmin (range.getEnd(), 127); ++p)
        if (! scaleFold || onScale[(size_t) p])
            rows.add (p);
    return rows;
}

KvRiffView::RowLayout KvRiffView::layoutRows() const
{
    RowLayout layout;
    // pitches and rows run in parallel: rows[i] is the rectangle of pitches[i]. When nothing is
    // visible both stay empty, and callers must test for that before indexing.
    layout.pitches = getVisiblePitches (getVisiblePitchRange());
    if (layout.pitches.isEmpty())
        return layout;

    juce::FlexBox box;
    // The pitches ascend, so the reversed column puts the lowest one at the bottom.
    box.flexDirection = juce::FlexBox::Direction::columnReverse;
    for (int i = 0; i < layout.pitches.size(); ++i)
        box.items.add (juce::FlexItem().withFlex (1.0f).withMargin (0.2f));
    box.performLayout (juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth(), (float) getHeight()));
    for (auto& item : box.items)
        layout.rows.push_back (item.currentBounds);
    return layout;
}

juce::Rectangle<float> KvRiffView::getRowBounds (int pitch) const
{
    // The whole layout is computed again for one pitch. Painting therefore builds a RowLayout once
    // and looks up rows in it instead of calling this for each note.
    const auto layout = layoutRows();
    const int i = layout.pitches.indexOf (pitch);
    return i < 0 ? juce::Rectangle<float>() : layout.rows[(size_t) i];
}

int KvRiffView::pitchAtY (int y) const
{
    const int H = getHeight();
    if (H <= 0)
        return -1;
    const auto rows = getVisiblePitches (getVisiblePitchRange());
    const int r = rows.size();
    if (r == 0)
        return -1;
    // The height is divided evenly and counted from the top, while the list starts at the bottom.
    // With 10 rows, height 200 and y = 45, 10 * 45 / 200 is 2, k is 8 and the result is rows[7],
    // the third row from the top. A y outside the view is clamped to the nearest row; -1 is
    // returned only when there is no height or no row.
    const int yc = juce::jlimit (0, H - 1, y);
    const int k = r - (int) ((juce::int64) r * yc / H);
    return rows[juce::jlimit (0, r - 1, k - 1)];
}

//==================================================================================================
// Painting

bool KvRiffView::RiffSnapshot::blockActiveForStep (int step) const
{
    // A step whose block index falls outside the riff's blocks, or past the 16 stored flags,
    // counts as inactive and its part of a note is not drawn.
    const int b = KvSequencerBase::blockIndexOfStep (step, stepCount, blockCount);
    return b >= 0 && b < 16 && b < blockCount && blockActive[(size_t) b];
}

KvRiffView::RiffSnapshot KvRiffView::takeSnapshot (int riffIndex) const
{
    // An invalid index or an empty slot returns this untouched snapshot; exists is set below once
    // a riff is found, and isAudible() tests it.
    RiffSnapshot s;
    auto* riff = riffIndex >= 0 && riffIndex < KvManager::numRiffs ? manager.sequencers[(size_t) riffIndex].get() : nullptr;
    if (riff == nullptr)
        return s;
    s.exists = true;
    s.blockCount = juce::jlimit (1, 16, (int) riff->getNumBlocks());
    // Held just for the copying. The notes are copied whole so that painting, which takes far
    // longer, does not keep other threads waiting for the riff.
    const juce::ScopedLock sl (riff->lock);
    s.active = riff->active;
    s.mute = riff->mute;
    s.solo = riff->solo;
    s.stepCount = stepCountOf (riff);
    s.range = riff->range;
    for (int b = 0; b < s.blockCount; ++b)
        s.blockActive[(size_t) b] = riff->isBlockActive ((std::uint8_t) b);
    s.notes = riff->notes;
    {
        const juce::ScopedLock dl (riff->dice.lock);
        s.pitchRange = riff->dice.pitchRange;
    }
    return s;
}

bool KvRiffView::isAudible (const RiffSnapshot& s, bool anySolo) const
{
    // Solo wins over mute: once any riff is soloed, a riff that is both muted and soloed is drawn,
    // and one that is neither is not.
    return s.exists && s.active && (anySolo ? s.solo : ! s.mute);
}

void KvRiffView::requestRepaint (bool withSliders)
{
    // During a mouse action with the transport running, requests are only noted, and the timer
    // serves them together about 30 times a second. Otherwise the repaint is immediate, and then
    // the caller must already have called markDirty(), since this path does not; the timer does it
    // itself.
    if (currentAction != MouseAction::None && manager.playhead.getPosition() >= 0)
    {
        gridRepaintRequested = true;
        slidersRepaintRequested = slidersRepaintRequested || withSliders;
        if (! isTimerRunning())
            startTimer (33);
        return;
    }
    repaint();
    if (withSliders)
        for (int s = 0; s < stepCountOf (focusedSequencer); ++s)
            stepSliders[(size_t) s]->repaint();
}

void KvRiffView::timerCallback()
{
    // A gesture whose button is no longer held (a window took the mouse) ends here.
    if (gestureTransaction != nullptr && ! juce::Desktop::getInstance().getMainMouseSource().isDragging())
        endGesture();

    // With nothing to draw, the timer still runs on while a gesture is open, because the check
    // above is what ends a gesture whose mouse release never arrived.
    if (! gridRepaintRequested && ! slidersRepaintRequested)
    {
        if (gestureTransaction == nullptr)
            stopTimer();
        return;
    }
    // The slider flag has to be copied before both flags are cleared, or the sliders would miss
    // their repaint.
    const bool sliders = slidersRepaintRequested;
    gridRepaintRequested = slidersRepaintRequested = false;
    markDirty();
    repaint();
    if (sliders)
        for (int s = 0; s < stepCountOf (focusedSequencer); ++s)
            stepSliders[(size_t) s]->repaint();
    if (currentAction == MouseAction::None && gestureTransaction == nullptr)
        stopTimer();
}

// The cast relies on the constructor having made the marker a Position; a different marker class
// would need a change here.
float KvRiffView::getMarkerX() const { return static_cast<const Position&> (*marker).lastX; }

KvRiffView::GridInputs KvRiffView::readGridInputs() const
{
    GridInputs in;
    // Read before the lock below is taken: working out the visible range locks the riffs one after
    // another, and inside that block those locks would nest within the focused riff's.
    in.layout = layoutRows();
    in.width = getWidth();
    in.height = getHeight();
    in.columns = (int) columnBounds.size();
    in.riff = focusedRiff;
    if (focusedSequencer != nullptr)
    {
        // The focused riff's shading inputs, read once under its lock.
        const juce::ScopedLock sl (focusedSequencer->lock);
        in.range = focusedSequencer->range;
        const auto q = (int) focusedSequencer->quantization;
        // Even values from 4 to 12 shade the columns in groups of three, the rest in groups of
        // four: 6 gives 3, while 2, 5 and 14 give 4.
        in.group = (q >= 3 && q % 2 == 0 && q <= 12) ? 3 : 4;
        in.showScale = focusedSequencer->showScaleActive;
        if (in.showScale)
            for (int p = 0; p < 128; ++p)
                in.mapsToItself[(size_t) p] = focusedSequencer->scale.quantizeToScale ((std::uint8_t) p) == p;
    }
    return in;
}

bool KvRiffView::GridInputs::drawsSameGrid (const GridInputs& o) const
{
    // Must compare everything paintGrid() reads; an input left out would keep showing the old grid
    // image. The row and column rectangles need no comparison of their own, as they follow from
    // the pitches, the size and the column count.
    return layout.pitches == o.layout.pitches && width == o.width && height == o.height && columns == o.columns
        && riff == o.riff && range == o.range && group == o.group && showScale == o.showScale
        && mapsToItself == o.mapsToItself;
}

void KvRiffView::paint (juce::Graphics& g)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Images are sized in physical pixels: a width of 801 at scale 1.25 gives 1001.25, rounded to
    // 1001.
    const int pw = juce::jmax (1, juce::roundToInt ((float) getWidth() * scale));
    const int ph = juce::jmax (1, juce::roundToInt ((float) getHeight() * scale));
    auto fits = [&] (const juce::Image& image) { return image.isValid() && image.getWidth() == pw && image.getHeight() == ph; };

    if (dirty || ! fits (cache))
    {
        // Two layers: the keys and cells, drawn again only when they change, and the notes over a
        // copy of them. Both cover every pixel, so images of the right size are reused as they are.
        const auto in = readGridInputs();
        const juce::Range<int> steps (0, stepCountOf (focusedSequencer));
        // The scale is compared in addition to the image size, because two slightly different
        // scales can round to the same number of pixels.
        if (! fits (gridImage) || ! in.drawsSameGrid (gridInputs) || gridScale != scale)
        {
            if (! fits (gridImage))
                gridImage = juce::Image (juce::Image::RGB, pw, ph, false);
            juce::Graphics gg (gridImage);
            gg.addTransform (juce::AffineTransform::scale (scale));
            gg.fillAll (gridBackground);
            if (! in.layout.pitches.isEmpty() && getHeight() > 0)
                paintGrid (gg, in, steps, 0, true);
            gridInputs = in;
            gridScale = scale;
        }
        if (! fits (cache))
            cache = juce::Image (juce::Image::RGB, pw, ph, false);
        juce::Graphics ig (cache);
        // The grid image is already in physical pixels, so it is copied before the scale transform
        // is added; afterwards it would be enlarged a second time.
        ig.drawImageAt (gridImage, 0, 0);
        ig.addTransform (juce::AffineTransform::scale (scale));
        // Cached note images are used at scale 1 only, where a body on whole view pixels is also
        // on whole physical pixels.
        useNoteImages = scale == 1.0f;
        std::optional<juce::Image::BitmapData> target;
        if (useNoteImages && copiesNoteBodiesDirectly && cache.getFormat() == juce::Image::RGB)
            noteTarget = &target.emplace (cache, juce::Image::BitmapData::readWrite);
        if (! in.layout.pitches.isEmpty() && getHeight() > 0)
            paintNotes (ig, in.layout, steps, 0);
        // noteTarget points at a local object that ends with this block, so it must not be left
        // set. The bitmap access also ends there, before the finished cache is drawn.
        noteTarget = nullptr;
        useNoteImages = false;
        dirty = false;
    }
    drawAtPhysicalScale (g, cache, scale);
}

void KvRiffView::paintImpl (juce::Graphics& g, juce::Range<int> steps, int offset, bool drawKeys)
{
    const auto in = readGridInputs();
    if (in.layout.pitches.isEmpty() || getHeight() <= 0)
        return;
    // The same two passes as in paint(), but straight into the given context, without the grid
    // cache, and for a chosen range of steps and column offset.
    paintGrid (g, in, steps, offset, drawKeys);
    paintNotes (g, in.layout, steps, offset);
}

void KvRiffView::paintGrid (juce::Graphics& g, const GridInputs& in, juce::Range<int> steps, int offset, bool drawKeys)
{
    const float W = (float) getWidth();
    const int n = steps.getLength();
    // Slightly less than the 3 percent reserved for the keys: at a width of 1000 a key is 29.5
    // pixels wide and the columns start at 30.
    const float kw = juce::jmax (2.95f * W / 100.0f, 0.0f);
    const auto& layout = in.layout;
    const int group = in.group;
    const bool showScale = in.showScale;
    const auto& mapsToItself = in.mapsToItself;
    struct
    {
        KvSequencerRange range;
    } focused { in.range };
    const auto scaleColour = riffColours[(size_t) focusedRiff % 6].withAlpha ((juce::uint8) 0x26);

    for (int r = 0; r < layout.pitches.size(); ++r)
    {
        const int p = layout.pitches[r];
        const int pc = p % 12;
        // Bits 1, 3, 6, 8 and 10 of the mask are the black keys, counted in semitones from C.
        // Pitch 61 has pc = 1 and is black, pitch 60 has pc = 0 and is white.
        const bool black = ((0x54A >> pc) & 1) != 0;
        const auto row = layout.rows[(size_t) r];

        if (drawKeys)
        {
            const juce::Rectangle<float> key (row.getX(), row.getY(), kw, row.getHeight());
            g.setColour (juce::Colour (black ? 0xff232832 : 0xffeeeeee));
            g.fillRect (key);
            g.setColour (keyOutline);
            g.drawRect (key, 0.5f);
            if (pc == 0)
            {
                g.setColour (juce::Colour (0xff1a1a1a));
                g.setFont (getMainFont (juce::jmin (0.46f * kw, 0.68f * row.getHeight()), 0.1f));
                // The octave number makes pitch 60 read 3, as 60 / 12 - 2 is 3.
                g.drawText (juce::String (noteNames[pc]) + juce::String (p / 12 - 2), key, juce::Justification::centred, true);
            }
        }

        for (int i = 0; i < n; ++i)
        {
            const int c = steps.getStart() + i + offset;
            const auto column = getColumnBounds (c);
            if (column.isEmpty())
                continue;
            // With groups of four, columns 0 to 3 get the even shade and 4 to 7 the odd one.
            const bool oddGroup = ((c / group) % 2) != 0;
            auto colour = juce::Colour (oddGroup ? (black ? 0xff383b4f : 0xff4c4e69) : (black ? 0xff2e3142 : 0xff383b4f));
            // Both ends of the range count as inside. Cells outside become half transparent and so
            // sink towards the background already painted beneath them.
            if (c < focused.range.first || c > focused.range.last)
                colour = colour.withAlpha ((juce::uint8) 0x80);
            // Laid over after the range dimming, so the scale tint keeps its own strength in cells
            // outside the range.
            if (showScale && mapsToItself[(size_t) p])
                colour = colour.overlaidWith (scaleColour);
            g.setColour (colour);
            g.fillRect (column.getIntersection (row));
        }
    }
}

void KvRiffView::paintNotes (juce::Graphics& g, const RowLayout& layout, juce::Range<int> steps, int offset)
{
    // Notes of the audible riffs, riff by riff.
    std::array<RiffSnapshot, KvManager::numRiffs> riffs;
    // All snapshots are taken before the first note is painted, because a solo on the last riff
    // decides whether the first one is drawn at all.
    bool anySolo = false;
    for (int r = 0; r < KvManager::numRiffs; ++r)
    {
        riffs[(size_t) r] = takeSnapshot (r);
        anySolo = anySolo || (riffs[(size_t) r].exists && riffs[(size_t) r].solo);
    }

    const bool dragging = hasDragNote
        && (currentAction == MouseAction::Move || currentAction == MouseAction::ResizeStart
            || currentAction == MouseAction::ResizeEnd);
    for (int r = 0; r < KvManager::numRiffs; ++r)
    {
        const auto& riff = riffs[(size_t) r];
        if (! isAudible (riff, anySolo))
            continue;
        // Points into the snapshot, so paintNote() can recognise the dragged note by its address.
        // The index is checked because the riff may have lost notes since the drag began.
        const KvNote* dragged = dragging && dragRiff == r && dragNote < riff.notes.size() ? &riff.notes[dragNote] : nullptr;
        for (int k = 0; k < (int) riff.notes.size(); ++k)
            paintNote (g, riff, r, riff.notes[(size_t) k], k, steps, offset, layout, dragged);
    }
}

void KvRiffView::paintNote (juce::Graphics& g, const RiffSnapshot& riff, int riffIndex, const KvNote& note, int k,
                            juce::Range<int> steps, int offset, const RowLayout& layout, const KvNote* dragged)
{
    const int n = steps.getLength();
    // Note positions and lengths are in hundredths of a step: a start of 250 lies in the middle of
    // step 2.
    const int startStep = note.start / 100;
    if (note.continuation || startStep >= n)
        return;
    if ((float) note.start / 100.0f + (float) note.length / 100.0f <= (float) steps.getStart()
        || (float) note.start / 100.0f >= (float) steps.getEnd())
        return;
    // A pitch outside the visible range or folded away by the scale has no row, and its note is
    // not drawn.
    const int rowIndex = layout.pitches.indexOf (note.pitch);
    if (rowIndex < 0)
        return;

    float dragFactor = 1.0f;
    // Previews the drop within the dragged riff: an overlapping note of the same pitch disappears,
    // and one of another pitch fades to 0.4 if it would conflict. Ends are exclusive, so with a
    // dragged note from 200 to 400, a note starting at 400 is left alone.
    if (dragged != nullptr && dragged != &note)
    {
        const int ms = dragged->start, me = juce::jmax (ms, ms + dragged->length);
        const int os = note.start, oe = juce::jmax (os, os + note.length);
        if (os < me && ms < oe)
        {
            if (note.pitch == dragged->pitch)
                return;
            dragFactor = conflictsOnDrop (*dragged, note) ? 0.4f : 1.0f;
        }
    }

    const int s = note.start / 100, e = (note.start + note.length) / 100;
    const int first = riff.range.first, last = riff.range.last;
    const bool inRange = s < juce::jmax (first, last) && first < juce::jmax (s, e);
    // The two kinds of dimming multiply: a conflicting note outside the range gets 0.8 * 0.4 =
    // 0.32, an alpha of 82.
    const float alpha = (inRange ? 1.0f : 0.8f) * dragFactor;
    const auto colour = noteColours[(size_t) riffIndex % 6].withAlpha ((juce::uint8) juce::roundToInt (alpha * 255.0f));

    bool selected = false;
    if (hasSelection && selectedRiff == riffIndex)
        selected = (selectedIndex == k && note == selectedCopy);

    const auto row = layout.rows[(size_t) rowIndex];
    // Rounded up so that a partly covered last step is walked too: start 250 and length 100 give
    // (350 + 99) / 100 = 4, so steps 2 and 3.
    const int endStep = (note.start + note.length + 99) / 100;
    const int walkEnd = juce::jmin (n, endStep);
    const int riffLastColumn = juce::jmin (riff.stepCount, (int) columnBounds.size()) - 1 + offset;
    float x1 = -1.0f;
    bool open = false;
    // Neighbouring steps in active blocks are joined into one segment, and inactive blocks cut the
    // note. A note over steps 2 to 9 whose steps 4 to 7 are inactive is drawn as two segments, 2
    // to 3 and 8 to 9.
    for (int st = startStep; st < walkEnd; ++st)
    {
        if (! riff.blockActiveForStep (st))
            continue;
        const auto column = getColumnBounds (st + offset);
        if (! open)
        {
            // Only the first step can begin inside its column; a segment that resumes after an
            // inactive block starts at the column's left edge.
            x1 = column.getX() + (st == startStep ? ((float) note.start / 100.0f - (float) startStep) * column.getWidth() : 0.0f);
            open = true;
        }
        const bool final = st == walkEnd - 1;
        if (final)
        {
            // The nearest of three limits wins: the edge of this column, the edge of the riff's
            // last column and the exact end of the note, which may lie inside the column.
            const float x2 = juce::jmin (column.getRight(), getColumnBounds (riffLastColumn).getRight(),
                                         stepToX ((float) (note.start + note.length) / 100.0f, 0));
            paintSegment (g, x1, x2, row, colour, note.locked, selected);
        }
        else if (! riff.blockActiveForStep (st + 1))
        {
            paintSegment (g, x1, column.getRight(), row, colour, note.locked, selected);
            open = false;
        }
    }
}

void KvRiffView::paintSegment (juce::Graphics& g, float x1, float x2, juce::Rectangle<float> row, juce::Colour colour,
                               bool locked, bool selected)
{
    if (x2 <= x1)
        return;
    const float H = (float) getHeight();
    const float cw = columnWidth();
    const juce::Rectangle<float> cell (x1, row.getY(), x2 - x1, row.getHeight());
    const float bodyHeight = 0.8f * cell.getHeight();
    // Very short notes are widened to a quarter of a column, and to at least 4 pixels, so they can
    // still be seen.
    const float bodyWidth = juce::jmax (cell.getWidth(), juce::jmax (cw * 25.0f / 100.0f, 4.0f));
    const juce::Rectangle<float> rawBody (cell.getX(), cell.getY() + (cell.getHeight() - bodyHeight) / 2.0f, bodyWidth, bodyHeight);
    // Position and size are rounded separately, so notes of equal length get equally wide bodies
    // wherever they start and can share one image.
    const juce::Rectangle<float> body ((float) juce::roundToInt (rawBody.getX()), (float) juce::roundToInt (rawBody.getY()),
                                       (float) juce::roundToInt (rawBody.getWidth()), (float) juce::roundToInt (rawBody.getHeight()));
    if (body.isEmpty())
        return;

    // The radius depends on the view's height and is not part of the image key, which is why
    // resized() has to empty noteImages.
    const float rc = 0.006f * H;
    if (! useNoteImages)
    {
        drawNoteBody (g, body, colour, locked, selected, rc);
        return;
    }

    // Every body lies on whole pixels: the same shape drawn once into an image and then copied
    // to each place gives the same pixels for far less work.
    const NoteImageKey key { (int) body.getWidth(), (int) body.getHeight(), colour.getARGB(), locked, selected };
    auto found = noteImages.find (key);
    if (found == noteImages.end())
    {
        // Keeps the cache bounded. Clearing invalidates iterators, but found is assigned again
        // from emplace() below.
        if (noteImages.size() >= 512)
            noteImages.clear();
        juce::Image image (juce::Image::ARGB, key.width, key.height, true);
        {
            juce::Graphics ig (image);
            drawNoteBody (ig, { 0.0f, 0.0f, body.getWidth(), body.getHeight() }, colour, locked, selected, rc);
        }
        found = noteImages.emplace (key, makeNoteImage (image)).first;
    }
    if (noteTarget != nullptr)
    {
        copyNoteBody (*noteTarget, found->second, (int) body.getX(), (int) body.getY());
        return;
    }
    g.setOpacity (1.0f); // images are drawn at the opacity of the current colour
    g.drawImageAt (found->second.argb, (int) body.getX(), (int) body.getY());
}

KvRiffView::NoteImage KvRiffView::makeNoteImage (juce::Image argb)
{
    NoteImage n;
    n.argb = std::move (argb);
    n.rgb = juce::Image (juce::Image::RGB, n.argb.getWidth(), n.argb.getHeight(), true);
    const juce::Image::BitmapData src (n.argb, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData rgb (n.rgb, juce::Image::BitmapData::writeOnly);
    // Each row is split into runs of equal opacity with an exclusive end. Two edge pixels followed
    // by eight opaque ones give 0 to 2 and 2 to 10, so every pixel belongs to exactly one run.
    n.rows.resize ((size_t) src.height);
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x)
        {
            // The cast needs an image in ARGB format, as paintSegment() creates it.
            const auto& p = *reinterpret_cast<const juce::PixelARGB*> (src.getPixelPointer (x, y));
            const bool opaque = p.getAlpha() == 255;
            if (opaque)
                reinterpret_cast<juce::PixelRGB*> (rgb.getPixelPointer (x, y))->set (p);
            auto& runs = n.rows[(size_t) y];
            if (runs.empty() || runs.back().opaque != opaque)
                runs.push_back ({ x, x + 1, opaque });
            else
                runs.back().end = x + 1;
        }
    return n;
}

void KvRiffView::copyNoteBody (juce::Image::BitmapData& dest, const NoteImage& body, int x, int y)
{
    // Where the body's pixel is opaque, blending leaves its colour: those runs are copied. The
    // others are blended as the renderer does for an image at a whole position and full opacity.
    const juce::Image::BitmapData src (body.argb, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData rgb (body.rgb, juce::Image::BitmapData::readOnly);
    // Clips the body to the destination, as raw pixel access does no clipping. At y = -3 the copy
    // starts at the body's row 3; at y = 95 in an image 100 high, it ends before row 5. The runs
    // are cut the same way in x.
    const int firstRow = std::max (0, -y), endRow = std::min (src.height, dest.height - y);
    for (int r = firstRow; r < endRow; ++r)
        for (const auto& run : body.rows[(size_t) r])
        {
            const int a = std::max (run.start, -x), b = std::min (run.end, dest.width - x);
            if (b <= a)
                continue;
            // The byte copy is valid only if both images use the same number of bytes per pixel;
            // otherwise the run is blended pixel by pixel, which gives the same colours.
            if (run.opaque && dest.pixelStride == rgb.pixelStride)
            {
                std::memcpy (dest.getPixelPointer (x + a, y + r), rgb.getPixelPointer (a, r), (size_t) ((b - a) * rgb.pixelStride));
                continue;
            }
            for (int i = a; i < b; ++i)
                reinterpret_cast<juce::PixelRGB*> (dest.getPixelPointer (x + i, y + r))
                    ->blend (*reinterpret_cast<const juce::PixelARGB*> (src.getPixelPointer (i, r)));
        }
}

void KvRiffView::drawNoteBody (juce::Graphics& g, juce::Rectangle<float> body, juce::Colour colour, bool locked,
                               bool selected, float rc)
{
    const float bh = body.getHeight(), bw = body.getWidth();
    // Cut to whole pixels: a body 20 high has an upper part of 12, which puts the middle stop of
    // the gradient at 0.6.
    const float upper = juce::jmin ((float) (int) (0.6f * bh), bh);
    const auto path = makeSoftRoundedRectangle (body, juce::jmin (rc, bw / 2.0f), juce::jmin (rc, bh / 2.0f));
    const float noteAlpha = colour.getFloatAlpha();

    // The upper part runs from the lightened colour down to the note colour, the lower part on to
    // the darkened one: one gradient with the note colour as its middle stop.
    {
        juce::ColourGradient gradient (lightened (colour), 0.0f, body.getY(), bh > upper ? darkened (colour) : colour, 0.0f,
                                       bh > upper ? body.getBottom() : body.getY() + upper, false);
        if (bh > upper)
            gradient.addColour ((double) (upper / bh), colour);
        g.setGradientFill (gradient);
        g.fillPath (path);
    }
    if (bw > 3.0f && bh > 3.0f)
    {
        // The plain fill covers the gradient except for a rim of 1.3 pixels, which is what makes
        // the edge look lit from above.
        const auto inner = body.reduced (1.3f);
        g.setColour (colour);
        g.fillRoundedRectangle (inner.getX(), inner.getY(), juce::jmax (0.0f, inner.getWidth()), juce::jmax (0.0f, inner.getHeight()), rc);
    }
    if (locked)
    {
        const float lw = juce::jlimit (1.0f, 2.0f, 0.1f * bh);
        {
            // The clip must be undone before the outline is drawn, hence the saved state around
            // the hatching.
            juce::Graphics::ScopedSaveState state (g);
            juce::Path clip;
            clip.addRoundedRectangle (body, rc);
            g.reduceClipRegion (clip);
            g.setColour (darkFill.withAlpha (0.65f * noteAlpha));
            const float stride = juce::jmax (0.75f * bh, 4.0f);
            // Each line rises by the body height over the same distance to the right, so the first
            // one starts a body height before the left edge to reach the top left corner. The
            // stride of at least 4 keeps the loop moving for very flat bodies.
            for (float t = body.getX() - bh; t < body.getRight(); t += stride)
                g.drawLine (t, body.getBottom(), t + bh, body.getY(), lw * 1.25f);
        }
        g.setColour (darkFill.withAlpha (0.9f * noteAlpha));
        g.drawRoundedRectangle (body.reduced (lw / 2.0f), rc, lw);
    }
    if (selected)
    {
        const auto border = body.reduced (0.8f);
        // The opacity is fixed rather than scaled by the note's alpha, so the selection stays
        // clear on a dimmed note.
        g.setColour (primaryText.withAlpha (0.95f));
        g.drawRoundedRectangle (border.getX(), border.getY(), juce::jmax (0.0f, border.getWidth()), juce::jmax (0.0f, border.getHeight()),
                                rc, juce::jmax (0.08f * bh, 1.5f));
    }
}

//==================================================================================================
// Marker

double KvRiffView::advanceMarker (MarkerState& s, const MarkerInput& in)
{
    if (! in.follows)
    {
        // Clearing the state makes the next riff that is followed appear at its target at once
        // instead of gliding in from an old place.
        s.displayed = s.lastTarget = -1.0;
        s.velocity = 0.0;
        return -1.0;
    }
    const double now = in.now;
    if (in.syncToHost)
    {
        // The host position is shown as it is, without gliding. The state is still kept up to
        // date, so that leaving sync continues from here with no old speed.
        s.velocity = 0.0;
        s.lastTargetTime = s.lastFrameTime = now;
        s.displayed = s.lastTarget = juce::jmax (in.target, (double) in.first);
        return s.displayed;
    }

    // A gap of more than half the range is taken as a loop wrap or a jump and followed at once. In
    // a range of 0 to 15, going from 15.8 to 0.1 is a gap of 15.7, above 8. The speed survives a
    // wrap and is reset only on first appearance.
    const double span = juce::jmax (in.last - in.first + 1, 1);
    if (s.displayed < 0 || std::abs (in.target - s.displayed) > span * 0.5)
    {
        if (s.displayed < 0)
            s.velocity = 0.0;
        s.displayed = s.lastTarget = in.target;
        s.lastTargetTime = s.lastFrameTime = now;
        return s.displayed;
    }

    // The target changes only when a new position is published, often less than once a frame, so
    // the speed in steps per millisecond is measured between changes. The first measurement is
    // taken whole and later ones count for a fifth: 0.008 followed by 0.010 gives 0.0084.
    if (! juce::approximatelyEqual (in.target, s.lastTarget))
    {
        double rate = (in.target - s.lastTarget) / juce::jmax (now - s.lastTargetTime, 1.0);
        if (s.velocity != 0.0)
            rate = s.velocity + (rate - s.velocity) * 0.2;
        s.velocity = rate;
        s.lastTarget = in.target;
        s.lastTargetTime = now;
    }
    // After a stall the marker advances by at most 50 ms worth of movement, so it does not shoot
    // ahead.
    const double dt = juce::jlimit (0.0, 50.0, now - s.lastFrameTime);
    const double predicted = s.displayed + dt * s.velocity;
    s.lastFrameTime = now;
    const double high = juce::jmin ((double) in.last + 1.0, (double) in.stepCount);
    // Moves at the measured speed and corrects 8 percent of the remaining error. From 4.0 with 16
    // ms at 0.008 the prediction is 4.128, and a target of 4.2 brings it to about 4.134. The inner
    // jmax keeps the limits in order if the range starts beyond the step count.
    s.displayed = juce::jlimit ((double) in.first, juce::jmax ((double) in.first, high), predicted + (in.target - predicted) * 0.08);
    return s.displayed;
}

//==================================================================================================
// Model callbacks

void KvRiffView::sequencerActiveChanged (bool)
{
    // Several callbacks below forward here. The argument is ignored, so the value they pass has no
    // meaning.
    markDirty();
    requestRepaint (true);
}
void KvRiffView::muteChanged (std::uint8_t, bool) { sequencerActiveChanged (true); }
void KvRiffView::soloChanged (std::uint8_t, bool) { sequencerActiveChanged (true); }
void KvRiffView::stepsChanged() { sequencerActiveChanged (true); }
void KvRiffView::notesChanged() { sequencerActiveChanged (true); }
void KvRiffView::blocksChanged (std::uint8_t) { sequencerActiveChanged (true); }

void KvRiffView::stepChanged (std::uint8_t step)
{
    // Only the slider shows this change, so the cached picture stays valid.
    if (step < 128)
        stepSliders[step]->repaint();
}

void KvRiffView::stepCountChanged (std::uint8_t, std::uint8_t)
{
    // The columns have to be laid out again before painting, since their number follows the step
    // count.
    resized();
    markDirty();
    repaint();
}

void KvRiffView::stepRangeChanged (std::uint8_t, const KvSequencerRange&)
{
    // Repaints directly instead of through requestRepaint(), so these changes are not held back
    // during a drag. Neither argument is read, which is why the callbacks below can pass 0 and an
    // empty range.
    markDirty();
    repaint();
}
void KvRiffView::quantizationChanged (std::uint8_t, KvNoteLength) { stepRangeChanged (0, {}); }
void KvRiffView::foldChanged (std::uint8_t, bool) { stepRangeChanged (0, {}); }
void KvRiffView::pitchRangeChanged (std::uint8_t, const juce::Range<int>&) { stepRangeChanged (0, {}); }

void KvRiffView::staccatoChanged (std::uint8_t riff, bool)
{
    // Unlike a plain range change, this goes through stepsChanged(), so the step sliders are
    // repainted as well.
    if (riff == focusedRiff)
        stepsChanged();
}
void KvRiffView::legatoChanged (std::uint8_t riff, bool on) { staccatoChanged (riff, on); }

void KvRiffView::showScaleChanged (std::uint8_t riff, bool)
{
    // The scale shading is drawn for the focused riff alone, so other riffs cause no repaint.
    if (riff == focusedRiff)
        stepRangeChanged (0, {});
}

void KvRiffView::rootChanged (std::uint8_t riff, std::uint8_t)
{
    // The scale shapes the folded rows and the scale shading.
    if (riff == focusedRiff && (scaleFold || (focusedSequencer != nullptr && focusedSequencer->showScaleActive)))
        stepRangeChanged (0, {});
}
// rootChanged() reads only the riff number, so the scale id can stand in its second argument.
void KvRiffView::scaleTypeChanged (std::uint8_t riff, std::uint8_t id) { rootChanged (riff, id); }
