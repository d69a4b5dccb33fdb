#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

// The settings that belong to the user rather than to a preset: font enlargement, tooltips, the
// remix autosave switch, the gate grid's preview-note shape and the randomisation engine. One
// process-wide instance backed by "settings.kvx" in the application-data folder; every change is
// written at once. Reads and writes happen on the message thread, except randomizationEngine,
// which the riff randomiser reads from whichever thread it runs on.
class KvGlobalSettingsManager
{
public:
    // Callbacks run synchronously on the thread that changed the value.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void displayHintsChanged (bool) {}
        virtual void extraFontHeightChanged (int) {}
        virtual void randomizationEngineChanged (std::uint8_t) {}
        virtual void gategridPreviewNotesAsDotsChanged (bool) {}
    };

    static constexpr int maxExtraFontHeight = 20;

    // The process-wide instance, created and loaded on the first call (thread-safe); it lives
    // until process exit.
    static KvGlobalSettingsManager* getInstance();

    // An instance on the given file, set to the defaults and then loaded from it. An empty path
    // keeps the defaults and never writes anything.
    explicit KvGlobalSettingsManager (const juce::File& settingsFile);

    // The file inside the application-data folder, or an empty path when that folder is unknown.
    static juce::File getDefaultSettingsFile();

    void load();
    void save();

    const juce::File& getSettingsFile() const noexcept { return settingsFile; }

    int getExtraFontHeight() const noexcept { return extraFontHeight; }
    bool getDisplayHints() const noexcept { return displayHints; }
    bool getAutosaveRemix() const noexcept { return autosaveRemix; }
    bool getGategridPreviewNotesAsDots() const noexcept { return gategridPreviewNotesAsDots; }
    std::uint8_t getRandomizationEngine() const noexcept { return randomizationEngine.load (std::memory_order_relaxed); }

    // Each setter stores the value; a changed value is saved and then announced. The font
    // enlargement is clamped to 0..20 percent.
    void setExtraFontHeight (int percent);
    void setDisplayHints (bool shouldDisplay);
    void setGategridPreviewNotesAsDots (bool asDots);
    void setRandomizationEngine (std::uint8_t engine);

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

private:
    juce::File settingsFile;
    int extraFontHeight = 0;
    bool displayHints = true;
    bool autosaveRemix = false;
    bool gategridPreviewNotesAsDots = false;
    std::atomic<std::uint8_t> randomizationEngine { 0 };
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (KvGlobalSettingsManager)
};
