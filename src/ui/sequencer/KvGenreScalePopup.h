#pragma once

#include "ui/sequencer/KvScaleGrid.h"
#include "ui/sequencer/KvScalePopupLook.h"
#include "ui/sequencer/KvScaleTargets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

class KvManager;

// The styles tab's scale picker: a click previews the scale on all six riffs and tells the tab;
// SELECT (or a double-click) keeps it, CLOSE puts the riffs back. No lock, no undo step, no custom
// scales. Hiding it any other way keeps the last preview.
class KvGenreScalePopup : public juce::Component, private KvScalePopupLook
{
public:
    KvGenreScalePopup (KvManager& manager, std::function<void()> onPreview, std::function<void()> onClose);
    ~KvGenreScalePopup() override;

    // Called by the tab after it starts the fade-in: the grid refreshed, the selected riff's scale
    // in view, the six riffs taken as they are now.
    void prepareToShow();

    std::uint16_t getInitialScaleId() const noexcept { return initialScaleId; }
    std::uint16_t getPreviewScaleId() const noexcept { return previewScaleId; }
    GenreScaleGrid& getGrid() noexcept { return grid; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::TextButton& getSelectButton() noexcept { return selectButton; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }

    void resized() override;
    void paint (juce::Graphics&) override;

private:
    void stashScaleTargets();
    void restoreScaleTargets();
    void applyScaleToTargets (std::uint16_t id);
    void previewScale (std::uint16_t id);
    void select();
    void close();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    KvManager& manager;
    std::uint16_t initialScaleId = 0;
    std::uint16_t previewScaleId = 0;
    GenreScaleGrid grid;
    juce::Viewport viewport;
    juce::TextButton selectButton { "SELECT" };
    juce::TextButton closeButton { "CLOSE" };
    juce::DropShadowEffect shadow;
    std::function<void()> onPreview;
    std::function<void()> onClose;
    KvScaleTargets scaleTargets;

    JUCE_DECLARE_NON_COPYABLE (KvGenreScalePopup)
};
