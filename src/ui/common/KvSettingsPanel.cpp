/*
 * Builds the settings view, lays it out and keeps it in step with the MIDI managers and the global
 * settings. The constructor shows the stored values, and the controls' callbacks write changes
 * straight back. In the other direction the MIDI manager and the mapping notify the panel as a
 * listener, and it refreshes its lists on the message thread. Control bounds are set in resized,
 * and paint draws the section headers and bodies around those same bounds, so moving a control
 * moves its section too.
 */
#include "ui/common/KvSettingsPanel.h"

#include "engine/KvGlobalSettingsManager.h"
#include "model/manager/KvManager.h"

#include <cmath>

namespace
{
using SettingsColours::darkBody;
using SettingsColours::plainText;
const juce::Colour& headerBody = SettingsColours::rowBody;

juce::Font mainFont (double height) { return settingsFont (height); }

void styleCombo (juce::ComboBox& box, SettingsPanelLAF& look)
{
    // The box does not own the look, so the destructor has to detach it again.
    box.setLookAndFeel (&look);
    box.setColour (juce::ComboBox::textColourId, plainText);
    box.setColour (juce::ComboBox::backgroundColourId, darkBody);
}

// The lists paint no ground of their own, so the dark body that the panel paints beneath them
// shows through.
void makeTransparent (juce::ListBox& list)
{
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    list.setColour (juce::ListBox::textColourId, juce::Colours::transparentBlack);
}

// The editor's background gradient, aligned with the top-level component.
void fillBackground (juce::Graphics& g, const juce::Component& panel)
{
    const auto* top = panel.getTopLevelComponent();
    const float y = (float) panel.getY();
    const float T = (float) (top != nullptr ? top->getHeight() : panel.getHeight());
    // The gradient runs over the window's height, shifted up by the panel's position: at y 50 in a
    // window 700 high it goes from -50 to 650. getY counts from the parent, so the match relies on
    // the parent starting at the window's top.
    juce::ColourGradient gradient (juce::Colour (0xff565c77), 0.0f, -y, juce::Colour (0xff323647), 0.0f, T - y, false);
    // The last colour is already reached at 45 %, so everything below that is flat.
    gradient.addColour (0.35, juce::Colour (0xff40455b));
    gradient.addColour (0.45, juce::Colour (0xff323647));
    g.setGradientFill (gradient);
    g.fillRect (panel.getLocalBounds());
}
} // namespace

//==================================================================================================
KvSettingsPanel::KvSettingsPanel (KvManager& m)
    : manager (m),
      midiManager (m.midiManager),
      midiMapping (m.midiManager.mapping),
      performanceManager (m.performanceManager),
      midiInputsModel (m.midiManager),
      midiMappingsModel (m.midiManager.mapping)
{
    // An opaque component must cover its whole area in paint; fillBackground does so, and has to
    // keep using solid colours.
    setOpaque (true);

    // 1. MIDI CC channel. Shown without notification: storing the shown value back later would
    // undo a state loaded in the meantime.
    styleCombo (ccChannelBox, look);
    ccChannelBox.addItem ("Omni", 1);
    // The item IDs are one above the index because ComboBox reserves ID 0 for no selection. The
    // index is therefore the channel itself, with 0 for Omni.
    for (int c = 1; c <= 16; ++c)
        ccChannelBox.addItem (juce::String (c), c + 1);
    ccChannelBox.setSelectedItemIndex (juce::jlimit (0, 16, (int) midiManager.inputChannel.load()), juce::dontSendNotification);
    // With nothing selected the index is -1; the limit turns that into 0, where the bare cast
    // would store 255.
    ccChannelBox.onChange = [this] { midiManager.inputChannel = (std::uint8_t) juce::jlimit (0, 16, ccChannelBox.getSelectedItemIndex()); };

    // 2. Plug-in MIDI output.
    styleCombo (pluginOutputBox, look);
    pluginOutputBox.addItem ("All", 1);
    for (int r = 1; r <= 6; ++r)
        pluginOutputBox.addItem ("Riff " + juce::String (r), r + 1);
    {
        const int riff = midiManager.outputRiff;
        // Riffs are stored from 0 but listed after "All": stored riff 2 is index 3, "Riff 3".
        // Values from allRiffs upwards show as "All".
        pluginOutputBox.setSelectedItemIndex (riff >= KvMidiManager::allRiffs ? 0 : riff + 1, juce::dontSendNotification);
    }
    pluginOutputBox.onChange = [this] {
        const int index = pluginOutputBox.getSelectedItemIndex();
        // The reverse of the mapping above; no selection (-1) counts as "All".
        midiManager.setPluginOutputRiff (index <= 0 ? KvMidiManager::allRiffs : (std::uint8_t) (index - 1));
    };

    // 3. Performance keyboards.
    keyboardBlock.addRow (std::make_unique<PerformanceKeyboardMappingComponent> (performanceManager, KvPerformanceManager::Riffs, "Riffs"));
    keyboardBlock.addRow (std::make_unique<PerformanceKeyboardMappingComponent> (performanceManager, KvPerformanceManager::Sequencer,
                                                                                 "Sequencer"));
    keyboardBlock.addRow (std::make_unique<PerformanceKeyboardMappingComponent> (performanceManager, KvPerformanceManager::Remixes,
                                                                                 "Remixes"));

    // 4. MIDI device tabs.
    deviceTabs.setLookAndFeel (&look);
    deviceTabs.setColour (juce::TabbedComponent::backgroundColourId, juce::Colours::transparentBlack);
    deviceTabs.setColour (juce::TabbedComponent::outlineColourId, juce::Colours::transparentBlack);
    deviceTabs.setOutline (0);
    auto inputs = std::make_unique<MidiInputsList> (midiInputsModel);
    makeTransparent (*inputs);
    // The plain pointer stays for later refreshes, while ownership passes to deviceTabs below. It
    // is valid only as long as that tab exists.
    midiInputsList = inputs.get();
    auto outputs = std::make_unique<LayoutComponent>();
    for (std::uint8_t r = 0; r < KvMidiManager::numRiffs; ++r)
        outputs->addRow (std::make_unique<MidiOutputComponent> (midiManager, r, "Riff " + juce::String (r + 1)));
    outputsBlock = outputs.get();
    // The final true makes deviceTabs delete the released component, so nothing else may delete
    // it.
    deviceTabs.addTab ("MIDI Inputs", headerBody, inputs.release(), true);
    deviceTabs.addTab ("External MIDI Outputs", headerBody, outputs.release(), true);
    // This replaces the colour given to addTab: the tab buttons are filled by drawTabButton and
    // the body by paint.
    for (int i = 0; i < deviceTabs.getNumTabs(); ++i)
        deviceTabs.setTabBackgroundColour (i, juce::Colours::transparentBlack);
    deviceTabs.setCurrentTabIndex (0, false);

    // 5, 6. Display switches.
    hintsSwitch.setLookAndFeel (&look);
    hintsSwitch.setToggleState (KvGlobalSettingsManager::getInstance()->getDisplayHints(), juce::dontSendNotification);
    hintsSwitch.onClick = [this] { setDisplayHints (hintsSwitch.getToggleState()); };

    previewShapeSwitch.setLookAndFeel (&look);
    previewShapeSwitch.setComponentID (SettingsPanelLAF::previewShapeSwitchId);
    {
        const bool dots = KvGlobalSettingsManager::getInstance()->getGategridPreviewNotesAsDots();
        previewShapeSwitch.setToggleState (dots, juce::dontSendNotification);
        previewShapeSwitch.setButtonText (previewShapeText (dots));
    }
    // The toggle has already flipped when onClick runs, so the state read here is the new one. The
    // text has to follow it, as it names the current shape.
    previewShapeSwitch.onClick = [this] {
        const bool dots = previewShapeSwitch.getToggleState();
        setGategridPreviewNotesAsDots (dots);
        previewShapeSwitch.setButtonText (previewShapeText (dots));
    };

    // 8. MIDI mapping list.
    mappingList.setModel (&midiMappingsModel);
    makeTransparent (mappingList);
    mappingList.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, headerBody);
    // By default dragging scrolls only for input that cannot hover, such as touch; this mode lets
    // the mouse drag the list too.
    if (auto* viewport = mappingList.getViewport())
        viewport->setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);

    // 9, 10.
    resetButton.setLookAndFeel (&look);
    resetButton.onClick = [this] { midiMapping.resetToDefaults(); };
    panicButton.setLookAndFeel (&look);
    panicButton.setTooltip ("Send all-notes-off and reset active sequencer note state");
    // The click only raises a flag; no MIDI is sent from here.
    panicButton.onClick = [this] { midiManager.panicRequested = 1; };

    // The order sets what lies on top. panicButton comes after hintsSwitch, whose bounds it
    // overlaps, so it gets the clicks there and drawToggleButton ends the hint text before it.
    for (auto* c : std::initializer_list<juce::Component*> { &ccChannelBox, &pluginOutputBox, &keyboardBlock, &deviceTabs, &hintsSwitch,
                                                             &previewShapeSwitch, &fontSizeSelector, &mappingList, &resetButton, &panicButton })
        addAndMakeVisible (c);

    // Registration comes last because a callback uses the lists, which have to be built by then.
    midiManager.addListener (this);
    midiMapping.addListener (this);
}

KvSettingsPanel::~KvSettingsPanel()
{
    // Listening ends before anything is taken apart, so no notification reaches a panel that is
    // being destroyed.
    midiManager.removeListener (this);
    midiMapping.removeListener (this);

    // A look must not be destroyed while components still use it. The list has to name each
    // control that was given the look in the constructor; those left out never got it.
    for (auto* c : std::initializer_list<juce::Component*> { &ccChannelBox, &pluginOutputBox, &deviceTabs, &hintsSwitch,
                                                             &previewShapeSwitch, &resetButton, &panicButton })
        c->setLookAndFeel (nullptr);
}

//==================================================================================================
void KvSettingsPanel::attachStandaloneHolder (KvStandaloneHolder& holder, std::unique_ptr<MidiInputSwitches> switches)
{
    // Only the address is kept, so the holder has to outlive its use by the panel and the model.
    // Holder and switches are set before the list is updated, since the list reads its rows from
    // the model.
    standaloneHolder = &holder;
    midiInputsModel.holder = &holder;
    midiInputsModel.setInputSwitches (std::move (switches));
    if (midiInputsList != nullptr)
    {
        midiInputsList->updateContent();
        midiInputsList->refreshNote();
    }
}

// Returns false on the message thread, where the caller goes on with its work. On another thread
// it posts the given method and returns true, and the caller has to return at once. Callers pass
// themselves, so the posted run arrives on the message thread, gets false here and does the
// refresh exactly once.
bool KvSettingsPanel::postedToMessageThread (void (KvSettingsPanel::*refresh)())
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        return false;

    // The panel may be gone before the message is handled; the safe pointer is then null and the
    // call is dropped.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<KvSettingsPanel> (this), refresh] {
        if (safe != nullptr)
            (safe.getComponent()->*refresh)();
    });
    return true;
}

void KvSettingsPanel::midiInputsUpdated()
{
    // The thread test has to stay first, so that the list pointer is looked at only on the message
    // thread.
    if (postedToMessageThread (&KvSettingsPanel::midiInputsUpdated) || midiInputsList == nullptr)
        return;
    midiInputsList->updateContent();
    midiInputsList->refreshNote();
    midiInputsList->repaint();
}

void KvSettingsPanel::midiMapUpdated()
{
    if (postedToMessageThread (&KvSettingsPanel::midiMapUpdated))
        return;
    mappingList.updateContent();
    // updateContent takes in a changed number of rows; the repaint covers mappings that changed
    // while the number stayed the same.
    mappingList.repaint();
}

//==================================================================================================
juce::String KvSettingsPanel::previewShapeText (bool asDots) { return asDots ? "Preview notes as dots" : "Preview notes as squares"; }

void KvSettingsPanel::setDisplayHints (bool enabled) { KvGlobalSettingsManager::getInstance()->setDisplayHints (enabled); }

void KvSettingsPanel::setGategridPreviewNotesAsDots (bool asDots)
{
    KvGlobalSettingsManager::getInstance()->setGategridPreviewNotesAsDots (asDots);
}

//==================================================================================================
void KvSettingsPanel::resized()
{
    const int H = getHeight();
    // The tops of the titled sections leave 4 % of the height free for the header that drawSection
    // paints above them: this box starts at 11.7 %, its header at 7.7 %.
    ccChannelBox.setBoundsRelative (0.04f, 0.11697917f, 0.21f, 0.05f);
    pluginOutputBox.setBoundsRelative (0.27f, 0.11697917f, 0.21f, 0.05f);
    keyboardBlock.setBoundsRelative (0.04f, 0.23697916f, 0.44f, 0.24f);
    deviceTabs.setBoundsRelative (0.04f, 0.50697917f, 0.44f, 0.36f);
    // A row is a sixth of the tabs' full height, tab bar included: 60 for tabs 360 high. The
    // minimum of 1 keeps the height valid before the panel has a size.
    if (midiInputsList != nullptr)
        midiInputsList->setRowHeight (juce::jmax (1, deviceTabs.getHeight() / 6));
    // The tab bar is as deep as the painted headers, so the tabs read as the header of their
    // section.
    deviceTabs.setTabBarDepth ((int) (H * 4.0 / 100.0));
    hintsSwitch.setBoundsRelative (0.04f, 0.8904688f, 0.21f, 0.05f);
    previewShapeSwitch.setBoundsRelative (0.04f, 0.93046874f, 0.24f, 0.05f);
    panicButton.setBoundsRelative (0.18f, 0.8904688f, 0.065f, 0.05f);

    // The switches' texts grow with the chosen font size: each switch widens to its longest text
    // (up to the device tabs' right edge) and PANIC moves right of the hint text instead of
    // covering it.
    const auto textRight = [] (const juce::Component& c, const juce::String& text) {
        const auto h = (float) c.getHeight();
        // This repeats the layout of drawToggleButton, with 2 pixels to spare. A switch at x 28,
        // 35 high, with a text 120 wide ends at 28 + 42 + 120 + 2 = 192.
        return c.getX() + (int) std::ceil (1.2f * h + settingsFont (percentAsFloat (h, 40.0)).getStringWidthFloat (text)) + 2;
    };
    const int columnRight = deviceTabs.getRight();
    const auto widenTo = [columnRight] (juce::Component& c, int right) {
        // A switch only grows, and not past the column. At x 28, width 168 and a column ending at
        // 336, a text ending at 192 changes nothing, while one ending at 392 is cut to a width of
        // 308. The inner jmax keeps the upper limit from falling below the lower one.
        c.setSize (juce::jlimit (c.getWidth(), juce::jmax (c.getWidth(), columnRight - c.getX()), right - c.getX()), c.getHeight());
    };
    // The longer of the two texts is measured whatever the state, so toggling the switch needs no
    // new layout.
    widenTo (previewShapeSwitch, textRight (previewShapeSwitch, previewShapeText (false)));
    const int hintRight = textRight (hintsSwitch, hintsSwitch.getButtonText());
    if (hintRight > panicButton.getX())
    {
        // In a panel 1000 wide PANIC starts at 180, is 65 wide and the column ends at 480. A hint
        // text ending at 210 moves it to 210, but one ending at 450 only to 415, and the switch
        // then ends there too. Each layout starts from the relative bounds above, so moves do not
        // add up.
        panicButton.setTopLeftPosition (juce::jmin (hintRight, columnRight - panicButton.getWidth()), panicButton.getY());
        hintsSwitch.setSize (juce::jmax (1, panicButton.getX() - hintsSwitch.getX()), hintsSwitch.getHeight());
    }
    fontSizeSelector.setBoundsRelative (0.81f, 0.89697915f, 0.15f, 0.05f);
    mappingList.setBoundsRelative (0.52f, 0.11697917f, 0.44f, 0.75f);
    mappingList.setRowHeight (juce::jmax (1, mappingList.getHeight() / mappingRowsShown));

    const int d = (int) (H * 4.0 / 100.0);
    const auto list = mappingList.getBounds();
    const int a = (int) (list.getWidth() * 80.0 / 100.0);
    // The button covers the right fifth of the mapping list's painted header. For a list 440 wide
    // at (520, 117) in a panel 1000 high it is 88 by 40 at (872, 77).
    resetButton.setBounds (list.getX() + a, list.getY() - d, juce::jmax (0, list.getWidth() - a), juce::jmax (0, d));
}

// Takes the bounds of a control and paints a header directly above them and a body behind them.
// Children are painted after the panel, so the control appears on top.
void KvSettingsPanel::drawSection (juce::Graphics& g, juce::Rectangle<float> child, const juce::String& title) const
{
    const float u = (float) getHeight() * 4.0f / 100.0f, r = u / 7.0f;
    const float x = child.getX(), y = child.getY(), w = child.getWidth();

    const juce::Rectangle<float> header (x, y - u, w, juce::jmax (0.0f, u));
    g.setColour (headerBody);
    g.fillRoundedRectangle (header, r);
    // The lower half of the header is filled again as a plain rectangle, which squares its bottom
    // corners to meet the body. It needs the header colour, so it comes before the title.
    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (x, y - u + u * 50.0f / 100.0f, x + w, y));

    g.setColour (plainText);
    g.setFont (mainFont (header.getHeight() * 40.0 / 100.0));
    g.drawFittedText (title, header.toNearestInt(), juce::Justification::centred, 1, 1.0f);

    g.setColour (darkBody);
    g.fillRoundedRectangle (child, r);
    // In the same way a strip one corner radius high squares the top of the body, leaving only its
    // bottom corners round.
    g.fillRect (x, y, w, juce::jmax (0.0f, r));
}

void KvSettingsPanel::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    // The background has to come first, as it covers everything painted before it.
    fillBackground (g, *this);

    const float u = (float) H * 4.0f / 100.0f, r = u / 7.0f;
    drawSection (g, ccChannelBox.getBounds().toFloat(), "MIDI CC Channel");
    drawSection (g, pluginOutputBox.getBounds().toFloat(), "Plugin MIDI Output");
    drawSection (g, keyboardBlock.getBounds().toFloat(), "Performance Keyboard");

    g.setColour (darkBody);
    // This section gets a body but no header, because the tabs take the header's place.
    g.fillRoundedRectangle (deviceTabs.getBounds().toFloat(), r);

    drawSection (g, mappingList.getBounds().toFloat(), "MIDI Mapping");

    g.setColour (plainText);
    g.setFont (mainFont (H * 1.2 / 100.0));
    const int lw = juce::jmax (0, (int) (W * 15.5 / 100.0));
    const auto s = fontSizeSelector.getBounds();
    // The caption ends 2 % of the width left of the selector: at width 1000 with the selector at
    // 810 it spans 635 to 790, aligned right.
    g.drawText ("FONT SIZE", s.getX() - (int) (W * 2.0 / 100.0) - lw, s.getY(), lw, s.getHeight(), juce::Justification::centredRight, true);
}
