#pragma once

#include "ui/pianoroll/KvAggregateComponent.h"
#include "ui/sequencer/KvGenreScalePopup.h"
#include "ui/sequencer/KvMultiToggle.h"
#include "ui/sequencer/KvScaleComboLAF.h"
#include "ui/sequencer/KvScaleTargets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class KvManager;

// One style's picture card: the picture fills the rounded card, the selected card is outlined, and
// a release after the pointer moved (a drag of the scrolling area) is no click.
class StyleCardButton : public juce::TextButton
{
public:
    explicit StyleCardButton (const juce::Drawable* picture) : image (picture) {}

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    void mouseUp (const juce::MouseEvent&) override;

    // The rounded card inside a button of this size.
    static juce::Rectangle<float> cardShape (float w, float h);

    const juce::Drawable* image = nullptr;
};

// The cards in two columns, cached as an image.
class ViewportComponent : public juce::Component
{
public:
    ViewportComponent();

    void addButton (int styleIndex, const juce::String& displayName, const juce::String& imageName, bool selected);
    void clearButtons();
    int getNumButtons() const noexcept { return (int) cards.size(); }
    StyleCardButton& getButton (int i) noexcept { return *cards[(std::size_t) i]; }

    // The card rectangle of card k in a holder of width w.
    static juce::Rectangle<int> cardBounds (int k, float w);

    void resized() override;

    std::function<void (int, bool)> onStyleSelected;

private:
    std::vector<std::unique_ptr<StyleCardButton>> cards;
};

class SearchLAF : public juce::LookAndFeel_V4
{
public:
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}
};

class PreviewLAF : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override {}
};

class ButtonLAF : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override {}
};

class RootScaleLAF : public KvScaleComboLAF
{
public:
    void drawComboBox (juce::Graphics&, int width, int height, bool down, int, int, int, int, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override {}
};

// The styles tab (the editor's view 7): picks the style that riff generation uses.
class KvGenrePanel : public juce::Component, public juce::TextEditor::Listener
{
public:
    struct StyleRow
    {
        const char* displayName;
        const char* tag;
        const char* imageName;
    };
    static constexpr int numStyles = 6;
    static constexpr int defaultStyle = 5;
    static const std::array<StyleRow, numStyles> styleTable;

    using RootScaleBar = KvAggregateComponent<KvMultiToggle, juce::ComboBox, juce::TextButton>;

    explicit KvGenrePanel (KvManager& manager);
    ~KvGenrePanel() override;

    void prepareToShow();
    void stopPreview();
    void cancelChanges();
    // Generates the acting riffs anew in the selected style with the tab's root and scale, as the
    // dice would, in one undo step; the tab stays open and CANCEL keeps the result.
    void makeNewRiff();
    void selectStyle (int index, bool toggleState);
    void rebuildStyleCards();
    void updateScaleButtonText();

    // The row selected when the tab opens with this tag: by tag, then display name, ignoring case;
    // the default style when none matches.
    static int styleIndexForTag (const juce::String& tag);
    int getSelectedStyle() const;

    void textEditorTextChanged (juce::TextEditor&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    std::array<bool, numStyles> selectedStyles {};
    std::array<bool, numStyles> stashedStyles {};
    KvManager& manager;

private:
    SearchLAF searchLAF;
    PreviewLAF previewLAF;
    ButtonLAF buttonLAF;
    RootScaleLAF rootScaleLAF;

public:
    juce::TextEditor searchField;
    juce::Viewport cardViewport;
    ViewportComponent* cardHolder = nullptr;
    juce::TextButton previewButton;
    juce::TextButton makeNewRiffButton { "MAKE NEW RIFF" };
    RootScaleBar rootScaleBar;
    KvMultiToggle& lockToggle;
    juce::ComboBox& rootCombo;
    juce::TextButton& scaleButton;
    juce::TextButton useThisButton { "USE THIS" };
    juce::TextButton cancelButton { "CANCEL" };
    std::unique_ptr<KvGenreScalePopup> scalePopup;
    bool libraryShown = false;

private:
    void togglePreview();
    void scalePopupClicked();
    juce::Rectangle<int> scalePopupBounds() const;
    void writeStyleTag (int index);
    void stashSelectedRiff();
    bool stashedRiffDiffers() const;

    juce::ColourGradient backgroundGradient;
    // The tab's own snapshot of the selected riff, taken on opening: CANCEL's target, which no
    // scale picker's preview replaces.
    KvScaleTargets::Target stash;
    int stashedRiff = 0;
    bool rebuildPending = false;

    JUCE_DECLARE_NON_COPYABLE (KvGenrePanel)
};
