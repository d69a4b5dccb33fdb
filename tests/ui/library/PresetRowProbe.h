#pragma once

// The preset list in a test: a fixture with a manager over the temporary HOME and the list in a
// desktop window, the keys it lists, and the components that the tree has made for the rows in
// view.
#include "support/UiHarness.h"

#include "library/PopupDrain.h"
#include "library/StateRecordFixture.h"
#include "ui/library/KvPresetList.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace lurvex::test
{
inline juce::StringArray listedKeys (const KvPresetList& list)
{
    juce::StringArray keys;
    for (int i = 0; i < list.getNumRows(); ++i)
        keys.add (list.getRow (i)->presetKey);
    return keys;
}

// Every row component below c, in child order.
inline void collectPresetRows (juce::Component& c, std::vector<KvPresetList::PresetItem::PresetComponent*>& out)
{
    if (auto* row = dynamic_cast<KvPresetList::PresetItem::PresetComponent*> (&c))
        out.push_back (row);
    for (auto* child : c.getChildren())
        collectPresetRows (*child, out);
}

// The component of the row of `key` below c; null while that row is out of view.
inline KvPresetList::PresetItem::PresetComponent* findPresetRow (juce::Component& c, const juce::String& key)
{
    std::vector<KvPresetList::PresetItem::PresetComponent*> rows;
    collectPresetRows (c, rows);
    for (auto* row : rows)
        if (row->item.presetKey == key)
            return row;
    return nullptr;
}

// The User folder and the library file are emptied after each test, once the manager's file
// jobs have finished.
class PresetListFixture : public ::testing::Test
{
protected:
    staterec::ManagerHolder holder;
    KvManager& manager = holder.manager;
    KvPresetManager& presets = *manager.presetManager;
    std::unique_ptr<KvPresetList> list;
    std::unique_ptr<DesktopWindow> window;

    void SetUp() override { librarytest::drainPopups (manager); }

    // Makes the list 600 by 500 at the host's top left, with rows of 35 px, and puts the host
    // on the desktop.
    void showListIn (juce::Component& host)
    {
        list = std::make_unique<KvPresetList> (manager);
        list->setBounds (0, 0, 600, 500);
        list->rowUnitHeight = 500;
        host.addAndMakeVisible (*list);
        window = std::make_unique<DesktopWindow> (host);
    }

    void TearDown() override
    {
        window.reset();
        list.reset();
        pumpMessagesUntil ([this] { return manager.threadPool->getNumJobs() == 0; }, 5000);
        presets.userFolder.deleteRecursively();
        presets.userFolder.createDirectory();
        presets.libraryFile.deleteFile();
    }
};
} // namespace lurvex::test
