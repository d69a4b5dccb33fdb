/*
 * Shows global bend regions as pairs of editors over the step columns and turns mouse gestures
 * into changes of the manager's list. layoutEditors is the hub: listener callbacks, resizes, drops
 * and drags lead to it, and it re-reads the list, caches stepCount and fills pool pairs through
 * placePair. Drops get their place from proposalAt, while edge and move drags keep their state in
 * the edit members and test each offset with editCandidate. New and moved regions are previewed in
 * a spare pair, outside the list. Each drag begun in mouseDrag must end in endEditDrag, which
 * closes the undo transaction.
 */
#include "ui/pianoroll/KvSequencerPitchBendOverlay.h"

#include "resources/KvFonts.h"
#include "resources/KvImageRegistry.h"
#include "model/core/KvPitchShape.h"
#include "ui/common/KvPalette.h"
#include "ui/pianoroll/KvRiffView.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Colour editorTint = juce::Colour (0xff62d692).withAlpha ((juce::uint8) 0x40);

// Gives 3 for even values from 4 up and 4 for the rest: 6 gives 3, while 2, 3 and 5 give 4. The
// result is never 0, so callers can divide by it.
int groupFor (int quantisation) { return quantisation >= 3 && quantisation % 2 == 0 ? 3 : 4; }

// Column stripes of an editor's steps, tinted.
void paintStripes (juce::Graphics& g, juce::Rectangle<float> area, int steps, int firstStep, int quantisation,
                   juce::Colour tint)
{
    const int n = std::max (1, steps);
    const float c = area.getWidth() / (float) n;
    const int group = groupFor (quantisation);
    for (int i = 0; i < n; ++i)
    {
        const juce::Rectangle<float> r (area.getX() + (float) i * c, area.getY(), c, area.getHeight());
        // Counting from firstStep keeps the stripes in phase with the whole riff: with groups of
        // 4, a region from step 6 has steps 6 and 7 in group 1 and step 8 in group 2, so the shade
        // changes after its second column.
        g.setColour (juce::Colour (((firstStep + i) / group) % 2 == 1 ? 0xff343648 : 0xff2f3241));
        g.fillRect (r);
        g.setColour (tint);
        g.fillRect (r);
    }
}

void paintSeparatorsAndBorders (juce::Graphics& g, float w, float h, int steps)
{
    const int n = std::max (1, steps);
    const float c = w / (float) n;
    g.setColour (juce::Colour (0xff2e3142).withAlpha ((juce::uint8) 0x14));
    for (int i = 1; i < n; ++i)
        g.fillRect ((float) i * c - 0.5f, 0.0f, 1.0f, h);
    g.setColour (juce::Colour (0xff00ffbe));
    g.fillRect (0.0f, 0.0f, 1.0f, h);
    g.fillRect (w - 1.0f, 0.0f, 1.0f, h);
}

bool overlaps (int aStart, int aLength, const KvBendSegment& b)
{
    return b.start < aStart + aLength && aStart < b.start + b.length;
}
} // namespace

//==================================================================================================
BendRangeEditor::BendRangeEditor (juce::Colour t) : tint (t)
{
    slider.setSliderStyle (juce::Slider::IncDecButtons);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange (1, 12, 1);
    slider.setIncDecButtonsMode (juce::Slider::incDecButtonsDraggable_Vertical);
    // From here the slider builds its buttons through this object's createSliderButton. Alpha 0
    // hides the slider but leaves it open to the mouse, so the number drawn by paint acts as the
    // control.
    slider.setLookAndFeel (this);
    slider.setAlpha (0.0f);
    addAndMakeVisible (slider);
}

// The slider holds a pointer to this object as its look and feel, so it is detached while the
// object is still whole.
BendRangeEditor::~BendRangeEditor() { slider.setLookAndFeel (nullptr); }

juce::Button* BendRangeEditor::createSliderButton (juce::Slider&, bool isIncrement)
{
    auto* b = new juce::TextButton (isIncrement ? "+" : "-");
    b->setTooltip ({});
    return b;
}

void BendRangeEditor::resized() { slider.setBounds (getLocalBounds()); }

void BendRangeEditor::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    paintStripes (g, getLocalBounds().toFloat(), stepCount, firstStep, quantisation, tint);
    paintSeparatorsAndBorders (g, w, h, stepCount);

    g.setColour (primaryText);
    g.setFont (getMainFont (0.25f * h, 0.1f));
    const juce::Rectangle<int> box (juce::roundToInt (0.1f * w), juce::roundToInt (0.15f * h), juce::roundToInt (0.8f * w),
                                    juce::roundToInt (0.7f * h));
    const auto text = juce::String (juce::roundToInt (slider.getValue()));
    // Narrow editors turn the number a quarter turn about their centre: at 10 by 60 pixels 60 > 50
    // holds, at 20 by 60 it does not. The saved state ends with this block, so the edge lines
    // below stay unrotated.
    if (h > 5.0f * w)
    {
        juce::Graphics::ScopedSaveState save (g);
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, w / 2, h / 2));
        g.drawFittedText (text, box, juce::Justification::centred, 1);
    }
    else
    {
        g.drawFittedText (text, box, juce::Justification::centred, 1);
    }
    g.setColour (juce::Colour (0xff00ffbe));
    g.fillRect (0.0f, 0.0f, 1.0f, h);
    g.fillRect (w - 1.0f, 0.0f, 1.0f, h);
}

//==================================================================================================
BendShapeEditor::BendShapeEditor (juce::Colour t) : tint (t)
{
    closeButton.setAlpha (0.0f);
    // The button itself is invisible and paint picks the strip's tint and icon from its pressed
    // state, so a state change must repaint this component.
    closeButton.onStateChange = [this] { repaint(); };
    addAndMakeVisible (closeButton);
}

void BendShapeEditor::resized()
{
    const int h = getHeight();
    const int top = juce::roundToInt (0.7f * (float) h);
    closeButton.setBounds (0, top, getWidth(), h - top);
}

void BendShapeEditor::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    paintStripes (g, getLocalBounds().toFloat(), stepCount, firstStep, quantisation, tint);

    const bool down = closeButton.isDown();
    const juce::Rectangle<float> strip (0.0f, 0.7f * h, w, 0.3f * h);
    auto stripTint = tint;
    if (down)
        stripTint = juce::Colour::fromFloatRGBA (tint.getFloatRed() * 0.8333f, tint.getFloatGreen() * 0.8333f,
                                                 tint.getFloatBlue() * 0.8333f, tint.getFloatAlpha());
    paintStripes (g, strip, stepCount, firstStep, quantisation, stripTint);
    paintSeparatorsAndBorders (g, w, h, stepCount);

    if (auto* icon = getDrawable (down ? "close" : "closedown"))
    {
        const float side = std::min (0.8f * w, 0.1f * h);
        const auto square = juce::Rectangle<float> (side, side).withCentre (strip.getCentre());
        icon->drawWithin (g, square, juce::RectanglePlacement::centred, 1.0f);
    }

    if (shape >= 0 && shape < kvNumPitchShapes)
    {
        const auto& ps = kvPitchShapes[shape];
        const float range = ps.highLevel - ps.lowLevel;
        // Maps highLevel to 0 at the top and lowLevel to 1 at the bottom. A shape whose levels are
        // equal would divide by zero, so it is drawn halfway up instead.
        auto y = [&] (float t) { return range != 0.0f ? 1.0f - (ps.function (t) - ps.lowLevel) / range : 0.5f; };
        const float s = std::min (0.7f * w, 0.4f * h);
        const float x0 = (w - s) / 2, y0 = (0.6f * h - s) / 2;
        juce::Path p;
        p.startNewSubPath (x0, y0 + s * y (0.0f));
        for (int k = 1; k <= 64; ++k)
            p.lineTo (x0 + s * (float) k / 64.0f, y0 + s * y ((float) k / 64.0f));
        p.lineTo (x0 + s, y0 + s * y (1.0f));
        g.setColour (primaryText);
        g.strokePath (p, juce::PathStrokeType (1.0f + std::min (1.0f, h > 0 ? w / h : 1.0f)));
    }
}

//==================================================================================================
KvSequencerPitchBendOverlay::KvSequencerPitchBendOverlay (KvRiffView* view, KvManager& m, std::uint8_t r)
    : riffView (view), manager (m), riff (r),
      sequencer (r < KvManager::numRiffs ? m.sequencers[r].get() : nullptr)
{
    // The pairs are created once and reused by each layout. A change to the list only shows, hides
    // and moves them, so an editor is not destroyed in the middle of its own callback or drag.
    for (int i = 0; i < poolSize; ++i)
    {
        auto range = std::make_unique<BendRangeEditor> (editorTint);
        auto shape = std::make_unique<BendShapeEditor> (editorTint);
        range->setVisible (false);
        shape->setVisible (false);
        // Passing true also delivers events from the close button inside. mouseMove and mouseDrag
        // drop those by casting eventComponent.
        shape->addMouseListener (this, true);
        addChildComponent (*range);
        addChildComponent (*shape);
        rangeEditors.push_back (std::move (range));
        shapeEditors.push_back (std::move (shape));
    }
    if (sequencer != nullptr)
        sequencer->listeners.add (this);
    manager.listeners.add (this);
}

KvSequencerPitchBendOverlay::~KvSequencerPitchBendOverlay()
{
    // Goes first because it still needs the manager, the sequencer and the editors: it closes an
    // open undo transaction and lays out once more.
    endEditDrag (false);
    manager.listeners.remove (this);
    if (sequencer != nullptr)
        sequencer->listeners.remove (this);
    for (auto& s : shapeEditors)
        s->removeMouseListener (this);
}

void KvSequencerPitchBendOverlay::bendsChanged() { layoutEditors(); }
void KvSequencerPitchBendOverlay::stepCountChanged (std::uint8_t, std::uint8_t) { layoutEditors(); }
void KvSequencerPitchBendOverlay::globalBendsChanged() { layoutEditors(); }
void KvSequencerPitchBendOverlay::resized() { layoutEditors(); }

void KvSequencerPitchBendOverlay::visibilityChanged()
{
    // A drag cut off by hiding would otherwise stay in edit mode with its undo transaction open.
    // Without a drag the call does nothing.
    if (! isShowing())
        endEditDrag (false);
}

void KvSequencerPitchBendOverlay::parentHierarchyChanged()
{
    if (! isShowing())
        endEditDrag (false);
}

std::optional<int> KvSequencerPitchBendOverlay::parseShapeDescription (const juce::var& description)
{
    if (! description.isString())
        return std::nullopt;
    const auto text = description.toString();
    const juce::String prefix ("bend shape ");
    if (! text.startsWith (prefix))
        return std::nullopt;
    const auto digits = text.substring (prefix.length());
    // getIntValue would read "3x" as 3, so the rest must be one or two digits and nothing else.
    // "07" passes as 7, while "007", "-1" and an empty rest are refused.
    if (digits.isEmpty() || digits.length() > 2 || ! digits.containsOnly ("0123456789"))
        return std::nullopt;
    const int shape = digits.getIntValue();
    if (shape >= kvNumPitchShapes)
        return std::nullopt;
    return shape;
}

juce::Rectangle<float> KvSequencerPitchBendOverlay::columnRect (int step) const
{
    if (riffView == nullptr)
        return {};
    const auto r = riffView->getColumnBounds (step);
    if (r.isEmpty())
        return {};
    // Moves the column left by 3 percent of the riff view's width, cut to whole pixels: 30 for a
    // width of 1020.
    return r.translated (-(float) (int) (0.03 * riffView->getWidth()), 0.0f);
}

int KvSequencerPitchBendOverlay::mouseStep (float x) const
{
    const int w = getWidth();
    // floor, unlike a plain cast, sends positions left of the overlay to a negative step: with 320
    // pixels and 16 steps, x = 50 gives 2 and x = -5 gives -1. The upper end is open too, as x =
    // 320 gives 16, so callers check the range.
    return w > 0 ? (int) std::floor (x * (float) stepCount / (float) w) : 0;
}

int KvSequencerPitchBendOverlay::groupSize() const
{
    return sequencer != nullptr ? groupFor ((int) sequencer->quantization) : 4;
}

int KvSequencerPitchBendOverlay::droppedRange() const
{
    if (sequencer == nullptr)
        return 1;
    const juce::ScopedLock sl (sequencer->dice.lock);
    const auto range = sequencer->dice.bendRange;
    // Takes the value after the start when the dice range spans at least 1, else the start, then
    // clamps to 1..12: 2 to 5 gives 3, 4 to 4 gives 4, 0 to 0 gives 1.
    return juce::jlimit (1, 12, range.getStart() + (range.getEnd() >= range.getStart() + 1 ? 1 : 0));
}

KvSequencerPitchBendOverlay::Proposal KvSequencerPitchBendOverlay::proposalAt (int step,
                                                                               const std::vector<KvBendSegment>& regions) const
{
    Proposal p { step, 1 };
    if (sequencer == nullptr || step < 0 || step > 255)
        return p;
    const auto found = sequencer->findNoteAtStep ((std::uint8_t) step);
    if (! found.found)
        return p;
    // Note times are in hundredths of a step. The start rounds down, the length rounds up and is
    // cut at the riff's end: with 16 steps, start 400 and length 250 give step 4 and 3 steps,
    // while start 1400 and length 500 are cut to 2.
    const int start = found.note.start / 100;
    const int length = std::max (1, std::min ((found.note.length + 99) / 100, stepCount - start));
    // If the note's span touches an existing region, the proposal falls back to the single step
    // asked for. itemDropped relies on this.
    for (const auto& r : regions)
        if (overlaps (start, length, r))
            return p;
    return { start, length };
}

void KvSequencerPitchBendOverlay::placePair (int index, const KvBendSegment& region, float alpha)
{
    auto& range = *rangeEditors[(size_t) index];
    auto& shape = *shapeEditors[(size_t) index];
    // A region reaching past the riff's end is drawn up to its last step.
    const int last = std::min (region.start + region.length - 1, stepCount - 1);
    juce::Rectangle<float> span;
    for (const auto& c : { columnRect (region.start), columnRect (last) })
        if (! c.isEmpty())
            span = span.isEmpty() ? c : span.getUnion (c);

    const float W = (float) getWidth(), H = (float) getHeight();
    const float r = std::min (0.4f * H, H);
    const juce::Rectangle<float> rangeBand (0.0f, 0.0f, W, r);
    const juce::Rectangle<float> shapeBand (0.0f, r - 2.0f, W, std::max (0.0f, H - (r - 2.0f)));
    // Rounds inwards, so an editor stays within its columns: 10.3 to 20.8 becomes 11 to 20. A
    // sliver may end up with no width, but not with a negative one.
    auto inner = [] (juce::Rectangle<float> f) {
        if (f.isEmpty())
            return juce::Rectangle<int>();
        const int x0 = (int) std::ceil (f.getX()), y0 = (int) std::ceil (f.getY());
        const int x1 = (int) std::floor (f.getRight()), y1 = (int) std::floor (f.getBottom());
        return juce::Rectangle<int> (x0, y0, std::max (0, x1 - x0), std::max (0, y1 - y0));
    };

    const int q = sequencer != nullptr ? (int) sequencer->quantization : 4;
    range.firstStep = shape.firstStep = region.start;
    range.stepCount = shape.stepCount = region.length;
    range.quantisation = shape.quantisation = q;
    // A notification would run onValueChange, which writes to the manager, from inside a layout
    // that only mirrors the list.
    range.getSlider().setValue (region.range, juce::dontSendNotification);
    shape.shape = region.shape;
    shape.regionIndex = (std::uint8_t) index;
    range.setBounds (inner (span.getIntersection (rangeBand)));
    shape.setBounds (inner (span.getIntersection (shapeBand)));
    range.setAlpha (alpha);
    shape.setAlpha (alpha);
    range.setVisible (true);
    shape.setVisible (true);
    range.repaint();
    shape.repaint();
}

void KvSequencerPitchBendOverlay::layoutEditors()
{
    if (riffView == nullptr || sequencer == nullptr || getWidth() <= 0 || getHeight() <= 0)
        return;

    stepCount = sequencer->stepCount;
    // All pairs are hidden first because the list may have shrunk since the last layout. Alpha is
    // reset because a drop preview leaves its pair at 0.33.
    for (int i = 0; i < poolSize; ++i)
    {
        rangeEditors[(size_t) i]->setVisible (false);
        shapeEditors[(size_t) i]->setVisible (false);
        rangeEditors[(size_t) i]->setAlpha (1.0f);
        shapeEditors[(size_t) i]->setAlpha (1.0f);
    }

    const auto regions = manager.getGlobalBends();
    const int hoverStep = mouseStep (dragX);
    bool hoverInRegion = false;

    for (size_t i = 0; i < regions.size() && i + 1 < (size_t) poolSize; ++i)
    {
        auto region = regions[i];
        if (region.start >= stepCount)
            continue;
        // The region being dragged shows at its preview place only.
        if (editMode != 0 && (int) i == editIndex)
            continue;
        const bool hovered = hoverStep >= region.start && hoverStep < region.start + region.length;
        hoverInRegion = hoverInRegion || hovered;
        if (dragAndDropActive && hovered)
        {
            region.shape = (std::uint8_t) draggedShape;
            region.range = (std::uint8_t) draggedRange;
        }
        placePair ((int) i, region, 1.0f);

        const auto index = (std::uint8_t) i;
        // The callback keeps only the index and reads the list again when it runs, so it works on
        // the region's current start, length and shape. The bounds check covers a list that has
        // become shorter.
        rangeEditors[i]->getSlider().onValueChange = [this, index] {
            const auto list = manager.getGlobalBends();
            if (index < list.size())
            {
                auto changed = list[index];
                changed.range = (std::uint8_t) juce::roundToInt (rangeEditors[index]->getSlider().getValue());
                manager.setGlobalBend (index, changed);
            }
        };
        shapeEditors[i]->getCloseButton().onClick = [this, index] { manager.removeGlobalBend (index); };
    }

    // The first pair after the regions' own: index 3 for 3 regions. From 128 regions on it is
    // index 128, which the loop above leaves free.
    const int spare = (int) std::min (regions.size(), (size_t) poolSize - 1);
    if (editMode != 0)
    {
        if (auto candidate = editCandidate (editDelta, regions))
            placePair (spare, *candidate, 1.0f);
        // This pair may have served a region that has since been removed. Its old callbacks would
        // act on that list index, so they are cleared.
        rangeEditors[(size_t) spare]->getSlider().onValueChange = nullptr;
        shapeEditors[(size_t) spare]->getCloseButton().onClick = nullptr;
    }
    else if (dragAndDropActive && (int) regions.size() < stepCount && ! hoverInRegion && hoverStep >= 0
             && hoverStep < stepCount)
    {
        const auto p = proposalAt (hoverStep, regions);
        KvBendSegment preview { (std::uint8_t) p.start, (std::uint8_t) p.length, (std::uint8_t) draggedShape,
                                (std::uint8_t) draggedRange };
        placePair (spare, preview, 0.33f);
        rangeEditors[(size_t) spare]->getSlider().onValueChange = nullptr;
        shapeEditors[(size_t) spare]->getCloseButton().onClick = nullptr;
    }
    repaint();
}

// paintFrom is static and draws from these values alone, so equal inputs mean an equal picture. A
// new input to the drawing must be added to this comparison too.
bool KvSequencerPitchBendOverlay::PaintInputs::operator== (const PaintInputs& o) const
{
    return width == o.width && height == o.height && group == o.group && columns == o.columns;
}

KvSequencerPitchBendOverlay::PaintInputs KvSequencerPitchBendOverlay::readPaintInputs() const
{
    PaintInputs in;
    in.width = getWidth();
    in.height = getHeight();
    in.group = groupSize();
    in.columns.reserve ((size_t) std::max (0, stepCount));
    for (int s = 0; s < stepCount; ++s)
        in.columns.push_back (columnRect (s));
    return in;
}

void KvSequencerPitchBendOverlay::paint (juce::Graphics& g)
{
    const juce::Graphics::ScopedSaveState state (g);
    // The part the lane draws itself is cut from the clip. When nothing is left, the columns are
    // not even read.
    if (! paintedByOwner.isEmpty())
        g.excludeClipRegion (paintedByOwner);
    if (! g.isClipEmpty())
        paintFrom (g, readPaintInputs());
}

void KvSequencerPitchBendOverlay::paintFrom (juce::Graphics& g, const PaintInputs& in)
{
    const float W = (float) in.width, H = (float) in.height;
    const float top = std::min (1.0f, H);
    g.setColour (juce::Colour (0xff2e3142));
    g.fillRect (0.0f, 0.0f, W, top);
    const int group = in.group;
    const float shift = W * 0.0842f / 100.0f;
    for (int s = 0; s < (int) in.columns.size(); ++s)
    {
        const auto c = in.columns[(size_t) s];
        if (c.isEmpty())
            continue;
        g.setColour (juce::Colour ((s / group) % 2 == 1 ? 0xff343648 : 0xff2e3142));
        g.fillRect (c.getX() + shift, top, c.getWidth(), H - top);
        if (s >= 1)
        {
            g.setColour (juce::Colour (0xff242734));
            g.fillRect (c.getX() + shift - 0.5f, top, 1.0f, H - top);
        }
    }
}

//==================================================================================================
// Shape drops

bool KvSequencerPitchBendOverlay::isInterestedInDragSource (const SourceDetails& d)
{
    return parseShapeDescription (d.description).has_value();
}

void KvSequencerPitchBendOverlay::itemDragEnter (const SourceDetails& d)
{
    const auto shape = parseShapeDescription (d.description);
    if (! shape)
        return;
    draggedShape = *shape;
    draggedRange = droppedRange();
    dragAndDropActive = true;
    dragX = (float) d.localPosition.x;
    layoutEditors();
}

void KvSequencerPitchBendOverlay::itemDragMove (const SourceDetails& d)
{
    dragX = (float) d.localPosition.x;
    layoutEditors();
}

void KvSequencerPitchBendOverlay::itemDragExit (const SourceDetails&)
{
    dragAndDropActive = false;
    layoutEditors();
}

void KvSequencerPitchBendOverlay::itemDropped (const SourceDetails& d)
{
    dragAndDropActive = false;
    const auto shape = parseShapeDescription (d.description);
    if (! shape || ! getLocalBounds().contains (d.localPosition) || sequencer == nullptr)
    {
        layoutEditors();
        return;
    }
    stepCount = sequencer->stepCount;
    const int step = mouseStep ((float) d.localPosition.x);
    const auto regions = manager.getGlobalBends();
    const auto p = proposalAt (step, regions);
    const KvBendSegment made { (std::uint8_t) p.start, (std::uint8_t) p.length, (std::uint8_t) *shape,
                               (std::uint8_t) droppedRange() };

    manager.undoHistory.beginTransaction();
    bool replaced = false;
    for (size_t i = 0; i < regions.size(); ++i)
    {
        // proposalAt returns either a span free of regions or the single step under the pointer,
        // so a hit here means that the pointer is on this region. It keeps its start and length.
        if (overlaps (p.start, p.length, regions[i]))
        {
            auto changed = regions[i];
            changed.shape = made.shape;
            changed.range = made.range;
            manager.setGlobalBend ((std::uint8_t) i, changed);
            replaced = true;
            break;
        }
    }
    if (! replaced)
        manager.addGlobalBend (made);
    manager.undoHistory.endTransaction();
    layoutEditors();
}

//==================================================================================================
// Moving and resizing

std::optional<KvBendSegment> KvSequencerPitchBendOverlay::editCandidate (int delta,
                                                                         const std::vector<KvBendSegment>& regions) const
{
    auto c = editOriginal;
    // As an unsigned byte the offset wraps modulo 256, and the sums below still come out right for
    // negative moves: at start 10 and length 4, delta -2 becomes 254 and gives start 8 and length
    // 6.
    const auto d = (std::uint8_t) (std::int8_t) delta;
    if (editMode == 1)
    {
        c.start = (std::uint8_t) (c.start + d);
        c.length = (std::uint8_t) (c.length - d);
        // Tested on plain ints, since wrapped bytes no longer show a negative result. At start 10
        // and length 4, delta may run from -10 to 3, as 4 would leave no step.
        if (delta >= editOriginal.length || delta < -(int) editOriginal.start)
            return std::nullopt;
    }
    else if (editMode == 2)
    {
        if (editOriginal.length + delta <= 0)
            return std::nullopt;
        c.length = (std::uint8_t) (c.length + d);
    }
    else
    {
        if ((int) editOriginal.start + delta < 0)
            return std::nullopt;
        c.start = (std::uint8_t) (c.start + d);
    }
    // A region that already reaches past the riff's end is refused even at delta 0: start 14 and
    // length 4 make 18 against 16 steps.
    if (c.length == 0 || c.start + c.length > stepCount)
        return std::nullopt;
    // The region's own entry is skipped, or a small move would collide with its old place. This
    // needs editIndex to be set still.
    for (size_t i = 0; i < regions.size(); ++i)
        if ((int) i != editIndex && overlaps (c.start, c.length, regions[i]))
            return std::nullopt;
    return c;
}

void KvSequencerPitchBendOverlay::mouseMove (const juce::MouseEvent& e)
{
    auto* editor = dynamic_cast<BendShapeEditor*> (e.eventComponent);
    if (editor == nullptr)
        return;
    const float w = (float) editor->getWidth(), x = (float) e.getPosition().x;
    // Each edge zone is a quarter of the width, capped at 0.15 of the height: 40 by 100 gives 10,
    // 80 by 100 gives 15. mouseDrag repeats the formula, and the two must agree or the cursor
    // would announce a different edit.
    const float grab = std::min (0.25f * w, 0.15f * (float) editor->getHeight());
    editor->setMouseCursor (x <= grab           ? juce::MouseCursor::LeftEdgeResizeCursor
                                : x >= w - grab ? juce::MouseCursor::RightEdgeResizeCursor
                                                : juce::MouseCursor::NormalCursor);
}

void KvSequencerPitchBendOverlay::mouseDrag (const juce::MouseEvent& e)
{
    auto* editor = dynamic_cast<BendShapeEditor*> (e.eventComponent);
    if (editor == nullptr || stepCount <= 0 || getWidth() <= 0)
        return;

    // The edit is set up on the first movement, not on the press, so a plain click opens no undo
    // transaction.
    if (editMode == 0)
    {
        const auto regions = manager.getGlobalBends();
        // Also turns away a preview pair whose index lies just past the end of the list.
        if (editor->regionIndex >= regions.size())
            return;
        // The zone is chosen from where the button went down, because the pointer may have left
        // the edge by now.
        const float w = (float) editor->getWidth(), x = (float) e.getMouseDownPosition().x;
        const float grab = std::min (0.25f * w, 0.15f * (float) editor->getHeight());
        editMode = x <= grab ? 1 : x >= w - grab ? 2
                                                 : 3;
        editIndex = editor->regionIndex;
        editOriginal = regions[(size_t) editIndex];
        editDelta = 0;
        manager.undoHistory.beginTransaction();
        editTransactionOpen = true;
    }

    const float columnWidth = (float) getWidth() / (float) stepCount;
    // Rounds to whole columns: at 50 pixels per column, 80 pixels make 1.6 and so 2 steps. The
    // limits keep the result within editDelta's signed byte.
    const int delta = juce::jlimit (-128, 127, (int) std::round (std::round ((float) e.getDistanceFromDragStartX()) / columnWidth));
    // An offset that does not fit is ignored, so the preview waits at the last valid one. Offsets
    // count from the original region and are tested one by one, so a move can pass over a
    // neighbour to free steps beyond it.
    if (editCandidate (delta, manager.getGlobalBends()))
        editDelta = (std::int8_t) delta;
    layoutEditors();
}

void KvSequencerPitchBendOverlay::mouseUp (const juce::MouseEvent&) { endEditDrag (true); }

void KvSequencerPitchBendOverlay::endEditDrag (bool commit)
{
    if (editMode == 0)
        return;
    // Worked out before the reset below, because editCandidate reads editMode and editIndex.
    const auto regions = manager.getGlobalBends();
    const auto candidate = editCandidate (editDelta, regions);
    const int index = editIndex;
    // Cleared before the list changes, so a layout set off by that change shows the regions at
    // their real places instead of a preview.
    editMode = 0;
    editIndex = -1;
    // The equality test drops the edit if the list now holds something else at this index, which
    // the commit would overwrite. A net move of 0 writes nothing.
    if (commit && candidate && editDelta != 0 && index >= 0 && (size_t) index < regions.size()
        && regions[(size_t) index] == editOriginal)
        manager.setGlobalBend ((std::uint8_t) index, *candidate);
    editDelta = 0;
    // Runs for cancelled drags too, and after setGlobalBend, so that the change falls inside the
    // transaction.
    if (editTransactionOpen)
    {
        editTransactionOpen = false;
        manager.undoHistory.endTransaction();
    }
    layoutEditors();
}
