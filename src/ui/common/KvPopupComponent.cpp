/*
 * Shows queued messages as boxes stacked on a dimmed layer and passes the user's choice to each
 * message's callback. The layer empties the controller's queue when it is built and whenever a
 * message is added; the newest box lies on top and gets the keyboard focus. Buttons, keys and
 * clicks beside the box all end in a button click, which runs answer and then closePopup. A closed
 * box is parked in closed and deleted later from the message loop, because its own button is still
 * handling the click.
 */
#include "ui/common/KvPopupComponent.h"

#include "resources/KvFonts.h"
#include "ui/common/KvPalette.h"
#include "ui/common/KvUiHelpers.h"

#include <limits>

namespace
{
const juce::Colour popupBackground (0xff36394c);
const juce::Colour pressedFace (0xff2f3241);
const juce::Colour dimming (0x4c000000);

using T = KvPopupType;

// A box whose callback still owes an answer: the callback runs, then the box is closed. Both are
// done through a safe pointer, since the callback may queue further messages (new boxes) or even
// close the editor.
void answer (KvPopupComponent::Popup& popup, const std::function<void (int)>& callback, int value)
{
    juce::Component::SafePointer<KvPopupComponent::Popup> safe (&popup);
    // The owner is read before the callback runs, because the box may be gone afterwards. If the
    // layer was destroyed, its boxes went with it, so the safe pointer is null and the owner is
    // not touched.
    auto* owner = popup.owner;
    if (callback)
        callback (value);
    if (safe != nullptr && owner != nullptr)
        owner->closePopup (safe.getComponent());
}
} // namespace

//==================================================================================================
juce::String KvPopupComponent::Popup::titleFor (KvPopupType type)
{
    const auto v = (int) type;
    if (type == T::midiImportChoice)
        return "MIDI Import";
    return v < 15 ? "Error" : "Warning";
}

// The given text is inserted where a message needs a name or a list; types with a fixed sentence
// ignore it.
juce::String KvPopupComponent::Popup::textFor (KvPopupType type, const juce::String& x)
{
    switch (type)
    {
        case T::presetSystemCreationFailed: return "Failed to create preset system on your drive.\r\n\r\nPlease contact support if the problem persists.";
        case T::imageLoadFailed: return "Failed to load image file.";
        case T::packImportFailed: return "Failed to import pack.\r\n\r\nThe file may be damaged.";
        case T::packExportFailed: return "Failed to export pack.";
        case T::packAlreadyExists: return "Pack with the following name already exists:\r\n\r\n" + x;
        case T::presetLoadFailed: return "Failed to load preset with name:\r\n\r\n" + x;
        case T::presetSaveFailed: return "Failed to save preset with name:\r\n\r\n" + x;
        case T::presetAlreadyExists: return "Preset with the following name already exists:\r\n\r\n" + x;
        case T::savedByNewerVersion: return "The preset or plugin state was saved with newer version of Lurvex";
        case T::pluginLoadFailed: return "The following plug-ins could not be loaded:\r\n\r\n" + x;
        case T::midiImportFailed: return "Failed to import MIDI file:\r\n\r\n" + x;
        case T::midiImportChoice: return "How would you like to import the MIDI file?";
        case T::midiFileTruncated: return "MIDI file was truncated to 32 steps.\r\n\r\n" + x;
        case T::confirmPresetOverwrite: return "Preset with the following name already exists: " + x + " \r\n\r\n Are you sure you want to overwrite it?";
        case T::confirmPackDelete: return "Are you sure you want to delete " + x + " pack.\r\n\r\nRemove presets along with the pack?";
        case T::confirmPresetDelete: return "Are you sure you want to delete this preset:\r\n\r\n" + x;
        // Types without a fixed text show the text they were given.
        case T::packImageFailed:
        case T::samplesMissing:
        case T::sampleImportFailed:
        case T::blank:
        case T::confirmFolderRemove:
        default: return x;
    }
}

// The box is the look and feel of its text buttons, so drawButtonBackground paints them. Only the
// lowest int closes without calling the callback; the -1 of "Cancel" does reach it.
std::unique_ptr<juce::TextButton> KvPopupComponent::Popup::makeButton (const juce::String& text, int answerValue,
                                                                       const std::function<void (int)>& callback)
{
    auto b = std::make_unique<juce::TextButton> (text);
    b->setLookAndFeel (this);
    b->setWantsKeyboardFocus (false);
    // Each button keeps its own copy of the callback; a negative value closes without answering.
    b->onClick = [this, callback, answerValue] {
        if (answerValue == std::numeric_limits<int>::min())
            answer (*this, {}, 0);
        else
            answer (*this, callback, answerValue);
    };
    addAndMakeVisible (*b);
    return b;
}

// The type decides which buttons exist, and the rest stay null. Layout, painting and key handling
// look at those pointers instead of the type, so a new set of buttons must be added there as well.
KvPopupComponent::Popup::Popup (KvPopupComponent* ownerToUse, KvPopupType typeToUse, juce::String message,
                                std::function<void (int)> callback)
    : type (typeToUse), owner (ownerToUse)
{
    constexpr int noAnswer = std::numeric_limits<int>::min();

    label = std::make_unique<juce::Label>();
    label->setJustificationType (juce::Justification::centred);
    label->setText (textFor (type, message), juce::dontSendNotification);
    label->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*label);

    switch (type)
    {
        case T::pluginLoadFailed:
            rescanButton = makeButton ("Rescan", 1, callback);
            closeButton = makeButton ("Close", 0, callback);
            break;
        case T::midiImportChoice:
            importToSequencerButton = makeButton ("Import To Sequencer", 0, callback);
            createWholeRiffButton = makeButton ("Create Whole Riff", 1, callback);
            importAsIsButton = makeButton ("Import As Is", 2, callback);
            closeImageButton = std::make_unique<KvDrawableButton> ("closeImportPopup", juce::DrawableButton::ImageFitted);
            closeImageButton->setImagesFromRegistry ("close", "closedown");
            closeImageButton->imageInsetPercent = 30;
            closeImageButton->setWantsKeyboardFocus (false);
            // The cross closes the box without calling the callback, unlike the three import
            // buttons, which answer 0, 1 and 2.
            closeImageButton->onClick = [this] { answer (*this, {}, 0); };
            addAndMakeVisible (*closeImageButton);
            break;
        case T::confirmPresetOverwrite:
        case T::confirmPresetDelete:
            yesButton = makeButton ("Yes", 1, callback);
            noButton = makeButton ("No", 0, callback);
            break;
        case T::confirmPackDelete:
            cancelButton = makeButton ("Cancel", -1, callback);
            yesButton = makeButton ("Yes", 1, callback);
            noButton = makeButton ("No", 0, callback);
            break;
        default:
            // A plain message has nothing to decide, so its callback is not called on "Ok".
            okButton = makeButton ("Ok", noAnswer, callback);
            break;
    }

    setWantsKeyboardFocus (true);
}

KvPopupComponent::Popup::~Popup()
{
    // The text buttons still point to this box as their look and feel and are detached before it
    // goes. The image button was not given it and is not listed.
    for (auto* b : { okButton.get(), yesButton.get(), noButton.get(), cancelButton.get(), rescanButton.get(), closeButton.get(),
                     importToSequencerButton.get(), createWholeRiffButton.get(), importAsIsButton.get() })
        if (b != nullptr)
            b->setLookAndFeel (nullptr);
}

// The order matters only for the pack-delete question, which has both "Cancel" and "No": Escape
// must answer -1 there, not 0. In the import box Escape presses "Import To Sequencer".
juce::Button* KvPopupComponent::Popup::getEscapeButton() const
{
    for (auto* b : { okButton.get(), cancelButton.get(), closeButton.get(), importToSequencerButton.get(), noButton.get() })
        if (b != nullptr)
            return b;
    return nullptr;
}

// Returns null for a box with only "Ok", so Return is left unhandled there.
juce::Button* KvPopupComponent::Popup::getReturnButton() const
{
    for (auto* b : { yesButton.get(), rescanButton.get(), createWholeRiffButton.get() })
        if (b != nullptr)
            return b;
    return nullptr;
}

juce::Button* KvPopupComponent::Popup::getOutsideClickButton() const
{
    // A click beside the pack-delete question must not delete anything (its "No" removes the
    // pack for good): it cancels, as Escape does.
    if (cancelButton != nullptr)
        return cancelButton.get();
    for (auto* b : { okButton.get(), closeButton.get(), importToSequencerButton.get(), noButton.get() })
        if (b != nullptr)
            return b;
    return nullptr;
}

bool KvPopupComponent::Popup::keyPressed (const juce::KeyPress& key)
{
    juce::Button* target = nullptr;
    if (key == juce::KeyPress::escapeKey)
        target = getEscapeButton();
    else if (key == juce::KeyPress::returnKey)
        target = getReturnButton();

    if (target == nullptr)
        return false;
    // triggerClick posts the click instead of running it here, so the box still exists when this
    // method returns.
    target->triggerClick();
    return true;
}

// Buttons fill a row along the bottom, 20 % of the height or 30 % for the import choice, and the
// label takes the space between the title and that row. A box of 400 by 200 has a row of 40 pixels
// from y = 160, and its label runs from 34 to 160.
void KvPopupComponent::Popup::resized()
{
    const int w = getWidth(), h = getHeight();
    const bool import = type == T::midiImportChoice;

    if (closeImageButton != nullptr)
    {
        const double cw = juce::jmin ((double) w, w * 10.0 / 100.0), ch = juce::jmin ((double) h, h * 15.0 / 100.0);
        closeImageButton->setBounds (juce::roundToInt (w - cw), juce::roundToInt (h * 8.5 / 100.0), juce::roundToInt (cw), juce::roundToInt (ch));
    }

    const int bh = juce::jmin (h, (int) (h * (import ? 30.0 : 20.0) / 100.0));
    const int rowY = h - bh;
    const auto place = [rowY, bh] (juce::Component* c, int x, int width) {
        if (c != nullptr)
            c->setBounds (x, rowY, width, bh);
    };

    if (okButton != nullptr)
        place (okButton.get(), 0, w);

    // The left button is one pixel short of the half, which leaves a gap where the dark band of
    // paint shows as a dividing line. With a width of 400 the buttons cover 0 to 199 and 200 to
    // 400.
    const int half = juce::jmin (w, (int) (w * 50.0 / 100.0));
    if (rescanButton != nullptr)
    {
        place (rescanButton.get(), 0, juce::jmax (0, half - 1));
        place (closeButton.get(), half, w - half);
    }

    const int third = juce::jmin (w, (int) (w * 33.3 / 100.0));
    if (yesButton != nullptr && cancelButton == nullptr)
    {
        place (yesButton.get(), 0, juce::jmax (0, half - 1));
        place (noButton.get(), half, w - half);
    }
    else if (yesButton != nullptr)
    {
        // "No" sits in the middle and takes up the rounding remainder. With a width of 400, third
        // and second are both 133: "Yes" covers 0 to 132, "No" 133 to 267 and "Cancel" 268 to 400,
        // with a one-pixel gap on both sides of "No".
        const int second = juce::jmin (w - third, (int) (w * 33.3 / 100.0));
        place (yesButton.get(), 0, juce::jmax (0, third - 1));
        place (cancelButton.get(), w - second + 1, juce::jmax (0, second - 1));
        place (noButton.get(), third, w - third - second);
    }

    if (importToSequencerButton != nullptr)
    {
        // The last button takes what is left. With a width of 400 the three cover 0 to 132, 133 to
        // 264 and 265 to 400.
        const int first = juce::jmax (0, third - 1);
        const int b = juce::jmin (w - third, first);
        place (importToSequencerButton.get(), 0, first);
        place (createWholeRiffButton.get(), third, juce::jmax (0, b - 1));
        place (importAsIsButton.get(), third + b, w - third - b);
    }

    // The import label starts at a share of the width, the others at a share of the height. The
    // limit of rowY keeps the label height from going negative.
    const int t = juce::jmin (rowY, import ? (int) (w * 6.0 / 100.0) : (int) (h * 17.0 / 100.0));
    label->setBounds (0, t, w, rowY - t);
    const auto font = getSemiBoldFont ((float) h * 7.0f / 100.0f, 0.1f);
    if (label->getFont() != font)
        label->setFont (font);
}

void KvPopupComponent::Popup::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const float fh = (float) h;
    const float corner = fh * 4.0f / 100.0f;

    g.setColour (popupBackground);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, fh, corner);

    if (type == T::midiImportChoice)
    {
        g.setColour (secondaryText);
        g.setFont (getSemiBoldFont (fh * 7.0f / 100.0f, 0.1f));
        g.drawText (titleFor (type), juce::Rectangle<float> (0.0f, fh * 8.0f / 100.0f, (float) w, juce::jmax (0.0f, fh * 15.0f / 100.0f)),
                    juce::Justification::centred, true);
    }
    else
    {
        const auto title = titleFor (type);
        g.setColour (primaryText);
        g.setFont (getMainFont (fh * 8.0f / 100.0f, 0.1f));
        // An error title sits at the very top, a warning title a tenth of the height lower.
        const float y = title == "Error" ? 0.0f : fh * 10.0f / 100.0f;
        g.drawText (title, juce::Rectangle<float> (0.0f, y, (float) w, juce::jmax (0.0f, fh * 15.0f / 100.0f)), juce::Justification::centred, true);
    }

    // Each set of buttons contains exactly one of these four, and its height gives the height of
    // the row.
    juce::Component* first = nullptr;
    for (auto* b : { static_cast<juce::Component*> (okButton.get()), static_cast<juce::Component*> (rescanButton.get()),
                     static_cast<juce::Component*> (importToSequencerButton.get()), static_cast<juce::Component*> (yesButton.get()) })
        if (first == nullptr && b != nullptr)
            first = b;
    if (first != nullptr)
    {
        // The band is one pixel higher than the buttons, which draws a line above them. It is
        // rounded to follow the lower corners of the box, and the plain rectangle then squares off
        // its upper corners.
        const float band = juce::jmin (fh, (float) first->getHeight() + 1.0f);
        g.setColour (darkFill);
        g.fillRoundedRectangle (0.0f, fh - band, (float) w, band, corner);
        g.fillRect (0.0f, fh - band, (float) w, juce::jmax (0.0f, corner));
    }
}

// Paints the face and also the text. Corners are rounded only where the button touches the left or
// right edge of the box, and the radius comes from the height of the box, not of the button, so
// that both outlines match.
void KvPopupComponent::Popup::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool down)
{
    const float bw = (float) button.getWidth(), bh = (float) button.getHeight();
    const float r = (float) getHeight() * 4.0f / 100.0f;
    const auto path = makeSoftRoundedRectangle ({ 0.0f, 0.0f, bw, bh }, juce::jmin (bw / 2.0f, r), juce::jmin (bh / 2.0f, r), false, false,
                                                button.getX() == 0, button.getRight() == getWidth());
    g.setColour (down ? pressedFace : popupBackground);
    g.fillPath (path);

    const auto text = button.getButtonText();
    // The import buttons are recognised by their text, so these strings must stay equal to those
    // in the constructor.
    const bool twoLine = text == "Import To Sequencer" || text == "Create Whole Riff";
    const bool asIs = text == "Import As Is";
    g.setColour (primaryText);
    g.setFont (getMainFont (bh * ((twoLine || asIs) ? 23.33f : 35.0f) / 100.0f, 0.1f));
    if (twoLine || asIs)
    {
        // The inset is a share of the box width and forces the text to wrap: in a box 400 wide, a
        // button of 132 leaves 132 - 2 * 36 = 60 pixels for "Create Whole Riff".
        const int i = (int) ((float) getWidth() * (twoLine ? 9.0f : 11.0f) / 100.0f);
        g.drawFittedText (text, i, 0, juce::jmax (0, (int) bw - 2 * i), (int) bh, juce::Justification::centred, 2, 1.0f);
    }
    else
    {
        g.drawFittedText (text, 0, 0, (int) bw, (int) bh, juce::Justification::centred, 1, 1.0f);
    }
}

//==================================================================================================
KvPopupComponent::KvPopupComponent (KvPopupController& c) : controller (c)
{
    setWantsKeyboardFocus (true);
    showQueuedMessages();
    controller.listeners.add (this);
}

KvPopupComponent::~KvPopupComponent()
{
    // Listening stops first so that no new box arrives during the teardown, and the pending update
    // is cancelled because this method empties closed itself.
    controller.listeners.remove (this);
    cancelPendingUpdate();
    // Boxes still open go unanswered.
    stack.clear();
    closed.clear();
}

// Takes messages until the queue is empty, so the last one taken ends up as the top box.
void KvPopupComponent::showQueuedMessages()
{
    KvPopupType type;
    juce::String message;
    std::function<void (int)> callback;
    while (controller.popMessage (type, message, callback))
        showPopup (type, std::move (message), std::move (callback));
}

void KvPopupComponent::popupMessageAdded()
{
    showQueuedMessages();
}

void KvPopupComponent::showPopup (KvPopupType type, juce::String message, std::function<void (int)> callback)
{
    stack.push_back (std::make_unique<Popup> (this, type, std::move (message), std::move (callback)));
    addAndMakeVisible (*stack.back());
    bringToFront();
}

void KvPopupComponent::bringToFront()
{
    if (getParentComponent() == nullptr || stack.empty())
        return;

    // Called directly because a new box needs its bounds even when the size of the layer has not
    // changed.
    resized();
    setVisible (true);
    setAlwaysOnTop (true);
    toFront (true);
    // toFront gives the focus to the layer, so it is passed on to the top box, which handles
    // Escape and Return. Focus can only be taken by a component that is showing.
    if (isShowing())
        stack.back()->grabKeyboardFocus();
}

// Accepts a box at any depth, not just the top one. If the box is not in the stack nothing is
// removed, and only the visibility and focus are brought up to date.
void KvPopupComponent::closePopup (Popup* popup)
{
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
    {
        if (it->get() == popup)
        {
            auto doomed = std::move (*it);
            // A reverse iterator's base lies one element further on, so it is advanced first: for
            // the top of three boxes, base would be the end and next(it).base() is the third
            // element. The pointer was moved out before, so erasing does not delete the box.
            stack.erase (std::next (it).base());
            removeChildComponent (doomed.get());
            closed.push_back (std::move (doomed));
            triggerAsyncUpdate();
            break;
        }
    }

    if (stack.empty())
        setVisible (false);
    else if (isShowing())
        stack.back()->grabKeyboardFocus();
}

// Runs from the message loop, once the click that closed the box has returned, so the button and
// its lambda are no longer in use.
void KvPopupComponent::handleAsyncUpdate()
{
    closed.clear();
}

// Every box gets the same centred bounds, half the width and a quarter of the height, so the top
// one covers those below. A layer of 800 by 800 gives 400 by 200 at (200, 300).
void KvPopupComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    const auto bounds = juce::Rectangle<int> (juce::roundToInt ((w - w * 50.0 / 100.0) * 0.5), juce::roundToInt ((h - h * 25.0 / 100.0) * 0.5),
                                              juce::roundToInt (w * 50.0 / 100.0), juce::roundToInt (h * 25.0 / 100.0));
    for (auto& p : stack)
        p->setBounds (bounds);
}

void KvPopupComponent::paint (juce::Graphics& g)
{
    g.fillAll (dimming);

    const float h = (float) getHeight();
    const float r = h * 4.0f / 100.0f;
    juce::DropShadow shadow (dimming, (int) (h * 2.0f / 100.0f), { 0, (int) (h * 6.0f / 100.0f) });
    // The layer draws the shadows because they fall outside the bounds of the boxes. At a height
    // of 800 the shadow has a radius of 16 and lies 48 pixels lower.
    for (auto* child : getChildren())
    {
        const auto b = child->getBounds().toFloat();
        shadow.drawForPath (g, makeSoftRoundedRectangle (b, juce::jmin (b.getWidth() / 2.0f, r), juce::jmin (b.getHeight() / 2.0f, r)));
    }
}

// Reached by clicks on the layer beside the box. They press a real button, so the callback is
// answered just as if the user had clicked it.
void KvPopupComponent::mouseDown (const juce::MouseEvent&)
{
    if (auto* top = getTopPopup())
        if (auto* b = top->getOutsideClickButton())
            b->triggerClick();
}

bool KvPopupComponent::keyPressed (const juce::KeyPress& key)
{
    // Keys that reach the layer (the focus sits elsewhere in it) belong to the top box.
    if (auto* top = getTopPopup())
        return top->keyPressed (key);
    return false;
}
