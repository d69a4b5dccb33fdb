#pragma once

#include "library/KvPresetNameGenerator.h"
#include "ui/common/KvDrawableButton.h"
#include "ui/library/KvGenreTagPopup.h"
#include "ui/library/KvPlainButtonLAF.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class KvManager;
class KvPresetManager;
class KvPresetList;

// The "Save New Preset" panel of the library view: a name field with a dice that suggests a free
// name, three genre-tag selectors with their genre popup, and SAVE, which stores the working state
// as a user preset. The library panel shows and hides it and decides what the close button and
// a successful save do. Message thread only.
class KvSavePresetPanel : public juce::Component
{
public:
    // One of the three genre-tag buttons: shows its genre's name, opens the genre popup.
    class TagSelector : public juce::Button
    {
    public:
        TagSelector();
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        juce::String label { "-" };
    };

    // The genre chooser; it lives in the panel's parent so that it can reach beyond the panel.
    using TagPopup = KvGenreTagPopup;
    using TagPopupButton = KvGenreTagPopup::TagPopupButton;

    KvSavePresetPanel (KvManager& manager, KvPresetList* presetList);
    ~KvSavePresetPanel() override;

    // Fills the name field and the tags from the current preset; called right after showing.
    void prefillPresetName();
    void closeTagPopup();

    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // SAVE and Return: the trimmed name, refused for a factory name, asked for a user name.
    void savePresetFromPanel();
    void writePresetFromPanel (const juce::String& name);
    void randomizePresetName();
    void updateTagSelectors();
    void toggleTagPopup (int selectorIndex);
    void attachTagPopup();
    void positionTagPopup();
    static juce::String presetNameFromKey (const juce::String& key);
    // Adds the trimmed, non-empty names of the keys, as UTF-8.
    template <typename KeySet>
    static void collectPresetNames (KvPresetNameGenerator::TakenNames& names, const KeySet& keys)
    {
        for (const auto& key : keys)
            if (const auto name = presetNameFromKey (key).trim(); name.isNotEmpty())
                names.insert (name.toStdString());
    }

    std::function<void()> onPresetSaved;
    KvManager& manager;
    KvPresetManager& presetManager;
    KvPresetList* presetList = nullptr;
    KvPlainButtonLAF buttonLAF;
    KvPresetNameGenerator nameGenerator;
    juce::TextEditor nameEditor;
    KvDrawableButton diceButton { "presetNameDice", juce::DrawableButton::ImageFitted };
    std::array<std::unique_ptr<TagSelector>, 3> tagSelectors;
    std::unique_ptr<TagPopup> tagPopup;
    std::array<std::uint8_t, 3> tags { 0, 0, 0 };
    int openTagSelector = -1;
    juce::TextButton saveButton { "SAVE" };
    KvDrawableButton closeButton { {}, juce::DrawableButton::ImageFitted };

private:
    void tagChosen (std::uint8_t tag);
    void focusNameEnd();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KvSavePresetPanel)
};
