#pragma once

// The grid of genre toggles behind every genre chooser of the library: the genre filter's popup
// (up to three tags at once) and the tag popups of the save panel and the preset rows (one tag
// for one slot, with "-" first for none).

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class KvGenreTagGrid : public juce::Component
{
public:
    using Tags = std::array<std::uint8_t, 3>;

    enum class Choice
    {
        // One tag for one slot: "-" (tag 0) leads the genres, a click only reports its tag
        // (onTagSelected) and the owner lights what it wants with lightTag.
        single,
        // Up to three tags at once: one button per genre, clicks toggle (toggleTag).
        upToThree
    };

    // One genre; clicking toggles it.
    class TagButton : public juce::Button
    {
    public:
        TagButton (const juce::String& name, std::uint8_t tagIndex);
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

        std::uint8_t tag = 0;
        juce::String genreName;
    };

    // One button per genre 1 .. n-1 of genreNames, in list order, after "-" for a single choice.
    explicit KvGenreTagGrid (Choice choice);

    const Choice choice;

    // Up to three: takes the tags and sets every button to match, without notification.
    void setTags (const Tags& tags);
    // Up to three, after a button's click flipped it: a fourth tag is refused (the button goes
    // off again and nothing is called); otherwise the genre fills the first empty slot or leaves
    // its slot, the others keep their places, and onTagsChanged is called.
    void toggleTag (TagButton& button);

    // Single: lights exactly the button of the tag, without notification.
    void lightTag (std::uint8_t tag);
    // The button of the tag, null when there is none.
    TagButton* buttonFor (std::uint8_t tag) const;

    void resized() override;

    std::function<void (const Tags&)> onTagsChanged;
    std::function<void (std::uint8_t)> onTagSelected;
    Tags selectedTags { 0, 0, 0 };
    std::vector<std::unique_ptr<TagButton>> buttons;

    // The grid's measures, in pixels, set by the owner before it lays the grid out: eight
    // columns of equal width, rows of rowHeight.
    float rowHeight = 20.0f;
    float columnGap = 4.0f;
    float rowGap = 4.0f;
    static constexpr int columns = 8;

private:
    void addButton (const juce::String& name, std::uint8_t tag);
    void syncButtons();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvGenreTagGrid)
};
