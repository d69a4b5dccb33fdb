#pragma once

// The grid of genre toggles that chooses up to three genre tags: the library's genre filter
// popup uses it, and so can every other place that picks a preset's tags.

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

    // One genre; clicking toggles it.
    class TagButton : public juce::Button
    {
    public:
        TagButton (std::uint8_t genreIndex, const juce::String& genreName);
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

        std::uint8_t genre;
        juce::String text;
    };

    // One button per genre 1 .. n-1 of genreNames, in list order.
    KvGenreTagGrid();

    // Takes the tags and sets every button to match, without notification.
    void setTags (const Tags& tags);
    // After a button's click flipped it: a fourth tag is refused (the button goes off again and
    // nothing is called); otherwise the genre fills the first empty slot or leaves its slot, the
    // others keep their places, and onTagsChanged is called.
    void toggleTag (TagButton& button);

    void resized() override;

    std::function<void (const Tags&)> onTagsChanged;
    Tags selectedTags { 0, 0, 0 };
    std::vector<std::unique_ptr<TagButton>> tagButtons;

    // The grid's measures, in pixels, set by the owner before it lays the grid out: eight
    // columns of equal width, rows of rowHeight.
    float rowHeight = 20.0f;
    float columnGap = 4.0f;
    float rowGap = 4.0f;
    static constexpr int columns = 8;

private:
    void syncButtons();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvGenreTagGrid)
};
