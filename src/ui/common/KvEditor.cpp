#include "ui/common/KvEditor.h"

#include "resources/KvImageRegistry.h"
#include "engine/host/KvProcessor.h"
#include "ui/common/KvInfoPanel.h"
#include "ui/common/KvPalette.h"
#include "ui/common/KvPercent.h"
#include "ui/common/KvPopupComponent.h"
#include "ui/common/KvSettingsPanel.h"
#include "ui/common/KvUiHelpers.h"
#include "ui/common/KvWarningComponent.h"
#include "ui/controls/KvBottomPanel.h"
#include "ui/controls/KvControlPanel.h"
#include "ui/controls/KvGenrePanel.h"
#include "ui/controls/KvHeaderPanel.h"
#include "ui/controls/KvMidiMappingPanel.h"
#include "ui/library/KvLibraryPanel.h"
#include "ui/pianoroll/KvRiffViewOverlay.h"
#include "ui/sequencer/KvSequencerPanel.h"

namespace
{
// The editor was drawn at 1024 x 768 pixels; every size below is a share of that design.
constexpr double designWidth = 1024.0;
constexpr double designHeight = 768.0;

// Percentages of the editor's height (or width) where each band ends, with what they come to at
// the design size. The float spellings are the measured ones: the layout rounds their products.
constexpr float frameMarginPercent = 0.25f;          // 1 px of the 768 height: the frame round the panels
constexpr float uiScalePercent = 0.78125f;           // 6 px of the 768 height: one unit of the panels' scale
constexpr float headerBandPercent = 5.1f;            // 39 px of the 768 height: the header bar
constexpr float controlBandPercent = 18.3f;          // 141 px of the 768 height: dice strip and riff controls
constexpr float sequencerOverlapPercent = 4.166667f; // 32 px of the 768 height the sequencer reaches up under the controls
constexpr float sequencerBandPercent = 62.9f;        // 483 px of the 768 height: the sequencer
constexpr float bottomSideInsetPercent = 0.78125f;   // 8 px of the 1024 width on each side of the keyboards
constexpr float viewTopPercent = 6.15f;              // 47 px of the 768 height: where the view panels start, below the header
constexpr float warningWidthPercent = 57.0f;         // 584 px of the 1024 width
constexpr float warningHeightPercent = 11.0f;        // 84 px of the 768 height
constexpr float warningTopPercent = 38.0f;           // 292 px of the 768 height
constexpr float overlayWidthPercent = 98.5f;         // 1009 px of the 1024 width: the piano-roll overlay
constexpr float overlayBottomPercent = 93.25f;       // 716 px of the 768 height ...
constexpr float overlayBottomExtraPercent = 5.3f;    // ... plus 41 px: the overlay's lower edge above the window's
constexpr double overlayCornerShield = 32.0;         // px at the design size: the resize corner the backdrop leaves free
constexpr double overlayLowerGap = 6.0;              // px at the design size between the overlay and the window's edge
constexpr double overlayBottomOverhang = 3.0;        // px at the design size the overlay reaches below that edge
constexpr double bottomPanelRaise = 10.0;            // px at the design size the keyboards rise under the sequencer
} // namespace

namespace kv_editor_detail
{
ImageRegistryUser::ImageRegistryUser() { DrawableRegistry::acquire(); }
ImageRegistryUser::~ImageRegistryUser() { DrawableRegistry::release(); }

void HintTooltipWindow::setHintsEnabled (bool enabled, int newDelayMs)
{
    hintsEnabled = enabled;
    delayMs = newDelayMs;
    setMillisecondsBeforeTipAppears (newDelayMs);
    if (! enabled)
        hideTip();
}

juce::String HintTooltipWindow::getTipFor (juce::Component& c)
{
    return hintsEnabled ? juce::TooltipWindow::getTipFor (c) : juce::String();
}

// The click shield and shadow behind the piano-roll overlay. It takes every click except in the
// bottom-right square where the editor's resize corner lies beneath it, and draws only the
// overlay's soft shadow, so the main layout stays visible around the overlay.
class OverlayBackdrop : public juce::Component
{
public:
    bool hitTest (int x, int y) override
    {
        const int w = getWidth(), h = getHeight();
        const int m = juce::roundToInt (juce::jmin ((double) w / designWidth, (double) h / designHeight) * overlayCornerShield);
        return ! (x >= w - m && y >= h - m);
    }

    void paint (juce::Graphics& g) override
    {
        if (targetBounds.getWidth() < 1 || targetBounds.getHeight() < 1)
            return;

        const auto tx = (float) (targetBounds.getX() - getX());
        const auto ty = (float) (targetBounds.getY() - getY());
        const auto w = (float) targetBounds.getWidth();
        const auto h = (float) targetBounds.getHeight();
        const juce::Rectangle<float> r (tx + (w - 0.99f * w) / 2.0f + 0.005f * w, ty + (h - 0.98f * h) / 2.0f + 0.01f * h,
                                        0.99f * w, 0.98f * h);
        juce::DropShadow shadow (juce::Colour (0x66000000), juce::roundToInt (h * 0.02f), {});
        drawSoftRoundedShadow (g, shadow, r, 0.3f);
    }

    juce::Rectangle<int> targetBounds;
};
} // namespace kv_editor_detail

using kv_editor_detail::OverlayBackdrop;

namespace
{
int marginFor (int height) { return juce::jmax (1, truncatedPercentOfFloatProduct (height, frameMarginPercent)); }

// Where a closed view panel waits: its own area moved up by its height, above the editor.
juce::Rectangle<int> parkedArea (juce::Rectangle<int> area)
{
    return { area.getX(), -area.getHeight(), area.getWidth(), area.getHeight() };
}
} // namespace

//==================================================================================================
KvEditor::KvEditor (KvProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      manager (p.getManager())
{
    defaultLookAndFeel.uiScale = &uiScaleValue;
    defaultLookAndFeel.setColour (juce::ResizableWindow::backgroundColourId, windowBackground);
    setLookAndFeel (&defaultLookAndFeel);

    setWantsKeyboardFocus (true);

    midiMappingPanel = std::make_unique<KvMidiMappingPanel> (manager.midiManager.mapping);

    controlPanel = std::make_unique<KvControlPanel> (manager);
    controlPanel->setWantsKeyboardFocus (false);
    controlPanel->diceButton.addListener (this);
    addAndMakeVisible (*controlPanel);

    sequencerPanel = std::make_unique<KvSequencerPanel> (manager, defaultLookAndFeel);
    addAndMakeVisible (*sequencerPanel);

    overlayBackdrop = std::make_unique<OverlayBackdrop>();
    overlayBackdrop->setBufferedToImage (true);
    addChildComponent (*overlayBackdrop);

    riffViewOverlay = std::make_unique<KvRiffViewOverlay> (manager);
    riffViewOverlay->onClose = [this] { closeRiffView(); };
    addChildComponent (*riffViewOverlay);

    controlPanel->onEditRiff = [this] { openRiffView(); };

    bottomPanel = std::make_unique<KvBottomPanel> (manager);
    addAndMakeVisible (*bottomPanel);
    addChildComponent (*midiMappingPanel);

    // The view panels start parked and hidden: a visible parked panel would still take focus and
    // run its timers although nobody can see it.
    infoPanel = std::make_unique<KvInfoPanel>();
    infoPanel->setWantsKeyboardFocus (false);
    infoPanel->addListener (this);
    addChildComponent (*infoPanel);

    libraryPanel = std::make_unique<KvLibraryPanel> (manager);
    libraryPanel->closeButton.addListener (this);
    libraryPanel->onPresetSaved = [this] {
        closeCurrentView();
        currentView = Main;
    };
    addChildComponent (*libraryPanel);

    genrePanel = std::make_unique<KvGenrePanel> (manager);
    genrePanel->useThisButton.addListener (this);
    genrePanel->cancelButton.addListener (this);
    addChildComponent (*genrePanel);

    settingsPanel = std::make_unique<KvSettingsPanel> (manager);
    addChildComponent (*settingsPanel);

    headerPanel = std::make_unique<KvHeaderPanel> (processor, &libraryPanel->presetList);
    headerPanel->setWantsKeyboardFocus (false);
    headerPanel->onStyleSelectorClicked = [this] { toggleStylesView(); };
    for (auto* b : { static_cast<juce::Button*> (&headerPanel->logoButton), static_cast<juce::Button*> (&headerPanel->styleSelector),
                     static_cast<juce::Button*> (&headerPanel->infoButton), static_cast<juce::Button*> (&headerPanel->settingsButton),
                     static_cast<juce::Button*> (&headerPanel->presetBar.presetButton),
                     static_cast<juce::Button*> (&headerPanel->presetBar.savePresetButton) })
        b->addListener (this);
    addAndMakeVisible (*headerPanel);
    headerPanel->midiLearnButton.addListener (this);

    popupComponent = std::make_unique<KvPopupComponent> (manager.popupController);
    addChildComponent (*popupComponent);
    popupComponent->bringToFront();

    auto* settings = KvGlobalSettingsManager::getInstance();
    settings->addListener (this);
    displayHintsChanged (settings->getDisplayHints());

    warningComponent = std::make_unique<KvWarningComponent>();
    addAndMakeVisible (*warningComponent);
    warningComponent->setVisible (false);

    tooltipWindow.setInterceptsMouseClicks (false, false);
    tooltipWindow.setOpaque (false);

    const auto size = constrainedEditorSize (manager.editorSize.width, manager.editorSize.height);
    setSize (size.x, size.y);

    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    if (auto* c = getConstrainer())
        configureSizeConstrainer (*c);

    manager.listeners.add (this);
    focusEditorForKeyboardInput();
}

KvEditor::~KvEditor()
{
    KvGlobalSettingsManager::getInstance()->removeListener (this);
    setLookAndFeel (nullptr);
    manager.listeners.remove (this);
}

void KvEditor::configureSizeConstrainer (juce::ComponentBoundsConstrainer& constrainer)
{
    constrainer.setSizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    constrainer.setFixedAspectRatio (4.0 / 3.0);
}

juce::Point<int> KvEditor::constrainedEditorSize (int width, int height)
{
    // The sizes are made by the same constrainer a window drag goes through, so a size the editor
    // once took (and stored) comes back unchanged: a 4:3 size computed independently rounds
    // differently and walks a stored size down a pixel at a time.
    juce::ComponentBoundsConstrainer constrainer;
    configureSizeConstrainer (constrainer);

    const auto fit = [&constrainer, width, height] (bool heightFollowsWidth) {
        juce::Rectangle<int> r (0, 0, width, height);
        constrainer.checkBounds (r, r, {}, false, false, ! heightFollowsWidth, heightFollowsWidth);
        return r;
    };

    // The full width when its height fits, else the full height; the smallest size when neither
    // fits inside the stored one.
    const auto byWidth = fit (true);
    if (byWidth.getHeight() <= height)
        return { byWidth.getWidth(), byWidth.getHeight() };
    const auto byHeight = fit (false);
    if (byHeight.getWidth() <= width)
        return { byHeight.getWidth(), byHeight.getHeight() };
    return byWidth.getWidth() <= byHeight.getWidth() ? juce::Point<int> (byWidth.getWidth(), byWidth.getHeight())
                                                     : juce::Point<int> (byHeight.getWidth(), byHeight.getHeight());
}

//==================================================================================================
void KvEditor::focusEditorForKeyboardInput()
{
    if (! isShowing())
        return;

    grabKeyboardFocus();
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<KvEditor> (this)] {
        if (safe != nullptr && safe->isShowing())
            safe->grabKeyboardFocus();
    });
}

void KvEditor::visibilityChanged()
{
    focusEditorForKeyboardInput();
}

void KvEditor::parentHierarchyChanged()
{
    focusEditorForKeyboardInput();
    if (auto* peer = getPeer())
        peer->setCurrentRenderingEngine (0);
}

//==================================================================================================
bool KvEditor::BackgroundKey::operator== (const BackgroundKey& o) const noexcept
{
    return width == o.width && height == o.height && scale == o.scale && hasPanel == o.hasPanel && panelPosition == o.panelPosition
        && headerBox == o.headerBox && headerBoxInner == o.headerBoxInner && foldsPanel == o.foldsPanel
        && panelBounds == o.panelBounds && panelPlan == o.panelPlan;
}

KvEditor::BackgroundKey KvEditor::currentBackgroundKey (float scale) const
{
    BackgroundKey key;
    key.width = getWidth();
    key.height = getHeight();
    key.scale = scale;
    if (sequencerPanel != nullptr)
    {
        key.hasPanel = true;
        key.panelPosition = sequencerPanel->getPosition();
        key.headerBox = sequencerPanel->headerBoxBounds;
        key.headerBoxInner = sequencerPanel->headerBoxInnerBounds;
        auto plan = sequencerPanel->getBackgroundPlan();
        if (canDrawPanelBackground (plan))
        {
            key.foldsPanel = true;
            key.panelBounds = sequencerPanel->getBounds();
            key.panelPlan = std::move (plan);
        }
    }
    return key;
}

// The panel's background may be drawn with the editor's, before every child, only where the panel
// paints as a plain child (whole opacity, no transform) and no child painted before it reaches
// under that background: there the order of the drawing makes no difference.
bool KvEditor::canDrawPanelBackground (const KvSequencerPanel::BackgroundPlan& plan) const
{
    auto& panel = *sequencerPanel;
    if (! panel.isVisible() || panel.isTransformed() || panel.getAlpha() != 1.0f || panel.getCachedComponentImage() != nullptr)
        return false;
    const auto painted = (plan.getPaintedBounds() + panel.getPosition()).getIntersection (panel.getBounds());
    for (auto* child : getChildren())
    {
        if (child == &panel)
            return true;
        if (child->isVisible() && child->getBoundsInParent().intersects (painted))
            return false;
    }
    return false;
}

// The background (gradient, rounded boxes, layered shadows, and the sequencer panel's dark box,
// shadows and strip) costs several milliseconds a frame at large sizes, so it is drawn once into
// an opaque image at the context's physical resolution and blitted. The image begins with a solid
// fill of the whole editor, so every pixel is opaque and the blit reproduces the live drawing
// exactly at scale 1 and 2 (where the scale and its inverse multiply to exactly one, keeping JUCE
// on its untransformed copy). At other scales the blit would resample, so the background is drawn
// live there. The panel learns for each pass whether its background is already in the picture;
// paintOverChildren ends the pass.
void KvEditor::paint (juce::Graphics& g)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (! cachesBackground || getWidth() <= 0 || getHeight() <= 0 || (scale != 1.0f && scale != 2.0f))
    {
        if (sequencerPanel != nullptr)
            sequencerPanel->backgroundPaintedByParent = false;
        paintOwnBackground (g);
        return;
    }

    auto key = currentBackgroundKey (scale);
    if (backgroundCache.isNull() || ! (key == backgroundCacheKey))
    {
        const int iw = juce::roundToInt ((float) key.width * scale), ih = juce::roundToInt ((float) key.height * scale);
        backgroundCache = juce::Image (juce::Image::RGB, iw, ih, false);
        juce::Graphics ig (backgroundCache);
        ig.addTransform (juce::AffineTransform::scale (scale));
        paintBackground (ig, key);
        backgroundCacheKey = std::move (key);
    }

    if (scale == 1.0f)
        g.drawImageAt (backgroundCache, 0, 0);
    else
        g.drawImageTransformed (backgroundCache, juce::AffineTransform::scale (1.0f / scale));

    if (sequencerPanel != nullptr)
        sequencerPanel->backgroundPaintedByParent = backgroundCacheKey.foldsPanel;
}

void KvEditor::paintOverChildren (juce::Graphics&)
{
    if (sequencerPanel != nullptr)
        sequencerPanel->backgroundPaintedByParent = false;
}

void KvEditor::paintBackground (juce::Graphics& g)
{
    paintBackground (g, currentBackgroundKey (g.getInternalContext().getPhysicalPixelScaleFactor()));
}

// As the panel's own paint would draw it in a pass: within its bounds, from its position.
void KvEditor::paintBackground (juce::Graphics& g, const BackgroundKey& key)
{
    paintOwnBackground (g);
    if (! key.foldsPanel)
        return;
    juce::Graphics::ScopedSaveState state (g);
    if (g.reduceClipRegion (key.panelBounds))
    {
        g.setOrigin (key.panelBounds.getPosition());
        KvSequencerPanel::paintBackground (g, key.panelPlan);
    }
}

void KvEditor::paintOwnBackground (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    g.fillAll (windowBackground);

    const int m = marginFor (H);
    const juce::Rectangle<float> inner ((float) m, (float) m, (float) juce::jmax (0, W - 2 * m), (float) juce::jmax (0, H - 2 * m));
    juce::ColourGradient gradient (juce::Colour (0xff565c77), 0.0f, (float) m, juce::Colour (0xff323647), 0.0f,
                                   (float) m + inner.getHeight(), false);
    gradient.addColour (0.35, juce::Colour (0xff40455b));
    gradient.addColour (0.45, juce::Colour (0xff323647));
    g.setGradientFill (gradient);
    g.fillRoundedRectangle (inner, inner.getWidth() * 0.35f / 100.0f);

    if (sequencerPanel == nullptr)
        return;

    const auto offset = sequencerPanel->getPosition();
    const auto box = sequencerPanel->headerBoxBounds + offset;
    if (box.getWidth() <= 0 || box.getHeight() <= 0)
        return;

    g.setColour (juce::Colour (0xff373b4e));
    g.fillRoundedRectangle (box.toFloat(), (float) box.getHeight() * 0.1f);

    const auto innerBox = (sequencerPanel->headerBoxInnerBounds + offset).toFloat();
    if (innerBox.getWidth() > 0 && innerBox.getHeight() > 0)
    {
        const float corner = innerBox.getHeight() * 0.1f;
        drawLayeredShadow (g, innerBox, corner);
        g.setColour (juce::Colour (0xff515771));
        g.fillRoundedRectangle (innerBox, corner);
        g.setColour (juce::Colour (0xff606682));
        g.drawRoundedRectangle (innerBox.getX() + 0.5f, innerBox.getY() + 0.5f, juce::jmax (0.0f, innerBox.getWidth() - 1.0f),
                                juce::jmax (0.0f, innerBox.getHeight() - 1.0f), corner, 1.0f);
    }
}

//==================================================================================================
void KvEditor::resized()
{
    const int W = getWidth(), H = getHeight();
    const int m = marginFor (H);
    const int IW = juce::jmax (0, W - 2 * m), IH = juce::jmax (0, H - 2 * m);

    uiScaleValue = (float) H * uiScalePercent / 100.0f;

    if (popupComponent != nullptr)
        popupComponent->setBounds (m, m, IW, IH);

    const int hh = juce::jmin (IH, roundedPercentOfFloatProduct (H, headerBandPercent));
    if (headerPanel != nullptr)
        headerPanel->setBounds (m, m, IW, hh);
    const int y1 = m + hh;
    int rest = IH - hh;

    const int ch = juce::jmin (rest, roundedPercentOfFloatProduct (H, controlBandPercent));
    if (controlPanel != nullptr)
        controlPanel->setBounds (m, y1, IW, ch);
    const int y2 = y1 + ch;
    rest -= ch;

    const int ov = roundedPercentOfFloatProduct (H, sequencerOverlapPercent);
    const int sh = juce::jmin (rest, roundedPercentOfFloatProduct (H, sequencerBandPercent));
    const int y3 = y2 + sh;
    rest -= sh;
    if (sequencerPanel != nullptr)
    {
        if (sequencerPanel->topOverlap != juce::jmax (0, ov))
            sequencerPanel->topOverlap = juce::jmax (0, ov);
        sequencerPanel->setBounds (m, y2 + 1 - ov, IW, juce::jmax (0, sh - 1) + ov);
    }

    const double s = juce::jlimit (0.0, 1.0, juce::jmin ((double) H / designHeight, (double) W / designWidth));
    const int raise = juce::roundToInt (bottomPanelRaise * s);
    const int side = roundedPercentOfFloatProduct (W, bottomSideInsetPercent);
    if (bottomPanel != nullptr)
        bottomPanel->setBounds (m + side, y3 + 1 - raise, juce::jmax (0, IW - 2 * side), juce::jmax (0, rest - 1));

    const int t = truncatedPercentOfFloatProduct (H, viewTopPercent);
    viewBounds = { m, m + t, IW, juce::jmax (0, IH - t) };
    const auto placeView = [this] (juce::Component* panel, int view) {
        if (panel != nullptr)
            panel->setBounds (currentView == view ? viewBounds : parkedArea (viewBounds));
    };
    placeView (settingsPanel.get(), Settings);
    placeView (libraryPanel.get(), Library);
    placeView (genrePanel.get(), Styles);

    const int d = juce::jmax (0, (headerPanel != nullptr ? headerPanel->getHeight() : 0) - 1);
    infoBounds = { m, m + d, IW, juce::jmax (0, IH - d) };
    if (infoPanel != nullptr)
        infoPanel->setBounds (currentView == Info ? infoBounds : parkedArea (infoBounds));

    if (midiMappingPanel != nullptr)
    {
        juce::Rectangle<int> dimmed;
        if (sequencerPanel != nullptr && sequencerPanel->riffControllers[0] != nullptr && sequencerPanel->gridControllers[5] != nullptr)
            dimmed = getLocalArea (sequencerPanel.get(), sequencerPanel->riffControllers[0]->getBounds().getUnion (sequencerPanel->gridControllers[5]->getBounds()));
        midiMappingPanel->dimmedArea = dimmed;
        midiMappingPanel->setBounds (0, 0, W, H);
    }

    if (warningComponent != nullptr)
    {
        const int ww = roundedPercentOfFloatProduct (W, warningWidthPercent), wh = roundedPercentOfFloatProduct (H, warningHeightPercent),
                  wy = roundedPercentOfFloatProduct (H, warningTopPercent);
        warningComponent->setBounds (m + (IW - ww) / 2, wy, ww, wh);
    }

    if (riffViewOverlay != nullptr)
    {
        const int ow = roundedPercentOfFloatProduct (W, overlayWidthPercent);
        const int a = roundedPercentOfFloatProduct (H, overlayBottomPercent), b = roundedPercentOfFloatProduct (H, overlayBottomExtraPercent);
        const int s6 = juce::roundToInt ((double) H / designHeight * overlayLowerGap),
                  s3 = juce::roundToInt ((double) H / designHeight * overlayBottomOverhang);
        const int oy = H - s6 - (a + b);
        riffViewOverlay->setBounds (juce::roundToInt ((W - ow) * 0.5), oy, ow, (a + b) + s3 - oy);

        if (overlayBackdrop != nullptr)
        {
            overlayBackdrop->setBounds (0, 0, W, H);
            overlayBackdrop->targetBounds = riffViewOverlay->getBounds();
            overlayBackdrop->repaint();
        }

        if (riffViewOverlay->isVisible())
        {
            if (overlayBackdrop != nullptr)
                overlayBackdrop->toFront (false);
            riffViewOverlay->toFront (false);
            if (resizableCorner != nullptr)
                resizableCorner->toFront (false);
        }
    }

    juce::Component* open = nullptr;
    switch (currentView)
    {
        case Settings: open = settingsPanel.get(); break;
        case Library: open = libraryPanel.get(); break;
        case Info: open = infoPanel.get(); break;
        case Styles: open = genrePanel.get(); break;
        default: break;
    }
    if (open != nullptr)
        open->toFront (false);

    if (popupComponent != nullptr && popupComponent->isVisible())
        popupComponent->toFront (true);

    manager.editorSize.width = W;
    manager.editorSize.height = H;
}

//==================================================================================================
bool KvEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers().getRawFlags()
        & (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier
           | juce::ModifierKeys::commandModifier);
    const auto code = key.getKeyCode();
    const bool isZ = code == 'z' || code == 'Z';
    if (! isZ)
        return false;

    if (mods == juce::ModifierKeys::ctrlModifier)
    {
        if (headerPanel != nullptr)
            headerPanel->undoButton.triggerClick();
        return true;
    }
    if (mods == (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier))
    {
        if (headerPanel != nullptr)
            headerPanel->redoButton.triggerClick();
        return true;
    }
    return false;
}

//==================================================================================================
void KvEditor::showViewPanel (juce::Component& panel, juce::Rectangle<int> area)
{
    panel.setAlwaysOnTop (true);
    panel.setVisible (true);
    panel.toFront (false);
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&panel, false);
    panel.setBounds (area);
    panel.setAlpha (1.0f);
}

void KvEditor::closeViewPanel (juce::Component* panel, juce::Button* headerToggle, juce::Rectangle<int> area)
{
    if (panel == nullptr)
        return;

    panel->setAlwaysOnTop (false);
    if (headerToggle != nullptr)
        headerToggle->setToggleState (false, juce::dontSendNotification);
    parkPanel (*panel, area);
}

void KvEditor::parkPanel (juce::Component& panel, juce::Rectangle<int> area)
{
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&panel, false);
    panel.setBounds (parkedArea (area));
    panel.setVisible (false);
}

void KvEditor::showLibraryPanel (bool saveMode)
{
    if (libraryPanel == nullptr)
        return;

    libraryPanel->refresh();
    libraryPanel->showSavePanel (saveMode);
    showViewPanel (*libraryPanel, viewBounds);
    if (libraryPanel->isShowing())
        libraryPanel->grabKeyboardFocus();
    currentView = Library;
}

void KvEditor::closeCurrentView()
{
    if (currentView == Main)
        return;

    if (bottomPanel != nullptr)
        bottomPanel->forEachKeyboard ([] (KvReorderableKeyboard& k) { k.updateHeader(); });

    auto* header = headerPanel.get();
    switch (currentView)
    {
        case Settings:
            closeViewPanel (settingsPanel.get(), header != nullptr ? &header->settingsButton : nullptr, viewBounds);
            break;

        case Styles:
            if (genrePanel != nullptr)
            {
                genrePanel->stopPreview();
                if (header != nullptr)
                    for (auto* b : { &header->infoButton, &header->settingsButton, &header->midiLearnButton })
                        fadeIn (b, 100, false);
                // The styles view parks at the full width below the header, wherever it was shown.
                const int h = juce::jmax (0, getHeight() - (header != nullptr ? header->getBottom() : 0));
                closeViewPanel (genrePanel.get(), header != nullptr ? &header->styleSelector : nullptr, { 0, h, getWidth(), h });
            }
            break;

        case Library:
            closeViewPanel (libraryPanel.get(), nullptr, viewBounds);
            break;

        case Info:
            closeViewPanel (infoPanel.get(), header != nullptr ? &header->infoButton : nullptr, infoBounds);
            break;

        case MidiLearn:
            if (midiMappingPanel != nullptr)
            {
                midiMappingPanel->setVisible (false);
                midiMappingPanel->triggerClick();
            }
            if (headerPanel != nullptr)
                headerPanel->midiLearnButton.setToggleState (false, juce::dontSendNotification);
            break;

        default:
            break;
    }
}

void KvEditor::toggleStylesView()
{
    closeRiffView();

    const bool wasOpen = currentView == Styles;
    closeCurrentView();

    if (wasOpen)
    {
        currentView = Main;
        return;
    }

    if (headerPanel != nullptr)
        for (auto* b : { &headerPanel->infoButton, &headerPanel->settingsButton, &headerPanel->midiLearnButton })
            fadeOut (b, 100, false);
    if (genrePanel != nullptr)
    {
        genrePanel->prepareToShow();
        showViewPanel (*genrePanel, viewBounds);
    }
    if (headerPanel != nullptr)
        headerPanel->styleSelector.setToggleState (true, juce::dontSendNotification);
    currentView = Styles;
}

void KvEditor::setGategridPlaybackPaintingSuspended (bool suspended)
{
    if (sequencerPanel != nullptr)
        for (auto& view : sequencerPanel->gategridViews)
            if (view != nullptr)
                view->setPlaybackPaintingSuspended (suspended);
}

void KvEditor::openRiffView()
{
    if (riffViewOverlay == nullptr)
        return;

    setGategridPlaybackPaintingSuspended (true);
    if (overlayBackdrop != nullptr)
    {
        overlayBackdrop->setVisible (true);
        overlayBackdrop->toFront (false);
    }
    riffViewOverlay->setVisible (true);
    riffViewOverlay->toFront (true);
}

void KvEditor::closeRiffView()
{
    if (riffViewOverlay != nullptr)
        riffViewOverlay->setVisible (false);
    if (overlayBackdrop != nullptr)
        overlayBackdrop->setVisible (false);
    setGategridPlaybackPaintingSuspended (false);
    if (controlPanel != nullptr)
        controlPanel->editButton.setToggleState (false, juce::dontSendNotification);
    if (headerPanel != nullptr)
        headerPanel->midiLearnButton.setToggleState (false, juce::dontSendNotification);
}

void KvEditor::switchLibraryToSaveMode()
{
    libraryPanel->showSavePanel (true);
}

void KvEditor::toggleView (int view, const std::function<void()>& open)
{
    const bool wasOpen = currentView == view;
    closeCurrentView();
    if (wasOpen)
        currentView = Main;
    else
        open();
}

//==================================================================================================
void KvEditor::buttonClicked (juce::Button* b)
{
    auto& animator = juce::Desktop::getInstance().getAnimator();
    animator.cancelAnimation (this, true);
    // Every running fade is finished at its end rather than frozen half-way: a header button
    // caught mid-fade would otherwise stay half transparent for good.
    animator.cancelAllAnimations (true);
    if (warningComponent != nullptr)
        warningComponent->setVisible (false);

    auto* header = headerPanel.get();
    const auto is = [b] (juce::Button* candidate) { return candidate != nullptr && b == candidate; };

    if (header != nullptr && is (&header->presetBar.presetButton))
    {
        toggleView (Library, [this] { showLibraryPanel (false); });
    }
    else if (header != nullptr && is (&header->styleSelector))
    {
        // Toggles the preset manager's genre filter once the model has a preset manager; the
        // view itself is switched by the header's onStyleSelectorClicked.
    }
    else if (header != nullptr && is (&header->presetBar.savePresetButton))
    {
        if (currentView != Library)
        {
            closeCurrentView();
            showLibraryPanel (true);
        }
        else if (libraryPanel != nullptr && libraryPanel->savePanel.isVisible())
        {
            closeCurrentView();
            currentView = Main;
        }
        else if (libraryPanel != nullptr)
        {
            switchLibraryToSaveMode();
        }
    }
    else if (header != nullptr && is (&header->midiLearnButton))
    {
        if (riffViewOverlay != nullptr && riffViewOverlay->isVisible())
        {
            riffViewOverlay->setMidiLearnMode (header->midiLearnButton.getToggleState());
        }
        else
        {
            toggleView (MidiLearn, [this] {
                if (midiMappingPanel == nullptr)
                    return;
                resized();
                midiMappingPanel->resized(); // the boxes follow their controls only at a layout
                midiMappingPanel->setVisible (true);
                currentView = MidiLearn;
            });
        }
    }
    else if (header != nullptr && is (&header->settingsButton))
    {
        toggleView (Settings, [this] {
            if (settingsPanel == nullptr)
                return;
            showViewPanel (*settingsPanel, viewBounds);
            currentView = Settings;
        });
    }
    else if (header != nullptr && is (&header->infoButton))
    {
        toggleView (Info, [this, header] {
            if (infoPanel == nullptr)
                return;
            currentView = Info;
            showViewPanel (*infoPanel, infoBounds);
            header->infoButton.setToggleState (true, juce::dontSendNotification);
        });
    }
    else if (genrePanel != nullptr && is (&genrePanel->cancelButton))
    {
        genrePanel->cancelChanges();
        closeCurrentView();
        currentView = Main;
    }
    else if (genrePanel != nullptr && is (&genrePanel->useThisButton))
    {
        manager.sequencers[(size_t) juce::jlimit (0, KvManager::numRiffs - 1, (int) manager.selectedRiff.load())]->focusPitchRange (true);
        closeCurrentView();
        currentView = Main;
    }
    else if (libraryPanel != nullptr && is (&libraryPanel->closeButton))
    {
        closeCurrentView();
        currentView = Main;
    }
}

//==================================================================================================
void KvEditor::editorSizeChanged (int width, int height)
{
    const auto size = constrainedEditorSize (width, height);
    setBounds (getX(), getY(), size.x, size.y);
}

void KvEditor::warningPosted (const juce::String& text)
{
    if (warningComponent != nullptr)
        warningComponent->show (text);
}

void KvEditor::instrumentUIRequested()
{
    if (controlPanel != nullptr && controlPanel->instrumentSelector != nullptr)
        controlPanel->instrumentSelector->showPluginWindow();
}

void KvEditor::displayHintsChanged (bool enabled)
{
    tooltipWindow.setHintsEnabled (enabled, enabled ? tooltipDelayMs : tooltipsNeverMs);
}

juce::Component* KvEditor::getOverlayBackdrop() const noexcept { return overlayBackdrop.get(); }

juce::Rectangle<int> KvEditor::getOverlayTargetBounds() const noexcept
{
    return overlayBackdrop != nullptr ? overlayBackdrop->targetBounds : juce::Rectangle<int>();
}
