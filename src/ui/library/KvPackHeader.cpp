/*
 * Shows the selected pack's cover, name, author and description and lets the user edit them. With
 * no pack selected the same controls describe a new one: texts wait in the editors and the cover
 * in pendingCover until commitName creates the record. The editors hold the text even while
 * hidden, when paintOverChildren draws it for them; startEditing shows one, and a commit or revert
 * hides it again. Edits go into the pack record and are then saved, while browserViewChanged and
 * packImageChanged bring the manager's state back into the controls.
 */
#include "ui/library/KvLibraryPanel.h"

#include "resources/KvFonts.h"
#include "resources/KvImageRegistry.h"
#include "model/manager/KvManager.h"
#include "ui/common/KvPalette.h"
#include "ui/common/KvUiHelpers.h"
#include "ui/library/KvFileNameFilter.h"
#include "ui/sequencer/KvMidiExport.h"

namespace
{
constexpr juce::uint32 headerFill = 0xff1b1c25;
constexpr const char* imagePatterns = "*.jpg;*.jpeg;*.gif;*.png";

// Recolours a copy, so the drawable that getDrawable returned keeps its own colours. A missing
// drawable gives null.
std::unique_ptr<juce::Drawable> recolouredPlus (const char* key)
{
    auto* source = getDrawable (key);
    if (source == nullptr)
        return nullptr;
    auto copy = source->createCopy();
    for (auto from : { KvArtwork::grey, KvArtwork::violet, KvArtwork::light, KvArtwork::white })
        copy->replaceColour (juce::Colour (from), mutedText);
    return copy;
}
} // namespace

using PackHeader = KvLibraryPanel::PackHeader;

PackHeader::BackgroundImage::BackgroundImage (PackHeader* h) : header (h)
{
    setInterceptsMouseClicks (false, false);
    setImagePlacement (juce::RectanglePlacement::fillDestination);
}

// Paints the fill and the shadow behind the cover, not the picture itself; of the image only the
// proportions are used. For a 200 x 100 picture and a 120 x 120 cover, a = 2 gives a fitted area
// of 120 x 60, set 30 pixels down to centre it. In a header 800 wide d is 2, so the shadow's
// rectangle becomes 124 x 64.
void PackHeader::BackgroundImage::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (headerFill));
    const auto image = getImage();
    if (! image.isValid() || image.getHeight() == 0)
        return;

    const float a = (float) image.getWidth() / (float) image.getHeight();
    const auto c = header->cover.getBounds().toFloat();
    const float fw = juce::jmin (1.0f, a) * c.getWidth();
    const float fh = juce::jmin (1.0f, 1.0f / a) * c.getHeight();
    const float d = (float) getWidth() * 0.25f / 100.0f;
    const juce::Rectangle<float> r ((c.getWidth() - fw) / 2.0f + c.getX() - d, (c.getHeight() - fh) / 2.0f + c.getY() - d,
                                    juce::jmax (0.0f, fw + 2.0f * d), juce::jmax (0.0f, fh + 2.0f * d));

    // The shadow's offset follows the active window's size (drawSoftRoundedShadow).
    juce::Point<int> windowSize;
    if (auto* window = juce::TopLevelWindow::getActiveTopLevelWindow())
        windowSize = { window->getWidth(), window->getHeight() };

    // The shadow is rendered once and reused until its rectangle or the window size changes. A new
    // picture with the same proportions therefore needs no new shadow.
    if (! shadowImage.isValid() || r != shadowFor || windowSize != shadowWindowSize)
    {
        shadowFor = r;
        shadowWindowSize = windowSize;
        // Leaves room around the rectangle for the blur and the offset: a 1200 x 800 window adds
        // 12 pixels to the radius and the 2 spare ones.
        const int reach = shadow.radius + 2 + juce::jmax (windowSize.x, windowSize.y) / 100;
        shadowArea = r.getSmallestIntegerContainer().expanded (reach).getIntersection (getLocalBounds());
        // Dropped before the empty check, so that the early return doesn't leave an outdated
        // shadow to be drawn later.
        shadowImage = {};
        if (shadowArea.isEmpty())
            return;
        shadowImage = juce::Image (juce::Image::ARGB, shadowArea.getWidth(), shadowArea.getHeight(), true);
        juce::Graphics sg (shadowImage);
        // Moves the origin so that r, given in this component's coordinates, lands correctly in an
        // image covering only shadowArea.
        sg.setOrigin (-shadowArea.getPosition());
        drawSoftRoundedShadow (sg, shadow, r, 0.0f);
    }

    if (shadowImage.isValid())
        g.drawImageAt (shadowImage, shadowArea.getX(), shadowArea.getY());
}

PackHeader::PackHeader (KvLibraryPanel* panel) : owner (panel), presetManager (&panel->presetManager)
{
    setOpaque (true);
    addAndMakeVisible (background);

    cover.setImagePlacement (juce::RectanglePlacement::centred);
    // Sends clicks on the cover to this header's mouseDown.
    cover.addMouseListener (this, false);
    addAndMakeVisible (cover);

    plusImage = recolouredPlus ("plus");
    plusDownImage = recolouredPlus ("plusdown");
    addImageButton.setImages (plusImage.get(), nullptr, plusDownImage.get());
    addImageButton.imageInsetPercent = 36;
    addImageButton.onClick = [this] { choosePackImage(); };
    addAndMakeVisible (addImageButton);

    removeImageButton.setImagesFromRegistry ("close", "closedown");
    removeImageButton.imageInsetPercent = 42;
    removeImageButton.onClick = [this] { removePackImage(); };
    addAndMakeVisible (removeImageButton);

    auto setUpEditor = [this] (KvDrawableButton& editButton, juce::TextEditor& editor) {
        editButton.setImagesFromRegistry ("editinactive", "editactive");
        editButton.imageInsetPercent = 35;
        // The editor is captured by reference, which works because the arguments are members of
        // the header and outlast this local lambda.
        editButton.onClick = [this, &editor] { startEditing (editor); };
        addAndMakeVisible (editButton);

        editor.setLookAndFeel (&editorLookAndFeel);
        editor.setColour (juce::TextEditor::backgroundColourId, darkFill);
        editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
        editor.setColour (juce::TextEditor::textColourId, paleText);
        editor.setColour (juce::TextEditor::highlightColourId, mutedText);
        editor.setColour (juce::CaretComponent::caretColourId, paleText);
        addAndMakeVisible (editor);
    };

    setUpEditor (nameEditButton, nameEditor);
    // The true passes ownership of the filter to the editor, here and for the two editors below.
    nameEditor.setInputFilter (new KvFileNameFilter (" -_()"), true);
    nameEditor.onReturnKey = [this] { commitName(); };
    nameEditor.onEscapeKey = [this] { revertName(); };
    // Hiding a focused editor makes it lose focus, so this also runs during a commit or revert.
    // Both hide the editor first, and the visibility check then stops a second commit; without it,
    // Escape would store the text it is meant to discard.
    nameEditor.onFocusLost = [this] {
        if (nameEditor.isVisible())
            commitName();
    };

    setUpEditor (authorEditButton, authorEditor);
    authorEditor.setInputFilter (new juce::TextEditor::LengthAndCharacterRestriction (maxAuthorLength, {}), true);
    authorEditor.onReturnKey = [this] { commitAuthor(); };
    authorEditor.onEscapeKey = [this] { revertAuthor(); };
    authorEditor.onFocusLost = [this] {
        if (authorEditor.isVisible())
            commitAuthor();
    };

    setUpEditor (descriptionEditButton, descriptionEditor);
    // Long text wraps, but the return key still commits, as the editor isn't told to start new
    // lines with it.
    descriptionEditor.setMultiLine (true, true);
    descriptionEditor.setInputFilter (new juce::TextEditor::LengthAndCharacterRestriction (maxDescriptionLength, {}), true);
    descriptionEditor.onReturnKey = [this] { commitDescription(); };
    descriptionEditor.onEscapeKey = [this] { revertDescription(); };
    descriptionEditor.onFocusLost = [this] {
        if (descriptionEditor.isVisible())
            commitDescription();
    };

    presetManager->addListener (this);
}

PackHeader::~PackHeader()
{
    // The editors must let go of editorLookAndFeel before it is destroyed along with the other
    // members.
    for (auto* editor : { &nameEditor, &authorEditor, &descriptionEditor })
        editor->setLookAndFeel (nullptr);
    presetManager->removeListener (this);
    // A cover job that ends after this finds its weak pointer expired and stores nothing.
    pendingCover.reset();
}

juce::String PackHeader::defaultAuthor()
{
    return juce::SystemStats::getLogonName();
}

// Null means that a new pack is being described, or that the index is past the end of the list.
// The editing methods use this result to choose between changing a record and keeping the text in
// the fields.
KvPackInfo* PackHeader::selectedPack() const
{
    const auto index = presetManager->browserPackIndex;
    if (index < 0 || (size_t) index >= presetManager->packs.size())
        return nullptr;
    return presetManager->packs[(size_t) index].get();
}

void PackHeader::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (headerFill));
}

// Places the cover on the left and three text rows on the right, all in proportion to the header.
// At 600 x 200 the margin e is 30, leaving W = 540 and H = 140; the cover is 142.8 wide, the gap
// 30, and the text starts at X = 202.8 with a width of 367.2. A row is 46.67 high and its label
// 15.
void PackHeader::resized()
{
    const float w = (float) getWidth(), h = (float) getHeight();
    auto near = [] (float x, float y, float width, float height) { return juce::Rectangle<float> (x, y, width, height).toNearestInt(); };
    auto grown = [] (juce::Rectangle<float> r, float by) {
        return juce::Rectangle<float> (r.getX() - by, r.getY() - by, juce::jmax (0.0f, r.getWidth() + 2 * by), juce::jmax (0.0f, r.getHeight() + 2 * by));
    };

    background.setBounds (0, 0, getWidth(), getHeight());

    const float e = h * 15.0f / 100.0f;
    const float W = juce::jmax (0.0f, w - 2 * e), H = juce::jmax (0.0f, h - 2 * e);
    const float s = juce::jmin (W, 1.02f * H);
    const juce::Rectangle<float> coverArea (e, e, s, H);
    cover.setBounds (coverArea.toNearestInt());

    const float P = h * 60.0f / 100.0f;
    addImageButton.setBounds (near (coverArea.getX() + (coverArea.getWidth() - P) / 2, coverArea.getY() + (coverArea.getHeight() - P) / 2, P, P));

    const float c = h * 10.0f / 100.0f;
    const float cw = juce::jmin (coverArea.getWidth(), c);
    // A square of a tenth of the height in the cover's top right corner, grown by its own size on
    // each side: 20 x 20 becomes a 60 x 60 click area at a height of 200.
    removeImageButton.setBounds (grown ({ coverArea.getRight() - cw, coverArea.getY(), cw, juce::jmin (coverArea.getHeight(), c) }, c).toNearestInt());

    // The gap can't exceed what the cover leaves over, so the text width doesn't fall below zero
    // in a narrow header.
    const float gap = juce::jmin (W - s, w * 5.0f / 100.0f);
    const float X = e + s + gap;
    const float TW = W - s - gap;
    const float rowH = H * 33.33333f / 100.0f;
    // Kept in a member because paintOverChildren places the labels and sizes their font by it;
    // layout and painting have to agree.
    labelHeight = juce::roundToInt (rowH * 0.32f);
    const float L = (float) labelHeight;

    // The offset, a percentage of the header's width, moves the button to the right of the label's
    // words. At a width of 600, 18 percent is 108; the 15 pixel square there is grown to 45 x 45.
    auto editButtonArea = [&] (float offsetPercent, float y, float band) {
        const float off = w * offsetPercent / 100.0f;
        return grown ({ X + off, y, juce::jmin (L, juce::jmax (0.0f, TW - off)), band }, L).toNearestInt();
    };

    // Each row takes no more than the height still left, so a rounding excess can't push the rows
    // beyond H. The label band comes first and the editor gets the rest of the row, up to 1.2
    // label heights.
    const float r1 = juce::jmin (H, rowH);
    const float b1 = juce::jmin (r1, L);
    nameEditButton.setBounds (editButtonArea (18.0f, e, b1));
    nameEditor.setBounds (near (X, e + b1, TW, juce::jmin (r1 - b1, L * 1.2f)));

    const float y1 = e + r1;
    const float r2 = juce::jmin (H - r1, rowH);
    const float b2 = juce::jmin (r2, L);
    authorEditButton.setBounds (editButtonArea (11.0f, y1, b2));
    authorEditor.setBounds (near (X, y1 + b2, TW, juce::jmin (r2 - b2, L * 1.2f)));

    const float y2 = y1 + r2;
    const float b3 = juce::jmin (H - r1 - r2, rowH, L);
    descriptionEditButton.setBounds (editButtonArea (18.0f, y2, b3));
    // The description may run past its row, down to 97 percent of the header. At 600 x 200 it goes
    // from about 138 to 194; when nothing is left, its height is 0.
    const float bottom = h * 97.0f / 100.0f;
    descriptionEditor.setBounds (near (X, juce::jmin (bottom, y2 + b3), TW, juce::jmax (0.0f, bottom - (y2 + b3))));

    // The same font as in paintOverChildren, so a text keeps its size when its editor is shown or
    // hidden.
    for (auto* editor : { &nameEditor, &authorEditor, &descriptionEditor })
        editor->applyFontToAllText (getSemiBoldFont (L * 0.9f, 0.1f));
}

// This has to run after the children are painted: the background component fills the whole header
// and would cover anything drawn in paint.
void PackHeader::paintOverChildren (juce::Graphics& g)
{
    if (! isShowing())
        return;

    const float h = (float) getHeight();
    const auto coverImage = cover.getImage();
    if (! coverImage.isValid() || coverImage.getWidth() == 0)
    {
        const float d = h / 100.0f;
        g.setColour (mutedText);
        g.drawRoundedRectangle (cover.getBounds().toFloat().expanded (d), h * 2.5f / 100.0f, h * 0.8f / 100.0f);
    }

    const float L = (float) labelHeight;
    g.setFont (getSemiBoldFont (L * 0.9f, 0.1f));
    g.setColour (mutedText);
    auto label = [&] (const char* text, const juce::TextEditor& editor, float height) {
        // The label starts one label height above its editor, in the band that resized left free.
        const auto r = editor.getBounds().toFloat();
        g.drawText (text, juce::Rectangle<float> (r.getX(), r.getY() - L, r.getWidth(), height), juce::Justification::centredLeft, true);
    };
    label ("Pack Name", nameEditor, (float) nameEditor.getHeight());
    label ("Author", authorEditor, (float) authorEditor.getHeight());
    label ("Description", descriptionEditor, juce::jmax (0.0f, L));

    // Stands in for an editor that is hidden, drawing its text or, when that is empty, a muted
    // hint. A visible editor draws itself.
    auto hidden = [&] (const juce::TextEditor& editor, const char* hint, bool multiLine) {
        if (editor.isVisible())
            return;
        const auto text = editor.getText();
        g.setColour (text.isNotEmpty() ? paleText : mutedText);
        const auto shown = text.isNotEmpty() ? text : juce::String (hint);
        const auto r = editor.getBounds();
        // Up to six lines, with a minimum horizontal scale of 1 so that the letters are not
        // squeezed.
        if (multiLine)
            g.drawFittedText (shown, r.translated (0, juce::roundToInt (L * 0.3f)), juce::Justification::topLeft, 6, 1.0f);
        else
            g.drawText (shown, r.toFloat().translated (0.0f, L * 0.1f), juce::Justification::centredLeft, true);
    };
    hidden (nameEditor, "Enter new pack name to save it", false);
    hidden (authorEditor, "Your name", false);
    hidden (descriptionEditor, "Short description goes here", true);
}

void PackHeader::mouseDown (const juce::MouseEvent& e)
{
    // The header also gets clicks on its own surface here; only those on the cover act like the
    // plus button.
    if (e.eventComponent == &cover)
        addImageButton.triggerClick();
}

void PackHeader::setCoverImage (const juce::Image& image)
{
    // Images compare by their shared pixel data, not by content, so setting the same cached cover
    // again causes no repaint.
    if (cover.getImage() != image)
    {
        cover.setImage (image);
        cover.repaint();
    }
    if (background.getImage() != image)
    {
        background.setImage (image);
        background.repaint();
    }
}

// Exactly one of the two buttons is visible: add without a cover, remove with one.
void PackHeader::updateImageButtons()
{
    const auto image = cover.getImage();
    addImageButton.setVisible (! image.isValid() || image.getWidth() == 0);
    removeImageButton.setVisible (! addImageButton.isVisible());
}

void PackHeader::browserViewChanged()
{
    if (presetManager->browserView != KvBrowserView::Pack)
        return;

    // Hidden before the texts are replaced, so that losing the focus doesn't commit the old text
    // to the newly selected pack. An edit still open at this point is dropped.
    for (auto* editor : { &nameEditor, &authorEditor, &descriptionEditor })
        editor->setVisible (false);

    if (auto* pack = selectedPack())
    {
        nameEditor.setText (pack->name, true);
        authorEditor.setText (pack->author, true);
        descriptionEditor.setText (pack->description, true);
        setCoverImage (getPackImage (*presetManager, *pack));
    }
    else
    {
        nameEditor.setText ({}, true);
        authorEditor.setText (defaultAuthor(), true);
        descriptionEditor.setText ({}, true);
        setCoverImage ({});
        // A fresh pair: a cover job still running for the last new pack fills the old one.
        pendingCover = std::make_shared<KvPackCover>();
    }
    updateImageButtons();
    repaint();
}

void PackHeader::packImageChanged (std::int16_t packIndex)
{
    if (packIndex != presetManager->browserPackIndex)
        return;

    // Reads the current pair. A late job for an earlier new pack also reports a negative index,
    // but its picture went to the old pair, if anywhere, and isn't shown here.
    if (packIndex < 0)
        setCoverImage (pendingCover->image);
    else if (auto* pack = selectedPack())
        setCoverImage (getPackImage (*presetManager, *pack));

    updateImageButtons();
    repaint();
}

void PackHeader::choosePackImage()
{
    const auto title = "Load image for pack [" + nameEditor.getText() + "]..";
    // The panel owns the chooser, because the dialog's answer comes through a callback and the
    // chooser has to outlive this method.
    owner->fileChooser = std::make_unique<juce::FileChooser> (title, owner->imageFolder, imagePatterns, true, false, owner);
    const Kv::FileChooserRequest request { title, owner->imageFolder, imagePatterns,
                                           juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles };
    // The header may be deleted while the dialog is open; the pointer then turns null and the
    // callback does nothing.
    const juce::Component::SafePointer<PackHeader> safe (this);
    Kv::launchFileChooser (*owner->fileChooser, request, [safe] (const juce::File& chosen) {
        if (safe == nullptr || chosen == juce::File() || ! chosen.existsAsFile())
            return;
        auto& presets = *safe->presetManager;
        // The index is read when the file is chosen, not when the dialog opened, so the picture
        // goes to the pack selected at that moment.
        setPackImage (presets, presets.browserPackIndex, chosen, {}, safe->pendingCover);
        safe->owner->imageFolder = chosen.getParentDirectory();
    });
}

void PackHeader::removePackImage()
{
    // No file and no image selects the clearing branch of setPackImage, which calls
    // packImageChanged before it returns.
    setPackImage (*presetManager, presetManager->browserPackIndex, {}, {}, pendingCover);
    updateImageButtons();
}

void PackHeader::startEditing (juce::TextEditor& editor)
{
    // Must come first, since a component that isn't showing can't take the keyboard focus.
    editor.setVisible (true);
    editor.toFront (true);
    editor.grabKeyboardFocus();
    editor.selectAll();
}

// The member pointer picks the record's field to restore. Without a pack the editor goes back to
// newPackValue: empty, or the default author.
void PackHeader::revertField (juce::TextEditor& editor, juce::String KvPackInfo::*field, const juce::String& newPackValue)
{
    editor.setVisible (false);
    auto* pack = selectedPack();
    editor.setText (pack != nullptr ? pack->*field : newPackValue, true);
    repaint();
}

void PackHeader::revertName() { revertField (nameEditor, &KvPackInfo::name, {}); }
void PackHeader::revertAuthor() { revertField (authorEditor, &KvPackInfo::author, defaultAuthor()); }
void PackHeader::revertDescription() { revertField (descriptionEditor, &KvPackInfo::description, {}); }

void PackHeader::commitField (juce::TextEditor& editor, juce::String KvPackInfo::*field)
{
    editor.setVisible (false);
    // Without a pack the text waits in the field for the pack a name commit creates.
    if (auto* pack = selectedPack())
    {
        pack->*field = editor.getText();
        presetManager->saveContent();
    }
    repaint();
}

void PackHeader::commitAuthor() { commitField (authorEditor, &KvPackInfo::author); }
void PackHeader::commitDescription() { commitField (descriptionEditor, &KvPackInfo::description); }

// Renames the selected pack or, without one, creates a pack from the three fields and the pending
// cover. A name already in use raises a popup and leaves the list of packs unchanged.
void PackHeader::commitName()
{
    nameEditor.setVisible (false);
    repaint();
    const auto trimmed = nameEditor.getText().trim();
    auto& packs = presetManager->packs;

    if (auto* pack = selectedPack())
    {
        // An emptied or unchanged name counts as no edit: the stored name returns to the field and
        // nothing is saved.
        if (trimmed.isEmpty() || trimmed == pack->name)
        {
            nameEditor.setText (pack->name, true);
            return;
        }

        // The pack itself is skipped; other names are compared exactly, so "Bass" and "bass" may
        // both exist.
        for (const auto& other : packs)
            if (other.get() != pack && other->name == trimmed)
            {
                presetManager->manager.addPopupMessage (KvPopupType::packAlreadyExists, trimmed, nullptr);
                nameEditor.setText (pack->name, true);
                return;
            }

        pack->name = trimmed;
        presetManager->saveContent();
        owner->packsChanged();
        return;
    }

    // No name, no pack; author, description and cover stay as they are for a later try.
    if (trimmed.isEmpty())
        return;

    auto record = std::make_unique<KvPackInfo>();
    record->name = nameEditor.getText();
    record->author = authorEditor.getText();
    record->description = descriptionEditor.getText();
    record->imageName = pendingCover->name;

    // The new record isn't in the list yet, so every entry can be compared. On a clash it is
    // discarded and only the name field is emptied.
    for (const auto& other : packs)
        if (other->name == record->name)
        {
            presetManager->manager.addPopupMessage (KvPopupType::packAlreadyExists, record->name, nullptr);
            nameEditor.setText ({}, true);
            return;
        }

    packs.push_back (std::move (record));
    // Selects the new pack before the save and packsChanged, so both already see it as current.
    // With four packs before, the size is now 5 and the index 4.
    presetManager->browserPackIndex = (std::int16_t) (packs.size() - 1);
    presetManager->saveContent();
    owner->packsChanged();
}
