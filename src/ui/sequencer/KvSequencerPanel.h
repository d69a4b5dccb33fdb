#pragma once

#include "model/generate/KvDice.h"
#include "model/manager/KvManager.h"
#include "model/core/KvScale.h"
#include "model/riff/KvSequencer.h"
#include "ui/common/KvDualButtonControl.h"
#include "ui/common/KvPitchRangeMatrixControl.h"
#include "ui/sequencer/KvFillAmountSliderControl.h"
#include "ui/sequencer/KvGategridControls.h"
#include "ui/sequencer/KvGategridView.h"
#include "ui/sequencer/KvGridController.h"
#include "ui/sequencer/KvInfinityController.h"
#include "ui/sequencer/KvMidiExport.h"
#include "ui/sequencer/KvRiffController.h"
#include "ui/sequencer/KvScalePopup.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class KvDefaultLAF;

// The central area of the editor: a header row with the selected riff's settings (root, scale,
// octave, pitch range, fill, note shift, swing, riff infinity, export of all riffs), a control
// strip over the gate grid (block count, MONO/POLY, complexity, rate, playback range, block shift,
// block locks, octave randomise and reset, RANDOM LINK, grid infinity) and the six riff rows.
//
// The controls show the model without notification, so showing a value never writes it back or
// opens an undo step; what the user changes goes to the model in undo steps, over the riffs each
// control stands for.
class KvSequencerPanel : public juce::Component,
                         public juce::DragAndDropContainer,
                         private juce::Timer,
                         private KvManager::Listener,
                         private KvSequencer::Listener,
                         private KvDice::Listener,
                         private KvScale::Listener,
                         private juce::ComboBox::Listener,
                         private juce::Slider::Listener,
                         private juce::Button::Listener,
                         private KvInfinityController::Listener
{
public:
    KvSequencerPanel (KvManager& manager, KvDefaultLAF& defaultLookAndFeel);
    ~KvSequencerPanel() override;

    //==============================================================================================
    // Layout, as pure functions of the sizes (design units: s = min(parent w / 2048, parent h / 1536)).

    struct HeaderRowLayout
    {
        juce::Rectangle<int> sectionA, sectionB, sectionC, sectionD;
        juce::Rectangle<int> rootCombo, scaleButton, octaveSlider;
        juce::Rectangle<int> pitchRange, pitchLockButton, fill;
        juce::Rectangle<int> shiftControl, swingSlider, exportAllButton;
        juce::Rectangle<float> riffInfinity;
    };

    struct HeaderBox
    {
        juce::Rectangle<int> bounds, inner;
    };

    static constexpr int numStripCells = 10;
    using StripCells = std::array<juce::Rectangle<float>, numStripCells>;

    // Ten cells of the control strip, left to right (all empty for an empty strip).
    static StripCells splitControlStrip (juce::Rectangle<float> strip);
    // The header row's sections and children in r; nothing for an empty r.
    static HeaderRowLayout layoutHeaderRow (juce::Rectangle<int> r);
    // The control strip above the gate grid, from the inner areas of the first two rows.
    static juce::Rectangle<float> controlStripFor (juce::Rectangle<float> inner0, juce::Rectangle<float> inner1);
    // The box the editor paints behind the header row, from the strip; empty for an empty strip.
    static HeaderBox headerBoxFor (juce::Rectangle<float> strip, int parentWidth, int panelX, double s, int lift);
    // The scale popup in a panel of w x h at design scale s. Its top offset follows s, so at small
    // sizes the popup does not start above the panel.
    static juce::Rectangle<int> scalePopupBoundsFor (int w, int h, double s);
    // The gate-grid area of a row in panel coordinates (empty without blocks).
    juce::Rectangle<float> gategridInnerArea (int row) const;
    juce::Rectangle<float> getControlStrip() const;
    double getDesignScale() const;

    //==============================================================================================
    // Synchronisation: copies the model into the controls, without notification.
    void applySelectedRiffToControls (int riff);
    void applyDiceToControls (int riff);
    void refreshPitchRangeControl();
    void updateScaleButtonText (int scaleId);
    void refreshGategridControls();

    // The block playback range as first block and end block, over all six riffs, one undo step.
    void applyGategridBlockPlaybackRange (int first, int end);
    void dragExportAllRiffs (juce::Component& source);
    void clickExportAllRiffs();

    static juce::String complexityText (int complexity);
    // The nine straight note lengths the RATE combo offers, in its order.
    static const std::array<KvNoteLength, 9>& quantizationRates();
    static constexpr std::array<int, 3> gategridDivisions { 4, 8, 16 };
    // The division index nearest to a block count (the smaller on a tie).
    static int divisionIndexFor (int blockCount);
    // The block range (first, end) that a riff's step range covers.
    static std::pair<int, int> blockRangeFor (int blockCount, int stepCount, KvSequencerRange range);
    // The step range (first, last) that a block range covers; none when the riff has no steps.
    static std::optional<KvSequencerRange> stepRangeFor (int first, int end, int blockCount, int stepCount, int riffBlocks);

    // Everything the panel's own background (dark box, layered shadows, strip cells, separators)
    // is drawn from: the drawing is a pure function of it, so it also keys a cached picture.
    struct BackgroundPlan
    {
        bool hasBox = false;
        juce::Rectangle<float> box;
        float boxCorner = 0.0f;
        // The shadows in drawing order: the box each is cast by, and its corner.
        std::vector<std::pair<juce::Rectangle<float>, float>> shadows;
        juce::Rectangle<float> strip;
        float stripCorner = 0.0f;
        std::vector<int> separatorXs;
        int separatorY = 0, separatorHeight = 0;

        bool operator== (const BackgroundPlan&) const noexcept;
        bool operator!= (const BackgroundPlan& o) const noexcept { return ! (*this == o); }
        // A box (panel coordinates) holding every pixel the drawing touches.
        juce::Rectangle<int> getPaintedBounds() const;
    };
    BackgroundPlan getBackgroundPlan() const;
    static void paintBackground (juce::Graphics&, const BackgroundPlan&);

    // Set by the parent while it has drawn this panel's background into its own (cached) picture
    // for the pass now painting; paint() then leaves it out.
    bool backgroundPaintedByParent = false;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    bool shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails&, juce::StringArray&,
                                               bool&) override
    {
        return false;
    }
    bool shouldDropTextWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails&, juce::String&) override
    {
        return false;
    }

    //==============================================================================================
    KvManager& manager;
    KvDefaultLAF& defaultLookAndFeel;

    // Written by the editor before each layout: the top band of this height lies under the dice strip.
    int topOverlap = 0;
    // Written by resized, painted by the editor behind the header row.
    juce::Rectangle<int> headerBoxBounds, headerBoxInnerBounds;

    // Looks, in creation order; each outlives the children that use it.
    std::unique_ptr<juce::LookAndFeel> rootScaleLAF, stripTextLAF, lockLAF, lockResetLAF, octaveRandomLAF, octaveResetLAF;
    std::unique_ptr<ExportAllButtonLAF> exportAllLAF;
    std::unique_ptr<juce::LookAndFeel> linkLAF, pitchLockLAF;
    std::unique_ptr<GategridValueSliderLAF> gateValueLAF;
    std::unique_ptr<GategridRandomButtonLAF> gateRandomLAF;
    std::unique_ptr<GategridRateComboLAF> gateRateLAF;

    // Children, in creation order.
    std::unique_ptr<juce::ComboBox> rootCombo;
    std::unique_ptr<juce::TextButton> scaleButton;
    std::unique_ptr<KvScalePopup> scalePopup;
    std::unique_ptr<juce::Slider> swingSlider;
    std::unique_ptr<KvInfinityController> riffInfinityController;
    std::unique_ptr<KvPitchRangeMatrixControl> pitchRangeControl;
    std::unique_ptr<juce::TextButton> pitchLockButton;
    std::unique_ptr<KvFillAmountSliderControl> fillControl;
    std::unique_ptr<juce::TextButton> octaveRandomButton;
    std::unique_ptr<juce::TextButton> octaveResetButton;
    std::unique_ptr<KvDualButtonControl> shiftControl;
    std::unique_ptr<juce::TextButton> gategridRandomButton;
    std::unique_ptr<juce::Slider> divisionSlider;
    std::unique_ptr<juce::TextButton> monoPolyButton;
    std::unique_ptr<juce::TextButton> complexityButton;
    std::unique_ptr<juce::Label> rateLabel;
    std::unique_ptr<juce::ComboBox> rateCombo;
    std::unique_ptr<KvDualButtonControl> gategridShiftControl;
    std::unique_ptr<juce::TextButton> lockButton;
    std::unique_ptr<juce::TextButton> lockResetButton;
    std::unique_ptr<juce::TextButton> randomLinkButton;
    std::unique_ptr<KvInfinityController> gridInfinityController;
    std::unique_ptr<KvDragExportButton> exportAllButton;
    std::unique_ptr<GategridLengthTextControl> gategridLengthControl;
    std::unique_ptr<juce::Slider> octaveSlider;

    std::array<std::unique_ptr<KvGategridView>, 6> gategridViews;
    std::array<std::unique_ptr<KvRiffController>, 6> riffControllers;
    std::array<std::unique_ptr<KvGridController>, 6> gridControllers;

    std::unique_ptr<juce::FileChooser> fileChooser;

    bool isBlockLockMode() const noexcept { return blockLockMode; }

private:
    void timerCallback() override {}

    // Model to controls.
    void selectedRiffChanged (std::uint8_t riff) override;
    void selectedRiffsMaskChanged (std::uint8_t mask) override;
    void scalesChanged() override;
    void gategridBlocksCountChanged (std::uint8_t) override;
    void gategridModeChanged (KvManager::GategridMode) override;
    void gategridComplexityChanged (KvManager::GategridComplexity) override;
    void gategridInfinityStateChanged (KvInfinityMode, std::uint8_t steps, bool active) override;
    void gategridInfinityPositionChanged (std::uint8_t) override;
    void gategridInfinitySubdivisionChanged (std::uint8_t) override;
    void riffInfinityStateChanged (KvInfinityMode, std::uint8_t steps, bool active) override;
    void riffInfinityPositionChanged (std::uint8_t) override;
    void globalOctaveStateChanged (std::uint8_t) override;
    void gategridRandomLinkChanged (bool) override;
    void fillLinkChanged (bool) override;

    void stepRangeChanged (std::uint8_t riff, const KvSequencerRange&) override;
    void quantizationChanged (std::uint8_t riff, KvNoteLength) override;
    void shuffleChanged (std::uint8_t riff, std::uint8_t) override;
    void infinityModeChanged (std::uint8_t riff, KvInfinityMode) override;
    void infinityLoopsChanged (std::uint8_t riff, std::uint8_t) override;
    void infinityActiveChanged (std::uint8_t riff, bool) override;
    void infinityPositionChanged (std::uint8_t riff, std::uint8_t) override;
    void octaveChanged (std::uint8_t riff, std::uint8_t) override;

    void pitchRangeLockChanged (std::uint8_t riff, bool) override;
    void pitchRangeChanged (std::uint8_t riff, const juce::Range<int>&) override;
    void rootGhostFillChanged (std::uint8_t riff, std::uint8_t) override;
    void articulationBypassChanged (std::uint8_t riff, bool) override;

    void rootChanged (std::uint8_t riff, std::uint8_t) override;
    void scaleTypeChanged (std::uint8_t riff, std::uint8_t) override;

    // Controls to model.
    void comboBoxChanged (juce::ComboBox*) override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void infinityGestureStarted (KvInfinityController*) override;
    void infinityStateChanged (KvInfinityController*, std::uint8_t mode, int loopCount, bool active) override;
    void infinityGestureEnded (KvInfinityController*) override;

    bool isSelected (std::uint8_t riff) const;
    KvSequencer* selectedSequencer() const;
    void selectRateFor (KvNoteLength);
    void abandonCustomScaleEdit();
    void shiftNotes (int direction);
    void shiftGategridBlocks (int direction);
    void pitchRangeMoved (juce::Slider* moved);
    void octaveMoved();
    void fillMoved();

    // The constructor's steps, in the order it takes them.
    void createLooks (float* uiScale);
    void createHeaderControls();
    void createOctaveAndShiftControls();
    void createGategridStrip (float* uiScale);
    void createGridInfinity();
    void createExportAndRangeControls();
    void createRiffRows (KvDefaultLAF& laf);
    void attachToModel();
    // A text button of the control strip, in the strip's colours, listened to and shown.
    void setUpStripButton (std::unique_ptr<juce::TextButton>& b, const char* text, juce::LookAndFeel* look, juce::uint32 textOff,
                           juce::uint32 textOn, const char* tip);
    // The grid infinity control as the manager holds it.
    void applyGridInfinity();
    // The whole panel as a list of its drawn children with their looks, for detaching at the end.
    std::vector<juce::Component*> lookedChildren();

    bool blockLockMode = false;
    // Whether the last press (anywhere) was inside the scale popup: a menu it opens stays inside.
    bool lastPressInsidePopup = false;
    juce::Rectangle<int> sectionA, sectionB, sectionC, sectionD;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvSequencerPanel)
};
