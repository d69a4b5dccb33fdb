#pragma once

#include "ui/common/KvDrawableButton.h"
#include "ui/library/KvGenreTagGrid.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

// A genre chooser of the library: a framed panel with a title, a close button and the grid of
// genre toggles, eight to a row. By default it picks one tag, titled "Genre" with "-" first
// (tag 0): the save panel's tag selectors and the preset rows' tag boxes each open one as their
// TagPopup. The genre filter's popup is the same panel choosing up to three tags. It only
// reports: the owner decides what a choice does and when the popup hides.
class KvGenreTagPopup : public juce::Component
{
public:
    using TagPopupButton = KvGenreTagGrid::TagButton;

    // How the close button's header cell is measured from the header height: the filter popup
    // rounds it to the nearest pixel, the tag popups truncate it.
    enum class CloseCell
    {
        truncated,
        rounded
    };

    KvGenreTagPopup();
    KvGenreTagPopup (KvGenreTagGrid::Choice choice, const juce::String& title, CloseCell closeCell);
    ~KvGenreTagPopup() override;

    // Single choice: lights exactly the button of the tag, without notification.
    void lightTag (std::uint8_t tag) { grid.lightTag (tag); }
    // The button of the tag, null when there is none.
    TagPopupButton* buttonFor (std::uint8_t tag) const { return grid.buttonFor (tag); }
    // Takes the popup out of its parent into the new one (above its other children, without
    // the focus), shown or hidden.
    void moveTo (juce::Component& newParent, bool visible);

    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void()> onClose;
    std::uint8_t selectedTag = 0;
    const juce::String title;
    const CloseCell closeCell;
    KvDrawableButton closeButton { {}, juce::DrawableButton::ImageFitted };
    KvGenreTagGrid grid;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvGenreTagPopup)
};
