#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class KvManager;

// One scale of a scale grid: a toggle button whose release after a drag is not a click, so that
// the list scrolls under a dragging finger or mouse without picking a scale.
class ScaleButton : public juce::TextButton
{
public:
    ScaleButton() = default;

    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    std::function<void()> onDoubleClick;
};

// The genre scale popup's button: the same behaviour, text on one line.
class GenreScaleButton : public ScaleButton
{
};

// Every scale as one toggle in a radio group: the 67 built-in scales in table order, then the user
// scales in list order, six to a row; the selected riff's scale is on. A click on a scale that is
// (or becomes) on and a double-click are reported to the owner. The owner puts the grid into a
// viewport and sizes it: seven rows show at a time.
class ScaleGrid : public juce::Component, private juce::LookAndFeel_V4
{
public:
    static constexpr int radioGroup = 10009;
    static constexpr int columns = 6;

    using ClickCallback = std::function<void (bool isBuiltIn, std::uint16_t scaleId)>;
    using DoubleClickCallback = std::function<void (std::uint16_t scaleId)>;

    ScaleGrid (KvManager& manager, ClickCallback onScaleClicked, DoubleClickCallback onScaleDoubleClicked);
    ~ScaleGrid() override;

    // Brings the user buttons in line with the user list (removing from the end, relabelling in
    // order), switches on the selected riff's scale only (none when it has no button) and lays the
    // grid out again.
    void refresh();

    void resized() override;

    // The cell (row, column, from 0) of the button at a position: built-in row i sits at position
    // i, except that "Blues" and "Major"/"Minor" trade places so the first row reads Chromatic,
    // Major, Minor, Blues; user button k sits at position 67 + k.
    static juce::Point<int> cellOfBuiltIn (int tableRow);
    static juce::Point<int> cellOfPosition (int position);
    // ceil((67 + user scales) / 6).
    static int rowsFor (std::size_t numUserScales);

    ScaleButton& getBuiltInButton (int tableRow) { return *builtInButtons[(std::size_t) tableRow]; }
    int getNumUserButtons() const { return (int) userButtons.size(); }
    ScaleButton& getUserButton (int index) { return *userButtons[(std::size_t) index]; }
    // The button that is on, searching the built-in buttons first; null when none is.
    ScaleButton* getSelectedButton();
    // The button standing for a scale id, or null.
    ScaleButton* findButton (std::uint16_t scaleId);

protected:
    ScaleGrid (KvManager& manager, ClickCallback onScaleClicked, DoubleClickCallback onScaleDoubleClicked,
               int maxTextLines, std::function<std::unique_ptr<ScaleButton>()> createButton);

private:
    void setUpButton (ScaleButton& button, bool isBuiltIn, std::uint16_t scaleId);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

    KvManager& manager;
    ClickCallback onScaleClicked;
    DoubleClickCallback onScaleDoubleClicked;
    const int maxTextLines;
    std::function<std::unique_ptr<ScaleButton>()> createButton;
    std::array<std::unique_ptr<ScaleButton>, 67> builtInButtons;
    std::vector<std::unique_ptr<ScaleButton>> userButtons;

    JUCE_DECLARE_NON_COPYABLE (ScaleGrid)
};

// The styles tab's scale grid: the same grid with one line of text per button.
class GenreScaleGrid : public ScaleGrid
{
public:
    GenreScaleGrid (KvManager& manager, ClickCallback onScaleClicked, DoubleClickCallback onScaleDoubleClicked);
};
