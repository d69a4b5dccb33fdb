/*
 * Builds and runs one lane of the riff library panel: a strip of buttons above a preset label,
 * which is both a drag source and a drop target. Button clicks change the riff or its label, and
 * most of them run inside an undo transaction. Changes come back through listener callbacks that
 * update the toggles or repaint, so a lane also follows changes made elsewhere. Drags are told
 * apart by their description: an array stands for a whole preset, while text with a short prefix
 * stands for a lane or a single riff of a preset. The lane keeps little state of its own and reads
 * riffs and labels from the manager when needed.
 */
#include "ui/library/KvRiffLane.h"

#include "resources/KvFonts.h"
#include "resources/KvImageRegistry.h"
#include "library/KvLegacyPresets.h"
#include "library/KvRecordIds.h"
#include "files/KvUserFileReader.h"
#include "model/manager/KvManager.h"
#include "serialization/KslReader.h"
#include "ui/common/KvPalette.h"
#include "ui/common/KvUiHelpers.h"
#include "ui/library/KvLibraryButtons.h"

namespace
{
// Colours are 0xAARRGGBB. The ff alpha matters for the background, because the lane declares
// itself opaque and its fill must cover what lies behind.
constexpr juce::uint32 laneBackground = 0xff1c1d25;
constexpr juce::uint32 separatorBand = 0xff252835;
constexpr juce::uint32 pillFill = 0xff36394c;
constexpr juce::uint32 labelText = 0xffeeeeee;
constexpr juce::uint32 emptyText = 0xff9398b7;

// Looked up with riffIndex % 6 in paint, so the table must keep six entries.
const char* const laneIconKeys[6] = { "sequencer1", "sequencer2", "sequencer3", "sequencer4", "sequencer5", "sequencer6" };

std::unique_ptr<juce::Button> makeTextButton (const char* text, int curvedSide)
{
    auto b = std::make_unique<RiffLaneButton>();
    b->text = text;
    b->textColour = secondaryText;
    b->textColourOn = primaryText;
    b->imageInset = 20;
    b->curvedSide = curvedSide;
    b->setClickingTogglesState (true);
    return b;
}

// Pass toggles as true when the button shows a lasting state, as the lock does, and false for
// one-shot actions such as remix and clear, which must not stay lit after a click.
std::unique_ptr<juce::Button> makeImageButton (const char* off, const char* on, int inset, int curvedSide, bool toggles)
{
    auto b = std::make_unique<RiffLaneButton>();
    b->image = getDrawable (off);
    b->imageOn = getDrawable (on);
    b->imageInset = inset;
    b->curvedSide = curvedSide;
    b->setClickingTogglesState (toggles);
    return b;
}
} // namespace

//==================================================================================================
void KvLibraryPanel::RiffLaneDeleter::operator() (RiffLane* lane) const noexcept
{
    delete lane;
}

// The panel becomes the lane's parent component, but ownership goes to the caller through the
// returned pointer. The index is narrowed to eight bits and later used unchecked, so it must name
// an existing riff.
KvLibraryPanel::RiffLanePtr KvLibraryPanel::createRiffLane (int riff, KvLibraryPanel& panel)
{
    RiffLanePtr lane (new RiffLane ((std::uint8_t) riff, &panel));
    panel.addAndMakeVisible (*lane);
    return lane;
}

// An index out of range or a slot without a lane is ignored, so callers need not check whether the
// lanes have been built.
void KvLibraryPanel::flashRemixIndicator (int riff)
{
    if (riff >= 0 && riff < (int) riffLanes.size() && riffLanes[(size_t) riff] != nullptr)
        riffLanes[(size_t) riff]->flashRemixIndicator();
}

//==================================================================================================
using RiffLane = KvLibraryPanel::RiffLane;

// The panel must not be null, since its manager is read here. The manager must also outlive the
// lane, because the destructor goes through it to unregister.
RiffLane::RiffLane (std::uint8_t index, KvLibraryPanel* panel) : riffIndex (index), owner (panel), manager (&panel->manager)
{
    setOpaque (true);
    setComponentID ("sLComponent");

    auto& r = riff();
    bool solo, mute;
    {
        // Both flags are copied under the riff's lock so that they belong to the same moment. The
        // lock is released before any button is built.
        const juce::ScopedLock sl (r.lock);
        solo = r.solo;
        mute = r.mute;
    }

    soloButton = makeTextButton ("S", 0);
    soloButton->setToggleState (solo, juce::dontSendNotification);
    // JUCE flips a toggling button before it calls onClick, so getToggleState already gives the
    // state the user asked for.
    soloButton->onClick = [this] { withUndoStep ([this] { riff().setSolo (soloButton->getToggleState()); }); };

    muteButton = makeTextButton ("M", 1);
    muteButton->setToggleState (mute, juce::dontSendNotification);
    muteButton->onClick = [this] { withUndoStep ([this] { riff().setMute (muteButton->getToggleState()); }); };

    // The remix goes through the riff, which holds the callback lock and its own lock while the
    // generator runs; a locked riff is left alone and opens no undo step.
    remixButton = makeImageButton ("modeRemixOff", "modeRemixOn", 30, 2, false);
    remixButton->onClick = [this] {
        if (! riff().locked.load())
            withUndoStep ([this] { riff().randomize (5, KvDiceMode::Remix); });
    };

    lockButton = makeImageButton ("sequencerLockInactive", "sequencerLockActive", 30, 3, true);
    lockButton->setToggleState (r.locked.load(), juce::dontSendNotification);
    // Unlike solo and mute, a lock click opens no undo transaction.
    lockButton->onClick = [this] { riff().setLocked (lockButton->getToggleState()); };

    clearButton = makeImageButton ("sequencerClearInactive", "sequencerClearActive", 35, 4, false);
    clearButton->onClick = [this] {
        withUndoStep ([this] { riff().clear(); });
        // A locked riff kept its notes: it keeps its label too.
        if (! riff().locked.load())
            presets().setRiffPreset (riffIndex, {});
    };

    for (auto* b : { soloButton.get(), muteButton.get(), remixButton.get(), lockButton.get(), clearButton.get() })
        addAndMakeVisible (*b);

    remixIndicator = makeImageButton ("modeRemixOn", "modeRemixOn", 25, 2, false);
    // Added hidden and after the buttons, so it lies in front of the remix button once
    // flashRemixIndicator shows it.
    addChildComponent (*remixIndicator);

    // Registered last, when the buttons that the callbacks use exist.
    r.listeners.add (this);
    presets().addListener (this);
}

// Both lists hold a plain pointer to this lane, so it must leave them before it goes, or a later
// notification would reach a destroyed object.
RiffLane::~RiffLane()
{
    presets().removeListener (this);
    riff().listeners.remove (this);
}

KvSequencer& RiffLane::riff() const
{
    return *manager->sequencers[riffIndex];
}

KvPresetManager& RiffLane::presets() const
{
    return *manager->presetManager;
}

// The change runs at once, between begin and end, so lambdas passed in may safely capture this and
// whatever they record falls into one transaction.
void RiffLane::withUndoStep (const std::function<void()>& change)
{
    manager->undoHistory.beginTransaction();
    change();
    manager->undoHistory.endTransaction();
}

void RiffLane::flashRemixIndicator()
{
    // Alpha goes back to full first, so a flash starts at full strength whatever value an earlier
    // one left.
    remixIndicator->setAlpha (1.0f);
    remixIndicator->setVisible (true);
    fadeOut (remixIndicator.get(), 100, true);
}

//==================================================================================================
void RiffLane::resized()
{
    // For a lane of 1000 by 100, q is 5, s is 3, left is 170 and innerH is 87. The button row then
    // starts at x 175, y 5 and measures 820 by 42, ending at y 47, just above the label pill that
    // paint draws from y 51.
    const int w = getWidth(), h = getHeight();
    const int q = (int) (h * 5 / 100.0), s = (int) (h * 3 / 100.0);
    const int left = juce::jmin (w, (int) (w * 17 / 100.0));
    const int innerH = juce::jmax (0, h - 2 * q - juce::jmin (h, s));

    juce::FlexBox bar;
    const float spacer = juce::jmax (1.0f, (float) w * 0.6f / 100.0f);
    for (auto* b : { soloButton.get(), muteButton.get(), remixButton.get(), lockButton.get(), clearButton.get() })
    {
        if (b != soloButton.get())
            bar.items.add (juce::FlexItem().withWidth (spacer).withFlex (0.0f, 1.0f));
        // A zero basis with equal growth gives the five buttons equal widths, while the spacers
        // between them do not grow. At a width of 1000 the four spacers take 6 pixels apiece.
        bar.items.add (juce::FlexItem (*b).withFlex (1.0f, 1.0f, 0.0f));
    }
    bar.performLayout (juce::Rectangle<int> (left + q, q, juce::jmax (0, w - 2 * q - left),
                                             juce::jmax (0, juce::jmin (innerH, (int) (innerH * 50 / 100.0) - 1))));
    remixIndicator->setBounds (remixButton->getBounds());
}

void RiffLane::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto colour = riffColours[riffIndex % 6];
    g.fillAll (dropHighlight ? riffDarkColours[riffIndex % 6] : juce::Colour (laneBackground));

    const int s = juce::jmin (h, (int) (h * 3 / 100.0));
    g.setColour (juce::Colour (separatorBand));
    g.fillRect (0, h - s, w, s);
    const int h1 = h - s;

    const int a = juce::jmin (w, (int) (w / 100.0));
    g.setColour (colour);
    g.fillRect (0, 0, a, h1);

    // The colour strip, icon and number take 1, 11 and 5 percent of the width. Together they make
    // the 17 percent that resized leaves free on the left, so change these shares in both places.
    const int b = juce::jmin (w - a, (int) (w * 11 / 100.0));
    const int p = (int) (h * 14 / 100.0);
    if (auto* icon = getDrawable (laneIconKeys[riffIndex % 6]))
        icon->drawWithin (g, juce::Rectangle<int> (a + p, p, juce::jmax (0, b - 2 * p), juce::jmax (0, h1 - 2 * p)).toFloat(),
                          juce::RectanglePlacement::centred, 1.0f);

    g.setFont (getMainFont ((float) h * 20.0f / 100.0f, 0.1f));
    g.drawFittedText (juce::String (riffIndex + 1), a + b, 0, juce::jmax (0, juce::jmin (w - a - b, (int) (w * 5 / 100.0))), h1,
                      juce::Justification::centredLeft, 1, 1.0f);

    // These margins repeat those in resized so that the pill lines up with the buttons. At 1000 by
    // 100 it starts at x 175, y 51 and measures 820 by 44.
    const int q = (int) (h * 5 / 100.0), left = (int) (w * 17 / 100.0);
    const int innerH = juce::jmax (0, h - 2 * q);
    const int pillY = q + innerH / 2 + 1;
    const juce::Rectangle<int> pill (left + q, pillY, juce::jmax (0, juce::jmax (0, w - left) - 2 * q), juce::jmax (0, innerH + q - pillY));
    g.setColour (juce::Colour (pillFill));
    g.fillRoundedRectangle (pill.toFloat(), (float) pill.getHeight() * 10.0f / 100.0f);

    // The text depends on the stored label alone, not on whether the riff holds notes.
    const auto& label = presets().riffPresetTexts[riffIndex];
    g.setColour (juce::Colour (label.isNotEmpty() ? labelText : emptyText));
    g.setFont (getMainFont ((float) pill.getHeight() * 40.0f / 100.0f, 0.1f));
    g.drawFittedText (label.isNotEmpty() ? label : juce::String ("Empty"), pill, juce::Justification::centred, 1, 1.0f);
}

//==================================================================================================
void RiffLane::mouseDrag (const juce::MouseEvent& e)
{
    // Drag events keep arriving while the mouse moves. The flag lets the first one start the drag
    // and drops the rest until mouseUp resets it.
    if (dragStarted)
        return;
    dragStarted = true;

    const int w = getWidth(), h = getHeight();
    juce::Image image (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h), true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xffeeeeee).withAlpha (0.2f));
        g.setColour (primaryText.withAlpha (0.5f));
        g.setFont (getBoldFont ((float) h * 27.0f / 100.0f, 0.1f));
        const double textW = juce::jmax (0.0, juce::jmax (0.0, w - 1.2 * h) - 2.0 * h);
        g.drawFittedText ("Riff " + juce::String (riffIndex + 1), juce::roundToInt (h * 1.2), 0, juce::roundToInt (textW), h,
                          juce::Justification::centredLeft, 1);
    }

    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
    {
        // The negated mouse position places the image's corner relative to the pointer, so the
        // picture stays where the lane was gripped: a grip at (200, 30) gives (-200, -30).
        const auto offset = -e.getPosition();
        container->startDragging ("rd" + juce::String (riffIndex), this, juce::ScaledImage (image, 1.0), false, &offset);
    }
}

void RiffLane::mouseUp (const juce::MouseEvent&)
{
    dragStarted = false;
    repaint();
}

//==================================================================================================
std::optional<int> RiffLane::laneDragSource (const juce::String& text)
{
    const auto digits = text.substring (2);
    if (! text.startsWith ("rd") || digits.isEmpty() || ! digits.containsOnly ("0123456789") || digits.length() > 2)
        return std::nullopt;
    const int index = digits.getIntValue();
    return index < KvManager::numRiffs ? std::optional<int> (index) : std::nullopt;
}

// Splits text such as "pR2 Ubass" into number 2 and key "Ubass". The length test comes first so
// that the characters at 2 and 3 exist. Number 0 is accepted too, and loadPresetRiff treats it as
// a request to clear.
std::optional<RiffLane::PresetRiff> RiffLane::presetRiffDrag (const juce::String& text)
{
    if (! text.startsWith ("pR") || text.length() < 5 || text[2] < '0' || text[2] > '6' || text[3] != ' ')
        return std::nullopt;
    PresetRiff r;
    r.number = (int) (text[2] - '0');
    r.key = text.substring (4);
    if (! (r.key.startsWith ("F") || r.key.startsWith ("U")) || r.key.length() < 2)
        return std::nullopt;
    return r;
}

// Looks at the first array item alone and strips its leading "p", so "pFname" yields the key
// "Fname". The F or U stays, as it tells factory presets from user ones.
std::optional<juce::String> RiffLane::presetDrag (const juce::var& description)
{
    const auto* items = description.getArray();
    if (items == nullptr || items->isEmpty())
        return std::nullopt;
    const auto first = items->getReference (0).toString();
    if (! (first.startsWith ("pF") || first.startsWith ("pU")))
        return std::nullopt;
    return first.substring (1);
}

bool RiffLane::isInterestedInDragSource (const SourceDetails& details)
{
    const auto& d = details.description;
    if (d.isArray())
        return presetDrag (d).has_value();
    const auto text = d.toString();
    return presetRiffDrag (text).has_value() || laneDragSource (text).has_value();
}

void RiffLane::setDropHighlight (const SourceDetails& details, bool on)
{
    if (! details.description.isArray())
    {
        dropHighlight = on;
        repaint();
        return;
    }
    if (! presetDrag (details.description).has_value() || owner == nullptr)
        return;
    // A whole preset replaces all six riffs: every lane lights up.
    for (auto& lane : owner->riffLanes)
        if (lane != nullptr)
        {
            lane->dropHighlight = on;
            lane->repaint();
        }
}

void RiffLane::itemDragEnter (const SourceDetails& details)
{
    setDropHighlight (details, true);
}

void RiffLane::itemDragExit (const SourceDetails& details)
{
    setDropHighlight (details, false);
}

void RiffLane::itemDropped (const SourceDetails& details)
{
    const auto& d = details.description;
    const auto text = d.toString();

    // No undo step for any drop.
    if (const auto key = presetDrag (d))
    {
        presets().loadPreset (*key, false);
    }
    else if (d.isArray())
    {
    }
    else if (const auto source = laneDragSource (text))
    {
        if (*source != riffIndex)
        {
            // Both riffs' locks are taken in turn: the callback lock, taken first, keeps the audio
            // thread and every other two-riff operation out until the copy is whole.
            {
                const juce::ScopedLock callbackLock (manager->getCallbackLock());
                riff().copyNotesFrom (manager->sequencers[(size_t) *source].get());
            }
            // The label follows once the callback lock is released, so the audio thread is not
            // held up by label work.
            presets().setRiffPreset (riffIndex, presets().riffPresetTexts[(size_t) *source]);
        }
    }
    else if (const auto presetRiff = presetRiffDrag (text))
    {
        loadPresetRiff (*presetRiff);
    }

    // JUCE sends no exit call after a drop, so the highlight is cleared here. Early returns inside
    // loadPresetRiff still lead back to this line.
    setDropHighlight (details, false);
}

void RiffLane::clearRiffAndLabel()
{
    riff().clear();
    if (! riff().locked.load())
        presets().setRiffPreset (riffIndex, {});
}

void RiffLane::loadPresetRiff (const PresetRiff& source)
{
    auto& library = presets();
    const auto file = library.getPresetFilePath (source.key);
    const auto& folder = source.key.startsWith ("F") ? library.factoryFolder : library.userFolder;
    // A key whose path leads out of its preset folder is ignored before the file is touched.
    if (! file.isAChildOf (folder))
        return;

    try
    {
        upgradeLegacyPresetFile (file);
        const auto contents = readUserFile (file, KvPresetManager::maxPresetFileBytes);
        if (! contents.ok())
            return;
        // The stream reads the bytes in place without copying them, so contents must outlive both
        // the stream and the reader.
        juce::MemoryInputStream in (contents.data, false);
        const ksl::Reader root (in);

        library.readPresetInfo (source.key);
        // Flags of another preset (its info could not be read) say nothing about this one.
        const bool flagsRead = library.infoPresetKey == source.key;
        // Number 3 becomes index 2. Number 0 becomes -1 and clears the lane, and the test for it
        // must come first, as -1 would be no valid index into the flags.
        const int index = source.number - 1;
        if (index < 0 || (flagsRead && library.presetInfo.riffIsEmpty[(size_t) index] != 0))
        {
            clearRiffAndLabel();
            return;
        }
        // Every preset stores all six records: one that is missing or cut short is damage, not an
        // empty riff, and the lane's riff stays as it was.
        if (! root.hasElement (kvrec::id::sequencer[index]))
            return;

        // The record is read whole before anything of it is applied: a damaged one changes nothing.
        riff().deserialize_V2 (root.openElement (kvrec::id::sequencer[index]));
        // Set after the record has been applied, so an exception while reading leaves the old
        // label. "Ubass" with number 2 gives "Riff 2: bass".
        library.setRiffPreset (riffIndex, "Riff " + juce::String (source.number) + ": " + source.key.substring (1));
    }
    catch (const std::exception&)
    {
    }
}

//==================================================================================================
void RiffLane::soloChanged (std::uint8_t r, bool on)
{
    if (r == riffIndex)
        soloButton->setToggleState (on, juce::dontSendNotification);
}

void RiffLane::muteChanged (std::uint8_t r, bool on)
{
    if (r == riffIndex)
        muteButton->setToggleState (on, juce::dontSendNotification);
}

void RiffLane::lockedChanged (std::uint8_t r, bool on)
{
    if (r == riffIndex)
        lockButton->setToggleState (on, juce::dontSendNotification);
}

// The index is ignored and the lane repaints for any riff's label, because paint fetches the
// current text itself.
void RiffLane::riffPresetChanged (std::uint8_t, const juce::String&)
{
    repaint();
}
