// GCC 12 reports juce::ListenerList's own iterator bookkeeping as a dangling pointer once
// inlined here; the list clears that pointer before returning.
#if defined(__GNUC__) && ! defined(__clang__) && __GNUC__ >= 12
 #pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

#include "engine/KvGlobalSettingsManager.h"

#include "engine/KvAppFolders.h"
#include "library/KvUserFileReader.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace
{
const char* const rootElementName = "LurvexSettings";

// A real settings file is a few hundred bytes. Anything far larger is not one of ours, and
// reading it whole would only cost memory.
constexpr std::size_t maxSettingsFileBytes = 64 * 1024;

// The C library's decimal conversion (leading blanks, a sign, digits; 0 when none), without its
// undefined behaviour on values that do not fit.
long readDecimal (const juce::XmlElement& element, const char* attributeName)
{
    const auto text = element.getStringAttribute (attributeName);
    errno = 0;
    const long value = std::strtol (text.toRawUTF8(), nullptr, 10);
    return errno == ERANGE ? (value < 0 ? LONG_MIN : LONG_MAX) : value;
}

bool writeAll (int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto written = ::write (fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= (size_t) written;
    }
    return true;
}

// Writes the text to a new sibling of the target and renames it over the target, so that the
// old file stays whole until the new one is complete on disk. Returns false on any failure,
// leaving the old file (if any) in place and no temporary file behind.
bool replaceFileWithText (const juce::File& target, const juce::String& text)
{
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return false;

    // A folder in the file's place can only be replaced when it is empty.
    if (target.isDirectory() && ! target.deleteFile())
        return false;

    const auto* data = text.toRawUTF8();
    const auto size = text.getNumBytesAsUTF8();

    for (int attempt = 0; attempt < 16; ++attempt)
    {
        const auto temp = folder.getChildFile (target.getFileName() + ".tmp-"
                                               + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()));
        const auto tempPath = temp.getFullPathName();
        const int fd = ::open (tempPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return false;
        }

        const bool written = writeAll (fd, data, size) && ::fsync (fd) == 0;
        const bool closed = ::close (fd) == 0;
        if (! written || ! closed || ::rename (tempPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        {
            ::unlink (tempPath.toRawUTF8());
            return false;
        }
        return true;
    }
    return false;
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
