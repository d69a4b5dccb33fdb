// The browser's maintenance menus: the "Manage" menu and the context menu of a plug-in row.
#include "ui/plugins/KvPluginBrowserPanel.h"

#include "ui/common/KvOwnedDialog.h"

namespace
{
// Gives the position in knownList.getTypes(), or -1 for a row with no entry there: a built-in
// sound, or a failed file, whose knownIndex is -1. Callers test for zero or more before they use
// it.
int pluginIndexOf (const KvPluginBrowserPanel::RowEntry& entry)
{
    return entry.isInternal ? -1 : entry.knownIndex;
}

// The name is put in after translation, so the translation table needs one sentence for all
// formats and a translator can move the placeholder.
juce::String withFormatName (const char* text, const juce::AudioPluginFormat& format)
{
    return TRANS (text).replace ("XFMTX", format.getName());
}
} // namespace

void KvPluginBrowserPanel::clearLoadedPlugins()
{
    // KnownPluginList::clear leaves the list of failed files alone. The panel's lists follow
    // through the change message that the known list sends.
    knownList.clear();
    trackManager.setInstrumentType (0);
}

void KvPluginBrowserPanel::confirmClearLoadedPlugins()
{
    // Clearing throws away every scan made so far, so it is asked first.
    juce::Component::SafePointer<KvPluginBrowserPanel> safe (this);
    // The modal manager deletes the box when it closes, because the last argument of
    // enterModalState is true; nothing here may delete it or keep the pointer.
    auto* box = new juce::AlertWindow (TRANS ("Clear loaded plug-ins list"),
                                       TRANS ("Remove every plug-in from the list? They will be listed again by the next scan."),
                                       juce::MessageBoxIconType::QuestionIcon, this);
    box->addButton (TRANS ("Clear"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    box->addButton (TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));
    kvPlaceDialogInOwnerWindow (*this, *box);
    // The call returns at once and the answer comes later, when the panel may be gone, hence the
    // SafePointer. Cancel and Escape give 0, Clear and Return give 1.
    box->enterModalState (true, juce::ModalCallbackFunction::create ([safe] (int result) {
                              if (safe != nullptr && result != 0)
                                  safe->clearLoadedPlugins();
                          }),
                          true);
}

juce::PopupMenu KvPluginBrowserPanel::createOptionsMenu()
{
    juce::PopupMenu menu;
    if (popupMenuLookAndFeel != nullptr)
        menu.setLookAndFeel (popupMenuLookAndFeel.get());

    menu.addItem (TRANS ("Clear loaded plug-ins list"), [this] { confirmClearLoadedPlugins(); });
    // Greyed out while no file is listed as failed. The explicit refresh updates the lists at
    // once, without waiting for the known list's asynchronous change message.
    menu.addItem (TRANS ("Clear failed scan plug-ins list"), ! knownList.getBlacklistedFiles().isEmpty(), false, [this] {
        knownList.clearBlacklistedFiles();
        refreshKeepingSelection();
    });
    menu.addSeparator();

    for (auto* format : formatManager.getFormats())
    {
        if (! format->canScanForPlugins())
            continue;
        const auto name = format->getName();
        // The removal item is enabled only when at least one known plug-in belongs to this format.
        bool any = false;
        for (const auto& d : knownList.getTypes())
            any = any || d.pluginFormatName == name;

        // The action runs after this function has returned, so it holds its own copy of the name.
        // getTypes returns a copy as well, so removing entries does not disturb the loop.
        menu.addItem (withFormatName ("Remove all XFMTX plug-ins", *format), any, false, [this, name] {
            for (const auto& d : knownList.getTypes())
                if (d.pluginFormatName == name)
                    knownList.removeType (d);
        });
    }
    menu.addSeparator();

    menu.addItem (TRANS ("Remove selected plug-in from list"), pluginList.getNumSelectedRows() > 0, false, [this] {
        if (pluginList.getNumSelectedRows() == 0)
            return;
        // The selection is looked up again when the item is chosen. A built-in sound or a failed
        // file gives -1 and nothing is removed.
        const auto index = pluginIndexOf (getRowEntry (pluginList.getSelectedRow (0)));
        if (index >= 0)
            removeListEntry (index);
    });
    menu.addItem (TRANS ("Remove any plug-ins whose files no longer exist"), [this] { removeVanishedPlugins(); });
    menu.addSeparator();

    // Fixed while the menu is built, because the same index decides whether the item is enabled
    // and which file it shows. Without a selection it is -1.
    const int selectedIndex = pluginList.getNumSelectedRows() > 0 ? pluginIndexOf (getRowEntry (pluginList.getSelectedRow (0))) : -1;
    menu.addItem (TRANS ("Show folder containing selected plug-in"), canRevealPluginFile (knownList, selectedIndex), false,
                  [this, selectedIndex] { revealPluginFile (knownList, selectedIndex); });
    menu.addSeparator();

    for (auto* format : formatManager.getFormats())
        if (format->canScanForPlugins())
            menu.addItem (withFormatName ("Scan for new or updated XFMTX plug-ins", *format),
                          [this, format] { scanFor (*format, {}); });

    return menu;
}

juce::PopupMenu KvPluginBrowserPanel::createMenuForRow (int row)
{
    juce::PopupMenu menu;
    if (popupMenuLookAndFeel != nullptr)
        menu.setLookAndFeel (popupMenuLookAndFeel.get());

    // A known plug-in gets the first pair of items and a failed file the second. A built-in sound
    // matches neither test and gets an empty menu.
    const auto entry = getRowEntry (row);
    const int index = pluginIndexOf (entry);

    if (index >= 0)
    {
        menu.addItem (TRANS ("Remove plug-in from list"), [this, index] { removeListEntry (index); });
        menu.addItem (TRANS ("Show folder containing plug-in"), canRevealPluginFile (knownList, index), false,
                      [this, index] { revealPluginFile (knownList, index); });
    }

    if (selectedSection == failedSection && entry.identifier.isNotEmpty())
    {
        // For a failed file the identifier is its path as the known list stores it. It is copied
        // into the actions, since the rows can be rebuilt while the menu is open.
        const auto file = entry.identifier;
        menu.addItem (TRANS ("Re-scan plug-in"), [this, file] { rescanFailedFile (file); });
        menu.addItem (TRANS ("Remove from list"), [this, file] {
            knownList.removeFromBlacklist (file);
            refreshKeepingSelection();
        });
    }

    return menu;
}
