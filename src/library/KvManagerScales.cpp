/*
 * Keeps the list of user scales in memory and in its file in step. Loading parses the file into a
 * separate list and swaps it in if it differs. Adding and removing change a copy, write that copy
 * to the file, and swap it in only after the write succeeds, so a failed write leaves the list as
 * it was. Listeners are called after the block that locks for the swap.
 */
#include "model/manager/KvManager.h"

#include "files/KvUserFileReader.h"
#include "files/KvUserFileWriter.h"
#include "library/KvUserScalesFile.h"
#include "model/manager/KvWarningTexts.h"

#include <algorithm>

void KvManager::loadScales()
{
    const auto contents = readUserFile (scalesFile, kvMaxScalesFileBytes);
    if (! contents.ok())
        return;

    auto loaded = parseUserScales (contents.asText());
    if (! loaded || *loaded == userScales())
        return;

    {
        // A swap: nothing is allocated or freed while the audio thread waits.
        const juce::ScopedLock sl (getCallbackLock());
        userScales().swap (*loaded);
    }

    listeners.call (&Listener::scalesChanged);
}

bool KvManager::saveScales()
{
    return replaceFileWithText (scalesFile, userScalesToText (userScales()));
}

int KvManager::addUserScale (juce::String name, const KvScaleDegrees& degrees)
{
    name = name.trim();
    auto& list = userScales();

    // The check of the last degree relies on the degrees being in ascending order. A return of 0
    // means refusal, so 0 cannot serve as an id.
    if (name.isEmpty() || degrees.empty() || *degrees.rbegin() > 11 || list.size() >= kvMaxUserScales)
        return 0;

    const auto id = nextFreeUserScaleId (list);
    if (id == 0)
        return 0;

    auto updated = list;
    updated.emplace_back (name, degrees, id);

    if (! replaceFileWithText (scalesFile, userScalesToText (updated)))
        return 0;

    {
        const juce::ScopedLock sl (getCallbackLock());
        list.swap (updated);
    }

    listeners.call (&Listener::scalesChanged);
    return id;
}

bool KvManager::removeUserScale (std::uint16_t id)
{
    auto& list = userScales();
    auto updated = list;
    updated.erase (std::remove_if (updated.begin(), updated.end(), [id] (const ScaleDefinition& s) { return s.id == id; }),
                   updated.end());

    if (! replaceFileWithText (scalesFile, userScalesToText (updated)))
    {
        postWarning (userScalesWriteWarning);
        return false;
    }

    {
        const juce::ScopedLock sl (getCallbackLock());
        list.swap (updated);

        // Riffs that use the removed scale fall back to type 1 under the same lock as the swap, so
        // the audio thread never finds one naming a missing scale.
        for (auto& riff : sequencers)
            if (riff != nullptr)
                riff->setScaleType (riff->scale.getScaleType() == id ? (std::uint16_t) 1 : riff->scale.getScaleType());
    }

    listeners.call (&Listener::scalesChanged);
    return true;
}
