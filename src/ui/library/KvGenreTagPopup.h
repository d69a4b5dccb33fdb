#pragma once

#include "ui/common/KvDrawableButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The genre chooser of the library: a framed panel titled "Genre" with a close button and one
// toggle button per entry of the genre list ("-" first, tag 0), eight to a row. The save panel's
// tag selectors and the preset rows' tag boxes both open it (each as its own TagPopup). It only
// reports: the owner decides what a chosen tag does and when the popup hides.
class KvGenreTagPopup : public juce::Component
{
public:
    // One genre: lit (toggled on) when it is the tag of the slot being edited.
    class TagPopupButton : public juce::Button
    {
    public:
        TagPopupButton (const juce::String& name, std::uint8_t tagIndex);
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        std::uint8_t tag = 0;
        juce::String genreName;
    };

    KvGenreTagPopup();
    ~KvGenreTagPopup() override;

    void addButton (const juce::String& name, std::uint8_t tag);
    // Lights exactly the button of the tag, without notification.
    void lightTag (std::uint8_t tag);
    // Takes the popup out of its parent into the new one (above its other children, without
    // the focus), shown or hidden.
    void moveTo (juce::Component& newParent, bool visible);
    // The button of the tag, null when there is none.
    TagPopupButton* buttonFor (std::uint8_t tag) const;

    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void (std::uint8_t)> onTagSelected;
    std::function<void()> onClose;
    std::uint8_t selectedTag = 0;
    KvDrawableButton closeButton { {}, juce::DrawableButton::ImageFitted };
    std::vector<std::unique_ptr<TagPopupButton>> buttons;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvGenreTagPopup)
};
