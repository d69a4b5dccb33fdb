#pragma once

#include "model/manager/KvPopupController.h"
#include "ui/common/KvDrawableButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The popup layer over the editor's inner area. It takes the messages queued with the manager's
// popup controller one by one (those queued before it existed first), shows each as a box with a
// title, a text and buttons, stacks the boxes (the newest on top) and passes the number of the
// pressed button to the sender's callback before the box goes. While any box is open the layer
// is visible, dims the editor and takes every click; with none it is hidden.
class KvPopupComponent : public juce::Component, public KvPopupController::Listener, private juce::AsyncUpdater
{
public:
    // One box. It is the look-and-feel of its own text buttons.
    class Popup : public juce::Component, private juce::LookAndFeel_V4
    {
    public:
        Popup (KvPopupComponent* owner, KvPopupType type, juce::String message, std::function<void (int)> callback);
        ~Popup() override;

        void paint (juce::Graphics&) override;
        void resized() override;
        bool keyPressed (const juce::KeyPress&) override;

        // The fixed text of the type with the message's text argument, as the label shows it.
        static juce::String textFor (KvPopupType type, const juce::String& message);
        static juce::String titleFor (KvPopupType type);

        // The button Escape and Return click, and the one a click on the dimmed area clicks
        // (null when the box has none).
        juce::Button* getEscapeButton() const;
        juce::Button* getReturnButton() const;
        juce::Button* getOutsideClickButton() const;

        const KvPopupType type;
        KvPopupComponent* const owner;
        std::unique_ptr<juce::Label> label;
        std::unique_ptr<juce::TextButton> okButton, yesButton, noButton, cancelButton, rescanButton, closeButton,
            importToSequencerButton, createWholeRiffButton, importAsIsButton;
        std::unique_ptr<KvDrawableButton> closeImageButton;

    private:
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override {}

        std::unique_ptr<juce::TextButton> makeButton (const juce::String& text, int answer, const std::function<void (int)>& callback);

        JUCE_DECLARE_NON_COPYABLE (Popup)
    };

    explicit KvPopupComponent (KvPopupController& controller);
    ~KvPopupComponent() override;

    void showPopup (KvPopupType type, juce::String message, std::function<void (int)> callback);
    void bringToFront();
    void closePopup (Popup* popup);

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    void popupMessageAdded() override;

    Popup* getTopPopup() const { return stack.empty() ? nullptr : stack.back().get(); }

    KvPopupController& controller;
    std::vector<std::unique_ptr<Popup>> stack;

private:
    void showQueuedMessages();
    void handleAsyncUpdate() override;

    // Closed boxes wait here until the click that closed them has returned: the click handler that
    // answered runs inside one of the box's own buttons.
    std::vector<std::unique_ptr<Popup>> closed;

    JUCE_DECLARE_NON_COPYABLE (KvPopupComponent)
};
