// Popup messages on real windows, answered through the window's peer: every type's title, text,
// buttons and answers (button, Escape, Return, a click on the dimmed area), the stack of boxes,
// the queue drained at construction, and the boxes in the editor's screenshots. Also the icon
// button's image square and background, and that every image key the interface asks for exists.
#include "support/UiHarness.h"

#include "resources/KvImageRegistry.h"
#include "ui/common/KvDrawableButton.h"
#include "ui/common/KvPalette.h"
#include "ui/common/KvPopupComponent.h"
#include "ui/sequencer/KvScaleComboLAF.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <set>
#include <thread>

using namespace lurvex::test;
using T = KvPopupType;

namespace
{
// The answers in the table run from -1 to 2, so 99 cannot be mistaken for one of them. In a row's
// Return column it also means that the Return action is left out.
constexpr int none = 99; // no answer reached the callback

// A 600 x 400 popup layer inside a window of its own.
struct Layer
{
    // Leaves a 20 pixel margin around the layer, so layer and window coordinates differ and mixing
    // them up shows in the tests. The window comes before the input, which works through the
    // window's peer.
    Layer()
    {
        top.setSize (640, 440);
        top.addAndMakeVisible (layer);
        layer.setBounds (20, 20, 600, 400);
        window = std::make_unique<DesktopWindow> (top);
        input = std::make_unique<PeerInput> (top);
    }

    // Shows a popup whose answers are recorded.
    KvPopupComponent::Popup& show (T type, const juce::String& text = "NAME")
    {
        // The callback keeps a pointer to this fixture, so the fixture must stay where it is and
        // outlive its boxes. The returned reference is good only until that box closes.
        layer.showPopup (type, text, [this] (int v) { answers.push_back (v); });
        return *layer.getTopPopup();
    }

    int lastAnswer() const { return answers.empty() ? none : answers.back(); }

    // Member order matters: the layer is constructed with the controller, so the controller comes
    // first. Destruction runs backwards, so the input and window go before the components they
    // show, and the controller goes last.
    KvPopupController controller;
    juce::Component top;
    KvPopupComponent layer { controller };
    std::unique_ptr<DesktopWindow> window;
    std::unique_ptr<PeerInput> input;
    std::vector<int> answers;
};

// What one popup type must look like and answer. Entries of `buttons` and `answers` pair up by
// index, and `none` as an answer means the box closes without calling back.
struct TypeCase
{
    T type;
    const char* title;
    std::vector<const char*> buttons; // in the order they are laid out, left to right
    std::vector<int> answers;         // of each button
    int escape, ret, outside;
};

// Rows read type, title, buttons, their answers, then Escape, Return and outside click. For
// pluginLoadFailed, "Rescan" and Return give 1, while "Close", Escape and a click outside give 0.
const std::vector<TypeCase>& typeCases()
{
    static const std::vector<TypeCase> cases {
        { T::presetSystemCreationFailed, "Error", { "Ok" }, { none }, none, none, none },
        { T::imageLoadFailed, "Error", { "Ok" }, { none }, none, none, none },
        { T::packImportFailed, "Error", { "Ok" }, { none }, none, none, none },
        { T::packExportFailed, "Error", { "Ok" }, { none }, none, none, none },
        { T::packAlreadyExists, "Error", { "Ok" }, { none }, none, none, none },
        { T::packImageFailed, "Error", { "Ok" }, { none }, none, none, none },
        { T::presetLoadFailed, "Error", { "Ok" }, { none }, none, none, none },
        { T::presetSaveFailed, "Error", { "Ok" }, { none }, none, none, none },
        { T::presetAlreadyExists, "Error", { "Ok" }, { none }, none, none, none },
        { T::savedByNewerVersion, "Error", { "Ok" }, { none }, none, none, none },
        { T::pluginLoadFailed, "Error", { "Rescan", "Close" }, { 1, 0 }, 0, 1, 0 },
        { T::samplesMissing, "Error", { "Ok" }, { none }, none, none, none },
        { T::sampleImportFailed, "Error", { "Ok" }, { none }, none, none, none },
        { T::midiImportFailed, "Error", { "Ok" }, { none }, none, none, none },
        { T::blank, "Error", { "Ok" }, { none }, none, none, none },
        { T::midiImportChoice, "MIDI Import", { "Import To Sequencer", "Create Whole Riff", "Import As Is" }, { 0, 1, 2 }, 0, 1, 0 },
        { T::midiFileTruncated, "Warning", { "Ok" }, { none }, none, none, none },
        { T::confirmPresetOverwrite, "Warning", { "Yes", "No" }, { 1, 0 }, 0, 1, 0 },
        // A click beside the pack-delete question cancels, as Escape does: "No" deletes the pack.
        { T::confirmPackDelete, "Warning", { "Yes", "No", "Cancel" }, { 1, 0, -1 }, -1, 1, -1 },
        { T::confirmPresetDelete, "Warning", { "Yes", "No" }, { 1, 0 }, 0, 1, 0 },
        { T::confirmFolderRemove, "Warning", { "Ok" }, { none }, none, none, none },
    };
    return cases;
}

// Gathers the buttons this box really has, skipping null ones, so that index i matches the same
// index in a TypeCase. The close image is not included; tests reach it through its own member.
std::vector<juce::TextButton*> buttonsOf (KvPopupComponent::Popup& p)
{
    std::vector<juce::TextButton*> result;
    for (auto* b : { p.okButton.get(), p.rescanButton.get(), p.closeButton.get(), p.importToSequencerButton.get(),
                     p.createWholeRiffButton.get(), p.importAsIsButton.get(), p.yesButton.get(), p.noButton.get(), p.cancelButton.get() })
        if (b != nullptr)
            result.push_back (b);
    // The member list above is not in layout order, so position decides. In the 600 x 400 layer
    // the pack-delete box has its buttons at x 0, 99 and 202, giving Yes, No, Cancel.
    std::sort (result.begin(), result.end(), [] (auto* a, auto* b) { return a->getX() < b->getX(); });
    return result;
}
} // namespace

TEST (Popups, EveryTypeWithItsTitleTextButtonsAndAnswers)
{
    // One layer serves all types, so each step has to leave the stack empty for the next.
    Layer l;
    // A type added to the enum without a row in the table fails here instead of going untested.
    ASSERT_EQ (typeCases().size(), (size_t) kvNumPopupTypes);

    for (const auto& c : typeCases())
    {
        SCOPED_TRACE ((int) c.type);
        auto& p = l.show (c.type);
        EXPECT_EQ (KvPopupComponent::Popup::titleFor (c.type), c.title);
        EXPECT_EQ (p.label->getText(), KvPopupComponent::Popup::textFor (c.type, "NAME"));
        const auto buttons = buttonsOf (p);
        // Fatal, because the loop below indexes the expected names by the position of the real
        // buttons.
        ASSERT_EQ (buttons.size(), c.buttons.size());
        for (size_t i = 0; i < buttons.size(); ++i)
            EXPECT_EQ (buttons[i]->getButtonText(), c.buttons[i]);
        EXPECT_EQ (p.closeImageButton != nullptr, c.type == T::midiImportChoice);
        // This box served only for checking its looks and is closed without an answer; `p` must
        // not be used from here on. The layer has to be hidden as soon as the call returns, since
        // no messages are pumped in between.
        l.layer.closePopup (&p);
        ASSERT_FALSE (l.layer.isVisible()) << "closing the last box hides the layer";

        // One way of closing a box. Each closes the box it is used on, so the actions are
        // collected first and each later gets a fresh box passed to `run`.
        struct Action
        {
            const char* name;
            int expected;
            std::function<void (KvPopupComponent::Popup&)> run;
        };
        std::vector<Action> actions;
        // The index is captured by value because the lambda runs after this loop has ended. The
        // button is looked up again in the box passed in, as the buttons seen above went with
        // their box.
        for (size_t i = 0; i < c.buttons.size(); ++i)
            actions.push_back ({ c.buttons[i], c.answers[i], [&l, i] (KvPopupComponent::Popup& box) { l.input->click (*buttonsOf (box)[i]); } });
        // Keys go to the focused component, so focus is secured first. A failed ASSERT leaves only
        // this lambda; the loop below still runs its own checks.
        actions.push_back ({ "escape", c.escape, [&l] (KvPopupComponent::Popup& box) {
                                ASSERT_TRUE (focusForKeys (box));
                                l.input->key (juce::KeyPress::escapeKey);
                            } });
        // Boxes without a Return answer stay open on that key and would fail the check that each
        // action closes the box. They are covered by the separate case at the end of the test.
        if (c.ret != none)
            actions.push_back ({ "return", c.ret, [&l] (KvPopupComponent::Popup& box) {
                                    ASSERT_TRUE (focusForKeys (box));
                                    l.input->key (juce::KeyPress::returnKey);
                                } });
        // The point is in the layer's own coordinates, in its top left corner and well clear of
        // the box, which starts at (150, 150).
        actions.push_back ({ "dimmed area", c.outside, [&l] (KvPopupComponent::Popup&) { l.input->click ({ 5.0f, 5.0f }, &l.layer); } });
        // The close image dismisses the import box without calling back, unlike Escape and an
        // outside click, which answer 0.
        if (c.type == T::midiImportChoice)
            actions.push_back ({ "close image", none, [&l] (KvPopupComponent::Popup& box) { l.input->click (*box.closeImageButton); } });

        for (const auto& a : actions)
        {
            SCOPED_TRACE (a.name);
            // Clearing first keeps the previous action's answer from passing as this one's.
            l.answers.clear();
            auto& box = l.show (c.type);
            a.run (box);
            // Closing may finish only after further messages, so the stack is polled. It must be
            // empty before the next action shows its box.
            EXPECT_TRUE (pumpMessagesUntil ([&] { return l.layer.stack.empty(); }, 1000)) << "every way out closes the box";
            // When `none` is expected, this passes because nothing was recorded. With the size
            // check below, Escape on the pack-delete box must record -1 exactly once.
            EXPECT_EQ (l.lastAnswer(), a.expected);
            EXPECT_LE (l.answers.size(), 1u);
        }
    }

    // Return does nothing on a box without a Return button.
    l.answers.clear();
    auto& ok = l.show (T::packExportFailed);
    ASSERT_TRUE (focusForKeys (ok));
    // The key must also be reported as unhandled, not swallowed by the box.
    EXPECT_FALSE (l.input->key (juce::KeyPress::returnKey));
    // Gives a delayed close the chance to happen, so that the count below would reveal it.
    pumpMessages (20);
    EXPECT_EQ (l.layer.stack.size(), 1u);
}

TEST (Popups, TextsOfTheTypesAndLongArguments)
{
    // Whole strings are compared, including spaces and line breaks, so any change of wording has
    // to be made here too.
    EXPECT_EQ (KvPopupComponent::Popup::textFor (T::confirmPackDelete, "Drums"),
               "Are you sure you want to delete Drums pack.\r\n\r\nRemove presets along with the pack?");
    EXPECT_EQ (KvPopupComponent::Popup::textFor (T::confirmPresetOverwrite, "A"),
               "Preset with the following name already exists: A \r\n\r\n Are you sure you want to overwrite it?");
    // These types have fixed texts, and an argument passed to them must not show up.
    for (auto t : { T::presetSystemCreationFailed, T::imageLoadFailed, T::packImportFailed, T::packExportFailed, T::savedByNewerVersion,
                    T::midiImportChoice })
        EXPECT_FALSE (KvPopupComponent::Popup::textFor (t, "HIDDEN").contains ("HIDDEN")) << (int) t;
    EXPECT_EQ (KvPopupComponent::Popup::textFor (T::blank, "just this"), "just this");

    // Any length, with line breaks: the label keeps it inside the box.
    Layer l;
    // 200 lines and 2200 characters, far more than a box 100 pixels high can show.
    const auto longText = juce::String::repeatedString ("long words\n", 200);
    auto& p = l.show (T::presetLoadFailed, longText);
    EXPECT_TRUE (p.getLocalBounds().contains (p.label->getBounds()));
    const auto shot = saveScreenshot (l.top, "popup-long-text");
    // Box bounds are relative to the layer while the screenshot is of `top`, so the layer's
    // position is added: (150, 150) becomes (170, 170). An empty string from the check means the
    // fill was found.
    EXPECT_EQ (checkFilledRectangle (shot, p.getBounds() + l.layer.getPosition(), juce::Colour (0xff36394c)), "");
}

TEST (Popups, StackInA600By400Layer)
{
    Layer l;
    auto& first = l.show (T::confirmPackDelete);
    auto& second = l.show (T::presetLoadFailed);
    // Half of 600 is 300 and a quarter of 400 is 100; centring leaves (600 - 300) / 2 = 150 and
    // (400 - 100) / 2 = 150.
    EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (150, 150, 300, 100));
    EXPECT_EQ (second.getBounds(), first.getBounds()) << "later boxes lie exactly over earlier ones";
    // The three buttons fill the 300 pixel width with one pixel gaps: 0 to 98, 99 to 201, 202 to
    // 300. The label ends at 17 + 63 = 80, where the button row starts.
    EXPECT_EQ (first.yesButton->getBounds(), juce::Rectangle<int> (0, 80, 98, 20));
    EXPECT_EQ (first.noButton->getBounds(), juce::Rectangle<int> (99, 80, 102, 20));
    EXPECT_EQ (first.cancelButton->getBounds(), juce::Rectangle<int> (202, 80, 98, 20));
    EXPECT_EQ (first.label->getBounds(), juce::Rectangle<int> (0, 17, 300, 63));
    EXPECT_EQ (l.layer.getTopPopup(), &second);
    EXPECT_TRUE (l.layer.isAlwaysOnTop());

    auto& import = l.show (T::midiImportChoice);
    // This row is 30 pixels high instead of 20, again with one pixel gaps: 0 to 98, 99 to 196, 197
    // to 300.
    EXPECT_EQ (import.importToSequencerButton->getBounds(), juce::Rectangle<int> (0, 70, 98, 30));
    EXPECT_EQ (import.createWholeRiffButton->getBounds(), juce::Rectangle<int> (99, 70, 97, 30));
    EXPECT_EQ (import.importAsIsButton->getBounds(), juce::Rectangle<int> (197, 70, 103, 30));
    EXPECT_EQ (import.closeImageButton->getBounds(), juce::Rectangle<int> (270, 8, 30, 15)) << "8.5 rounds to even";

    // Only the top box answers keys and clicks on the dimmed area.
    l.input->click ({ 5.0f, 5.0f }, &l.layer);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return l.layer.stack.size() == 2; }, 1000));
    // The 0 comes from the import box on top; the two boxes beneath must not have reacted to the
    // same click.
    EXPECT_EQ (l.answers, std::vector<int> ({ 0 }));
    // Now the load error is on top. It closes without calling back, which leaves the pack-delete
    // box and keeps the layer visible.
    l.input->click ({ 5.0f, 5.0f }, &l.layer);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return l.layer.stack.size() == 1; }, 1000));
    EXPECT_EQ (l.layer.getTopPopup(), &first);
    EXPECT_TRUE (l.layer.isVisible());
}

TEST (Popups, CallbackThatQueuesAnotherMessage)
{
    Layer l;
    std::vector<juce::String> order;
    // The callback runs while its own box is still on the stack and adds a second box. The layer
    // must therefore remove the box that was answered, not whichever is on top by then.
    l.controller.addPopupMessage (T::confirmPresetDelete, "first", [&] (int v) {
        order.push_back ("answered " + juce::String (v));
        EXPECT_EQ (l.layer.stack.size(), 1u) << "the answer comes before the box goes";
        l.controller.addPopupMessage (T::midiImportFailed, "second", [&] (int) { order.push_back ("second"); });
        order.push_back ("stack " + juce::String ((int) l.layer.stack.size()));
    });
    // No messages are pumped before this check: a message added on the message thread shows its
    // box at once.
    ASSERT_EQ (l.layer.stack.size(), 1u);

    l.input->click (*l.layer.getTopPopup()->yesButton);
    ASSERT_EQ (l.layer.stack.size(), 1u) << "the new box on top, the answered one removed from under it";
    EXPECT_EQ (l.layer.getTopPopup()->type, T::midiImportFailed);
    // "stack 2" proves that the new box was already up inside the callback. "second" is missing
    // because nobody has closed that box.
    EXPECT_EQ (order, std::vector<juce::String> ({ "answered 1", "stack 2" }));
}

TEST (Popups, QueuedBeforeTheEditorAndFromOtherThreadsAppearInOrder)
{
    ProcessorRig rig;
    auto& manager = rig.manager();
    std::vector<int> answers;
    manager.addPopupMessage (T::presetLoadFailed, "one", [&] (int v) { answers.push_back (v); });
    // Joining at once fixes the order: "two" is added from another thread, but certainly after
    // "one".
    std::thread ([&] { manager.addPopupMessage (T::confirmPresetDelete, "two", [&] (int v) { answers.push_back (v); }); }).join();
    // Even after pumping, both messages must still wait in the queue, as there is no editor to
    // show them.
    pumpMessages (20);
    ASSERT_EQ (manager.popupController.queue.size(), 2u);

    // Set before the editor is created, because the bounds checked further down follow from this
    // size.
    manager.editorSize = { 1024, 768 };
    std::unique_ptr<KvEditor> editor (dynamic_cast<KvEditor*> (rig.proc().createEditorIfNeeded()));
    DesktopWindow window (*editor);
    PeerInput input (*editor);
    // Refers into the editor, so it must not be used after `editor.reset()`.
    auto& layer = *editor->popupComponent;
    // Checked without pumping, so the queue must have been drained while the editor was being
    // constructed.
    ASSERT_EQ (layer.stack.size(), 2u);
    EXPECT_EQ (layer.stack[0]->type, T::presetLoadFailed) << "the older underneath";
    EXPECT_EQ (layer.stack[1]->type, T::confirmPresetDelete);
    EXPECT_TRUE (layer.isVisible());
    // Focus may arrive a few messages after the window opens, hence the polling.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return focusForKeys (*layer.stack[1]); }));

    // In the editor the layer covers the inner area; boxes are half its width, a quarter of its height.
    EXPECT_EQ (layer.getBounds(), juce::Rectangle<int> (1, 1, 1022, 766));
    // From a layer of 1022 x 766: the width is 511 and the height 191.5, rounded to 192. Left is
    // 255.5, rounded to 256, and top is 287.25, rounded to 287.
    EXPECT_EQ (layer.stack[1]->getBounds(), juce::Rectangle<int> (256, 287, 511, 192));

    // A message from another thread while the editor is open.
    std::thread ([&] { manager.addPopupMessage (T::packExportFailed, "three", {}); }).join();
    // A message from another thread is not expected to show at once, so the stack is polled while
    // messages run.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return layer.stack.size() == 3; }));

    // Closes "three", which brings "two" to the top for the next click. Only "two" adds to the
    // answers, with 0 for No, and "one" stays open.
    input.click (*layer.getTopPopup()->okButton);
    input.click (*layer.getTopPopup()->noButton);
    EXPECT_EQ (answers, std::vector<int> ({ 0 }));
    ASSERT_EQ (layer.stack.size(), 1u);

    // Boxes still open when the editor goes are destroyed unanswered.
    editor.reset();
    // A callback that was posted late would run here and show up in the answers.
    pumpMessages (20);
    EXPECT_EQ (answers, std::vector<int> ({ 0 }));
}

TEST (Popups, PackDeleteMidiImportAndAComboPopupInTheEditorScreenshots)
{
    for (const auto size : { juce::Point<int> (1024, 768), juce::Point<int> (2048, 1536) })
    {
        const auto name = juce::String (size.x) + "x" + juce::String (size.y);
        SCOPED_TRACE (name);
        EditorFixture f (size);
        auto& layer = *f.editor->popupComponent;

        for (auto type : { T::confirmPackDelete, T::midiImportChoice })
        {
            f.manager().addPopupMessage (type, "Drum Pack", {});
            ASSERT_NE (layer.getTopPopup(), nullptr);
            // The layer's margin grows with the height but is at least one pixel: 768 gives 1.92,
            // cut to 1, and 1536 gives 3.84, cut to 3.
            const int m = juce::jmax (1, (int) (size.y * 0.25 / 100.0));
            const int lw = size.x - 2 * m, lh = size.y - 2 * m;
            // Recomputes the box in editor coordinates. At 1024 x 768 this gives (257, 288, 511,
            // 192), and at 2048 x 1536 (513, 577, 1021, 382), as halves round to the even number.
            const juce::Rectangle<int> expected (m + juce::roundToInt ((lw - lw * 0.5) * 0.5), m + juce::roundToInt ((lh - lh * 0.25) * 0.5),
                                                 juce::roundToInt (lw * 0.5), juce::roundToInt (lh * 0.25));
            EXPECT_EQ (layer.getTopPopup()->getBounds() + layer.getPosition(), expected);

            const auto shot = saveScreenshot (*f.editor, "popup-" + juce::String ((int) type) + "-" + name);
            EXPECT_EQ (checkFilledRectangle (shot, expected, juce::Colour (0xff36394c)), "");
            EXPECT_NE (shot.getPixelAt (m + 2, m + 2), windowBackground) << "the editor is dimmed";
            // Removes this box so that the next type is shown and photographed alone.
            layer.closePopup (layer.getTopPopup());
        }

        // A combo in the editor opens its popup inside the editor, with the shadow strips behind it.
        KvScaleComboLAF look (f.editor->defaultLookAndFeel.uiScale);
        // Declared after the fixture and the look, so it is destroyed before both.
        juce::ComboBox combo;
        combo.setLookAndFeel (&look);
        // Ids start at 1 because a ComboBox uses 0 for "nothing selected".
        for (int i = 1; i <= 4; ++i)
            combo.addItem ("Item " + juce::String (i), i);
        combo.setBounds (size.x / 2, size.y / 2, size.x / 8, size.y / 40);
        f.editor->addAndMakeVisible (combo);
        f.input->click (combo);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return look.popupShadower.getShadowWindows().size() == 4; }, 2000));
        // The strips know the component they follow, which gives the popup without searching the
        // editor's children.
        auto* popup = look.popupShadower.getShadowWindows()[0]->target.get();
        ASSERT_NE (popup, nullptr);
        // The menu fades in, and the pixel colours checked below hold only at full opacity.
        pumpMessagesUntil ([&] { return popup->getAlpha() == 1.0f; }, 2000);
        EXPECT_EQ (popup->getParentComponent(), f.editor.get());
        // The strip at index 3 lies along the bottom edge, as wide as the popup and 6 pixels high.
        EXPECT_EQ (look.popupShadower.getShadowWindows()[3]->getBounds(), popup->getBounds().withY (popup->getBottom()).withHeight (6));
        const auto shot = saveScreenshot (*f.editor, "combo-popup-" + name);
        EXPECT_EQ (shot.getPixelAt (popup->getX() + popup->getWidth() / 2, popup->getY() + 3), juce::Colour (0xff292c3a));
        EXPECT_FLOAT_EQ (look.popupShadower.getShadowWindows()[0]->cornerRadius(), (float) size.y * 0.005f);
        juce::PopupMenu::dismissAllActiveMenus();
        // The menu closes through messages. The strips belong to `look`, so they should be gone
        // before it is destroyed at the end of this round.
        pumpMessagesUntil ([&] { return look.popupShadower.getShadowWindows().empty(); }, 2000);
        combo.setLookAndFeel (nullptr);
    }
}

// The sink must take over what was queued before it existed as well as what comes later, in order
// of arrival.
TEST (Popups, SinkRecordsAndAnswersMessages)
{
    ProcessorRig rig;
    rig.manager().addPopupMessage (T::presetLoadFailed, "before", {});
    PopupSink sink (rig.manager().popupController);
    // A value that is never sent as an answer, so a callback that did not run is noticed.
    int answered = -5;
    rig.manager().addPopupMessage (T::confirmPresetDelete, "after", [&] (int v) { answered = v; });
    ASSERT_EQ (sink.messages.size(), 2u);
    EXPECT_EQ (sink.messages[0].text, "before");
    EXPECT_EQ (sink.messages[1].type, T::confirmPresetDelete);
    EXPECT_TRUE (sink.answer (1, 1));
    EXPECT_EQ (answered, 1);
    EXPECT_FALSE (sink.answer (1, 0)) << "answered once";
    EXPECT_TRUE (sink.answer (0, 0)) << "a message without a callback can be answered too";
}

//==================================================================================================
TEST (DrawableButton, ImageSquareTable)
{
    // One button size with its inset and offsets, and the image square that must come out.
    struct Case
    {
        int w, h, inset;
        float offX, offY;
        juce::Rectangle<float> expected;
    };
    // The side is the height less the inset at both ends, never below 0, and is centred before the
    // offsets. Last row: 40 less 30 % twice is 16; x is (100 - 16) / 2 + 10 % of 100 = 52, y is
    // (40 - 16) / 2 + 25 % of 40 = 22.
    const Case cases[] = {
        { 100, 100, 38, 0.0f, 0.0f, { 38.0f, 38.0f, 24.0f, 24.0f } }, // 24 % of the height, centred
        { 200, 100, 38, 0.0f, 0.0f, { 88.0f, 38.0f, 24.0f, 24.0f } }, // wider: centred horizontally
        { 50, 100, 10, 0.0f, 0.0f, { -15.0f, 10.0f, 80.0f, 80.0f } }, // taller: sized from the height
        { 100, 100, 50, 0.0f, 0.0f, { 50.0f, 50.0f, 0.0f, 0.0f } },   // no image area
        { 100, 100, 60, 0.0f, 0.0f, { 60.0f, 60.0f, 0.0f, 0.0f } },
        { 100, 40, 30, 10.0f, 25.0f, { 52.0f, 22.0f, 16.0f, 16.0f } }, // offsets in % of width and height
    };
    for (const auto& c : cases)
    {
        KvDrawableButton b ("b", juce::DrawableButton::ImageFitted);
        b.imageInsetPercent = c.inset;
        b.imageOffsetXPercent = c.offX;
        b.imageOffsetYPercent = c.offY;
        b.setSize (c.w, c.h);
        EXPECT_EQ (b.getImageBounds(), c.expected) << c.w << "x" << c.h << " inset " << c.inset;
    }
}

TEST (DrawableButton, BackgroundOnlyWhenNotTransparentAndCallbacksAfterTheFramework)
{
    // Paints into a cleared image of the button's size without a window, so alpha 0 means that
    // nothing was drawn there.
    const auto draw = [] (KvDrawableButton& b) {
        juce::Image image (juce::Image::ARGB, b.getWidth(), b.getHeight(), true);
        juce::Graphics g (image);
        b.paintEntireComponent (g, false);
        return image;
    };

    KvDrawableButton b ("b", juce::DrawableButton::ImageFitted);
    b.setSize (60, 40);
    // With this colour transparent too, switching the toggle on cannot bring in a background of
    // the framework's own.
    EXPECT_EQ (b.findColour (juce::DrawableButton::backgroundOnColourId), juce::Colours::transparentBlack);
    b.cornerBasis = 0;
    b.cornerPercent = 50.0f;
    b.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (draw (b).getPixelAt (30, 20).getAlpha(), 0) << "transparent: nothing drawn, toggled or not";

    b.backgroundColour = juce::Colours::red;
    auto rounded = draw (b);
    // The background fills a centred square as high as the button: (60 - 40) / 2 = 10 pixels stay
    // free on the left and right, which is why (5, 20) is empty.
    EXPECT_EQ (rounded.getPixelAt (30, 20), juce::Colours::red) << "the square (10, 0, 40, 40)";
    EXPECT_EQ (rounded.getPixelAt (5, 20).getAlpha(), 0);
    EXPECT_EQ (rounded.getPixelAt (10, 0).getAlpha(), 0) << "rounded corner";
    // The corner percentage is still 50, so the basis alone switches the rounding off.
    b.cornerBasis = 4;
    EXPECT_EQ (draw (b).getPixelAt (10, 0), juce::Colours::red) << "square corners";

    // Press and release through a window: the callbacks see the framework's state.
    juce::Component top;
    top.setSize (100, 60);
    top.addAndMakeVisible (b);
    // Undoes the toggle from the drawing checks without notifying, so the log holds only what the
    // click causes.
    b.setToggleState (false, juce::dontSendNotification);
    DesktopWindow window (top);
    PeerInput input (top);
    std::vector<juce::String> log;
    b.onClick = [&] { log.push_back ("click"); };
    b.onMouseDown = [&] { log.push_back (b.isDown() ? "down (pressed)" : "down"); };
    b.onMouseUp = [&] { log.push_back ("up"); };
    input.click (b);
    // `onMouseDown` already sees the button pressed, and on release the framework's click comes
    // before `onMouseUp`.
    EXPECT_EQ (log, std::vector<juce::String> ({ "down (pressed)", "click", "up" }));
}

TEST (DrawableButton, EveryImageKeyTheInterfaceUsesIsRegistered)
{
    // The keys handed to the registry in the interface's sources, found by their call forms.
    const auto sourceRoot = juce::File (LURVEX_TEST_DATA_DIR).getParentDirectory().getParentDirectory().getChildFile ("src/ui");
    // Group 2 is the first key and group 4 the optional second one. Only keys written as string
    // literals in the call are found; a key passed in a variable is not checked.
    const std::regex call (R"re((getDrawable|setImagesFromRegistry)\s*\(\s*"([^"]+)"(\s*,\s*"([^"]+)")?)re");
    std::set<std::string> keys;
    for (const auto& file : sourceRoot.findChildFiles (juce::File::findFiles, true, "*.cpp;*.h"))
    {
        const auto text = file.loadFileAsString().toStdString();
        // The iterator points into `text`, so the string has to be a named variable that lives
        // through the loop.
        for (std::sregex_iterator it (text.begin(), text.end(), call), end; it != end; ++it)
        {
            keys.insert ((*it)[2]);
            if ((*it)[4].matched)
                keys.insert ((*it)[4]);
        }
    }
    // Without this, a wrong source path or a pattern that no longer matches would leave the set
    // empty and the test would pass having checked nothing.
    EXPECT_GE (keys.size(), 2u) << "at least the import box's close images";

    // Paired with the release at the end. The checks between are EXPECTs, which carry on after a
    // failure, so the release is still reached.
    DrawableRegistry::acquire();
    for (const auto& key : keys)
    {
        EXPECT_NO_THROW (getDrawable (key)) << key;
        EXPECT_NE (getDrawable (key), nullptr) << key;
    }
    // An unknown key throws instead of returning null, so a misspelt key in the interface would
    // surface as an exception.
    EXPECT_THROW (getDrawable ("no-such-image"), std::out_of_range);
    DrawableRegistry::release();
}
