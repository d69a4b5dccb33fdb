#pragma once

#include "ui/common/KvDrawableButton.h"
#include "ui/controls/KvPresetController.h"
#include "ui/controls/KvTransportComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class KvManager;
class KvPresetList;
class KvProcessor;

// The bar across the top of the editor: logo, transport, style selector, preset bar, undo and
// redo, MIDI learn and settings. It performs undo and redo itself; every other button only
// reports to the editor, which owns the views. The info button is never shown: the logo clicks it.
class KvHeaderPanel : public juce::Component, private juce::Button::Listener
{
public:
    // Draws the round backing of the hidden synth toggle; other buttons draw only their images.
    class KvHeaderButtonLAF : public juce::LookAndFeel_V4
    {
    public:
        void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool shouldDrawButtonAsHighlighted,
                                 bool shouldDrawButtonAsDown) override;
    };

    // Opens and closes the styles tab: fires on every release (also outside it, as the release
    // goes to the button that took the press) and flashes its dim image for 120 ms.
    class GenreSelectorButton : public juce::Button, private juce::Timer
    {
    public:
        GenreSelectorButton();
        ~GenreSelectorButton() override;

        void mouseUp (const juce::MouseEvent&) override;
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        // The image the button draws in its present state.
        juce::String getImageName (bool shouldDrawButtonAsDown) const;

        std::function<void()> onSelect;
        bool isFlashing = false;

    private:
        void timerCallback() override;
    };

    static constexpr int flashMs = 120;

    KvHeaderPanel (KvProcessor& processor, KvPresetList* presetList);
    ~KvHeaderPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void()> onStyleSelectorClicked;
    KvPresetController presetBar;
    KvProcessor& processor;
    KvManager* manager;
    KvHeaderButtonLAF buttonLAF;
    juce::DrawableButton logoButton { "logo", juce::DrawableButton::ImageFitted };
    juce::DrawableButton synthButton { "synth", juce::DrawableButton::ImageFitted };
    KvTransportComponent transport;
    GenreSelectorButton styleSelector;
    KvDrawableButton undoButton { "undo", juce::DrawableButton::ImageFitted };
    KvDrawableButton redoButton { "redo", juce::DrawableButton::ImageFitted };
    KvDrawableButton infoButton { "info", juce::DrawableButton::ImageFitted };
    KvDrawableButton settingsButton { "settings", juce::DrawableButton::ImageFitted };
    KvDrawableButton midiLearnButton { "midiLearn", juce::DrawableButton::ImageFitted };

private:
    void buttonClicked (juce::Button*) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvHeaderPanel)
};
