#pragma once

#include "library/KvPresetManager.h"
#include "model/manager/KvManager.h"
#include "ui/common/KvDrawableButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

class KvPresetList;

// The preset bar of the header: arrows through the library list's order, the current preset's
// name, a favourite heart and the save button. The name and the save button only report their
// clicks (the editor opens the library); the name and the heart follow the preset manager.
class KvPresetController : public juce::Component, private KvManager::Listener
{
public:
    // The current preset's name, cut by characters (never inside one) to fit the bar.
    class PresetButton : public juce::TextButton, private KvPresetManager::Listener
    {
    public:
        explicit PresetButton (KvPresetManager& presetManager);
        ~PresetButton() override;

        void updatePresetButtonText (const juce::String& presetKey);
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        // The text shown for a preset key: the name behind the kind letter, its first 19
        // characters and ".." when the key has 22 characters or more.
        static juce::String textForKey (const juce::String& presetKey);

    private:
        void currentPresetChanged (const juce::String& key) override;
        void previewPresetChanged (const juce::String& key) override;

        KvPresetManager* presetManager;
    };

    // The heart: marks the current preset as a favourite, and shows whether it is one.
    class FavoriteButton : public KvDrawableButton, private KvPresetManager::Listener
    {
    public:
        explicit FavoriteButton (KvPresetManager& presetManager);
        ~FavoriteButton() override;

    protected:
        void clicked() override;

    private:
        void currentPresetChanged (const juce::String& key) override;
        void favoritesChanged() override;
        void showCurrentMembership();

        KvPresetManager* presetManager;
    };

    KvPresetController (KvManager& manager, KvPresetList* presetList);
    ~KvPresetController() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    KvManager& manager;
    KvPresetList* presetList;
    KvDrawableButton previousPresetButton { {}, juce::DrawableButton::ImageFitted };
    PresetButton presetButton;
    KvDrawableButton nextPresetButton { {}, juce::DrawableButton::ImageFitted };
    FavoriteButton favoriteButton;
    KvDrawableButton savePresetButton { {}, juce::DrawableButton::ImageFitted };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvPresetController)
};
