// GCC 12 reports juce::ListenerList's own iterator bookkeeping as a dangling pointer once
// inlined here; the list clears that pointer before returning.
#if defined(__GNUC__) && ! defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

#include "engine/KvGlobalSettingsManager.h"

#include "engine/KvAppFolders.h"
#include "files/KvUserFileReader.h"
#include "files/KvUserFileWriter.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace
{
const char* const rootElementName = "LurvexSettings";

// A real settings file is a few hundred bytes. Anything far larger is not one of ours, and
// reading it whole would only cost memory.
constexpr std::size_t maxSettingsFileBytes = 64 * 1024;

long readDecimal (const juce::XmlElement& element, const char* attributeName)
{
    return readUserDecimal (element.getStringAttribute (attributeName));
}
} // namespace

KvGlobalSettingsManager* KvGlobalSettingsManager::getInstance()
{
    static KvGlobalSettingsManager instance (getDefaultSettingsFile());
    return &instance;
}

juce::File KvGlobalSettingsManager::getDefaultSettingsFile()
{
    const auto& folder = getApplicationFolders().appDataFolder;
    return folder == juce::File() ? juce::File() : folder.getChildFile ("settings.kvx");
}

KvGlobalSettingsManager::KvGlobalSettingsManager (const juce::File& file) : settingsFile (file)
{
    load();
}

void KvGlobalSettingsManager::load()
{
    // The legacy engine is chosen for one run only: every start begins with the current one.
    randomizationEngine = 0;

    const auto contents = readUserFile (settingsFile, maxSettingsFileBytes);
    if (! contents.ok())
        return;

    // Only the root's attributes are settings; reading no further keeps a damaged or hostile
    // body (deep nesting, stray markup) from costing anything.
    juce::XmlDocument document (contents.asText());
    const auto root = document.getDocumentElement (true);
    if (root == nullptr)
        return;

    extraFontHeight = (int) juce::jlimit (0L, (long) maxExtraFontHeight, readDecimal (*root, "extraFontHeight"));
    autosaveRemix = root->getBoolAttribute ("autosaveRemix", false);
    displayHints = root->getBoolAttribute ("displayHints", true);
    gategridPreviewNotesAsDots = root->getBoolAttribute ("gategridPreviewNotesAsDots", false);

    const auto storedEngine = (std::uint8_t) (readDecimal (*root, "randomizationEngine") & 0xff);
    if (storedEngine == 1)
        save();
}

void KvGlobalSettingsManager::save()
{
    if (settingsFile == juce::File())
        return;

    juce::XmlElement root (rootElementName);
    root.setAttribute ("extraFontHeight", extraFontHeight);
    root.setAttribute ("autosaveRemix", autosaveRemix ? 1 : 0);
    root.setAttribute ("displayHints", displayHints ? 1 : 0);
    root.setAttribute ("gategridPreviewNotesAsDots", gategridPreviewNotesAsDots ? 1 : 0);
    root.setAttribute ("randomizationEngine", (int) getRandomizationEngine());

    juce::XmlElement::TextFormat format;
    format.lineWrapLength = 60;
    format.newLineChars = "\r\n";

    // A failed write keeps the previous file; like every settings write it is not reported.
    replaceFileWithText (settingsFile, root.toString (format));
}

void KvGlobalSettingsManager::setExtraFontHeight (int percent)
{
    percent = juce::jlimit (0, maxExtraFontHeight, percent);
    if (percent == extraFontHeight)
        return;
    extraFontHeight = percent;
    save();
    listeners.call ([percent] (Listener& l) { l.extraFontHeightChanged (percent); });
}

void KvGlobalSettingsManager::setDisplayHints (bool shouldDisplay)
{
    if (shouldDisplay == displayHints)
        return;
    displayHints = shouldDisplay;
    save();
    listeners.call ([shouldDisplay] (Listener& l) { l.displayHintsChanged (shouldDisplay); });
}

void KvGlobalSettingsManager::setGategridPreviewNotesAsDots (bool asDots)
{
    if (asDots == gategridPreviewNotesAsDots)
        return;
    gategridPreviewNotesAsDots = asDots;
    save();
    listeners.call ([asDots] (Listener& l) { l.gategridPreviewNotesAsDotsChanged (asDots); });
}

void KvGlobalSettingsManager::setRandomizationEngine (std::uint8_t engine)
{
    if (engine == getRandomizationEngine())
        return;
    randomizationEngine = engine;
    save();
    listeners.call ([engine] (Listener& l) { l.randomizationEngineChanged (engine); });
}
