#pragma once

#include "engine/KvGlobalSettingsManager.h"
#include "model/manager/KvManager.h"
#include "ui/common/KvDefaultLAF.h"
#include "ui/sequencer/KvSequencerPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class KvProcessor;
class KvHeaderPanel;
class KvControlPanel;
class KvSequencerPanel;
class KvBottomPanel;
class KvSettingsPanel;
class KvInfoPanel;
class KvMidiMappingPanel;
class KvRiffViewOverlay;
class KvLibraryPanel;
class KvGenrePanel;
class KvPopupComponent;
class KvWarningComponent;

namespace kv_editor_detail
{
class OverlayBackdrop;

// Counts the editor as a user of the shared image registry while it exists.
struct ImageRegistryUser
{
    ImageRegistryUser();
    ~ImageRegistryUser();
    ImageRegistryUser (const ImageRegistryUser&) = delete;
    ImageRegistryUser& operator= (const ImageRegistryUser&) = delete;
};

// The tooltip window of the editor. While the display hints are off it finds no tip at all: the
// "never" delay alone is not enough, since the framework adds it to a millisecond counter that
// wraps after weeks of uptime.
class HintTooltipWindow : public juce::TooltipWindow
{
public:
    explicit HintTooltipWindow (juce::Component* parent) : juce::TooltipWindow (parent) {}

    void setHintsEnabled (bool enabled, int delayMs);
    bool areHintsEnabled() const noexcept { return hintsEnabled; }
    int getDelayMs() const noexcept { return delayMs; }

    juce::String getTipFor (juce::Component&) override;

private:
    bool hintsEnabled = true;
    int delayMs = 700;
};
} // namespace kv_editor_detail

// The processor's editor and the root of the interface. It owns every panel, lays them out in
// proportion to its height (design size 1024 x 768, always 4:3), and switches between the main
// layout and one full-area view at a time (settings, library, info, MIDI learn, styles). Closed
// view panels stay its children, hidden and parked above its top edge. Above everything lie the
// piano-roll overlay with its backdrop, the popup layer and the fading warning.
class KvEditor : public juce::AudioProcessorEditor,
                 public juce::Button::Listener,
                 public KvManager::Listener,
                 public KvGlobalSettingsManager::Listener
{
public:
    enum View
    {
        Main = 0,
        Settings = 1,
        Library = 2,
        Info = 5,
        MidiLearn = 6,
        Styles = 7,
    };

    static constexpr int tooltipDelayMs = 800;
    static constexpr int tooltipsNeverMs = 0x7fffffff;
    static constexpr int minWidth = 256, minHeight = 144, maxWidth = 4096, maxHeight = 2304;

    explicit KvEditor (KvProcessor& processor);
    ~KvEditor() override;

    void showLibraryPanel (bool saveMode);
    void closeCurrentView();
    void toggleStylesView();
    void focusEditorForKeyboardInput();

    // The size the editor takes for a stored one: the largest size its constrainer gives that fits
    // inside it (the smallest such size when none fits). A size the constrainer gave is kept.
    static juce::Point<int> constrainedEditorSize (int width, int height);
    // The size limits and the fixed 4:3 proportion of the editor's window.
    static void configureSizeConstrainer (juce::ComponentBoundsConstrainer&);

    //==============================================================================================
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    // The background drawn live: window fill, gradient box, header box and, where nothing painted
    // before the sequencer panel reaches under it, the panel's own background. paint() blits a
    // cached copy of it; tests compare the two pixel by pixel.
    void paintBackground (juce::Graphics&);
    // Off, every frame draws the editor's background live and the sequencer panel its own, as
    // without any cache: tests compare whole frames both ways.
    bool cachesBackground = true;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    void buttonClicked (juce::Button*) override;

    void editorSizeChanged (int width, int height) override;
    void warningPosted (const juce::String& text) override;
    void instrumentUIRequested() override;

    void displayHintsChanged (bool enabled) override;

    //==============================================================================================
    // Members, in construction order.

    kv_editor_detail::ImageRegistryUser imageRegistryUser;
    float uiScaleValue = 1.0f;
    KvDefaultLAF defaultLookAndFeel;
    KvProcessor& processor;
    KvManager& manager;

    std::unique_ptr<KvHeaderPanel> headerPanel;
    std::unique_ptr<KvControlPanel> controlPanel;
    std::unique_ptr<KvSequencerPanel> sequencerPanel;
    std::unique_ptr<KvBottomPanel> bottomPanel;
    std::unique_ptr<KvSettingsPanel> settingsPanel;
    std::unique_ptr<KvInfoPanel> infoPanel;
    std::unique_ptr<KvMidiMappingPanel> midiMappingPanel;
    std::unique_ptr<kv_editor_detail::OverlayBackdrop> overlayBackdrop;
    std::unique_ptr<KvRiffViewOverlay> riffViewOverlay;
    std::unique_ptr<KvLibraryPanel> libraryPanel;
    std::unique_ptr<KvGenrePanel> genrePanel;
    std::unique_ptr<KvPopupComponent> popupComponent;
    std::unique_ptr<KvWarningComponent> warningComponent;

    int currentView = Main;
    juce::Rectangle<int> viewBounds;
    juce::Rectangle<int> infoBounds;

    kv_editor_detail::HintTooltipWindow tooltipWindow { this };

    // The backdrop as a plain component (its class is local to the editor's source file).
    juce::Component* getOverlayBackdrop() const noexcept;
    // Where the backdrop draws the overlay's shadow, in editor coordinates.
    juce::Rectangle<int> getOverlayTargetBounds() const noexcept;

private:
    // Everything the background's pixels depend on; the cached image is redrawn when it changes.
    struct BackgroundKey
    {
        int width = 0, height = 0;
        float scale = 0.0f;
        bool hasPanel = false;
        juce::Point<int> panelPosition;
        juce::Rectangle<int> headerBox, headerBoxInner;
        // Whether the panel's background is drawn into the picture, from what and within what.
        bool foldsPanel = false;
        juce::Rectangle<int> panelBounds;
        KvSequencerPanel::BackgroundPlan panelPlan;

        bool operator== (const BackgroundKey&) const noexcept;
    };
    BackgroundKey currentBackgroundKey (float scale) const;
    bool canDrawPanelBackground (const KvSequencerPanel::BackgroundPlan&) const;
    void paintBackground (juce::Graphics&, const BackgroundKey&);
    void paintOwnBackground (juce::Graphics&);
    juce::Image backgroundCache;
    BackgroundKey backgroundCacheKey;

    // Closes the open view; pressing the button of the view that was open leaves Main, any other
    // opens its view.
    void toggleView (int view, const std::function<void()>& open);
    void showViewPanel (juce::Component& panel, juce::Rectangle<int> area);
    // Parks a view panel: no longer on top, its header button off, above the editor, hidden.
    void closeViewPanel (juce::Component* panel, juce::Button* headerToggle, juce::Rectangle<int> area);
    void parkPanel (juce::Component& panel, juce::Rectangle<int> area);
    void openRiffView();
    void closeRiffView();
    void setGategridPlaybackPaintingSuspended (bool suspended);
    void switchLibraryToSaveMode();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvEditor)
};
