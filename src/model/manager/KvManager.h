#pragma once

#include "engine/KvAudioTrackManager.h"
#include "engine/KvMidiManager.h"
#include "model/manager/KvProcessorHooks.h"
#include "model/core/KvCallbackLockOwner.h"
#include "model/core/KvDomainConstants.h"
#include "model/manager/KvExposedParameter.h"
#include "model/core/KvListenerList.h"
#include "model/manager/KvMidiCommandId.h"
#include "model/generate/KvPerformanceManager.h"
#include "model/manager/KvPopupController.h"
#include "model/riff/KvSequencer.h"
#include "model/core/KvThreadPool.h"
#include "model/manager/KvUndoHistory.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class KvPlayhead;
class KvPresetManager;

// How the whole-riff lane of the dice generates. The manager never stores Smart.
enum class KvDiceMode : std::uint8_t
{
    Random = 0,
    Remix = 1,
    Smart = 2,
};

// Text written on the message thread and read on any thread, the audio thread included. A read
// takes a copy that shares the text (a reference count, no allocation); a write swaps the text in
// under the same short lock and lets the old one go after releasing it.
class KvSharedString
{
public:
    explicit KvSharedString (const char* initial) : text (initial) {}

    juce::String get() const
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        return text;
    }

    void set (juce::String newText)
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        text.swapWith (newText);
    }

private:
    mutable juce::SpinLock lock;
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE (KvSharedString)
};

// Read by the note editor; 1 would turn its pointer gestures into step-column locking. Nothing
// in the application changes it.
enum class KvLockMode : std::uint8_t
{
    Off = 0,
    Steps = 1,
};

// The central model object: owns the six riffs and every other model part, keeps the settings
// shared by all riffs, applies actions to the selected and linked riffs and announces every
// change to the user interface. Panels hold it by reference and read its members directly;
// they change them only through its operations.
//
// Fields the audio thread reads without a lock are atomics, so a reader always sees a whole old
// or new value; their setters store under the processor's callback lock and then announce.
class KvManager : public KvBoundaryHandler, private KvSequencer::Listener, private KvAudioTrackManager::Listener
{
public:
    enum GategridMode : std::int32_t
    {
        POLY = 0, // several riffs may play the same block column
        MONO = 1, // at most one riff per block column
    };

    enum GategridComplexity : std::int32_t
    {
        LOW = 0,
        MED = 1,
        HIGH = 2,
    };

    struct EditorSize
    {
        std::int32_t width = 1024;
        std::int32_t height = 768;
    };

    // Every callback is empty by default; announcements made off the message thread are posted
    // to it, so they reach the user interface in the order they were made.
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void selectedRiffChanged (std::uint8_t /*riff*/) {}
        virtual void selectedRiffsMaskChanged (std::uint8_t /*mask*/) {}
        virtual void keyScaleLockChanged (bool) {}
        virtual void lockModeChanged (KvLockMode) {}
        virtual void allModeChanged (bool) {}
        virtual void scalesChanged() {}
        virtual void editorSizeChanged (int /*width*/, int /*height*/) {}
        virtual void diceModeChanged (KvDiceMode) {}
        virtual void warningPosted (const juce::String&) {}
        virtual void gategridBlocksCountChanged (std::uint8_t) {}
        virtual void gategridModeChanged (GategridMode) {}
        virtual void gategridComplexityChanged (GategridComplexity) {}
        virtual void gategridInfinityStateChanged (KvInfinityMode, std::uint8_t /*steps*/, bool /*active*/) {}
        virtual void gategridInfinityPositionChanged (std::uint8_t) {}
        virtual void gategridInfinitySubdivisionChanged (std::uint8_t) {}
        virtual void riffInfinityStateChanged (KvInfinityMode, std::uint8_t /*steps*/, bool /*active*/) {}
        virtual void riffInfinityPositionChanged (std::uint8_t) {}
        virtual void globalOctaveStateChanged (std::uint8_t) {}
        virtual void globalPlaybackSpeedChanged (double) {}
        virtual void gategridRandomLinkChanged (bool) {}
        virtual void fillLinkChanged (bool) {}
        virtual void globalVolumesChanged() {}
        virtual void globalDensitiesChanged() {}
        virtual void globalBendsChanged() {}
        virtual void riffContentChanged() {}
        virtual void instrumentUIRequested() {}
    };

    static constexpr int numRiffs = kvNumRiffs;
    static constexpr int maxBlocks = 16;
    static constexpr int numSteps = 128;

    // processor may be null: such a manager (tests, tools) guards itself with a lock of its own
    // and has no host to tell about state changes.
    KvManager (KvCallbackLockOwner* processor, KvPlayhead& playhead);
    ~KvManager() override;

    KvManager (const KvManager&) = delete;
    KvManager& operator= (const KvManager&) = delete;

    // The processor's callback lock (re-entrant; the audio thread holds it during every block).
    const juce::CriticalSection& getCallbackLock() const noexcept;

    //==============================================================================================
    // Selection and linking

    // fromLink is true only when a riff's link flag has just been cleared; then only the mode
    // is stored and announced, links and mask stay as they are.
    void setAllMode (bool all, bool fromLink);
    void selectRiff (std::uint8_t riff);
    void setSelectedRiffsMask (std::uint8_t mask);
    void toggleRiffSelection (std::uint8_t riff);
    bool isRiffSelectedOrLinked (std::uint8_t riff) const;

    // The one route of every action meant for the selected riffs: calls fn on the caller's
    // thread for each riff 0..5, in order, that acts at the moment its turn comes. Takes no lock.
    void forEachSelectedRiff (std::function<void (KvSequencer&)> fn);

    //==============================================================================================
    // Settings shared by all riffs

    void setDiceMode (KvDiceMode mode);
    void setKeyScaleLock (bool shouldLock);
    void setGlobalOctaveState (std::uint8_t octave);
    void setGlobalPlaybackSpeed (double speed);
    void setGategridRandomLink (bool shouldLink);
    void setFillLink (bool shouldLink);

    void setGategridMode (GategridMode mode);
    void setGategridComplexity (GategridComplexity complexity);

    // Gate-grid blocks (KvManagerGategrid.cpp). The count, the dice and the shift hold the
    // processor's callback lock for their whole run: no block ever renders a half-changed grid.
    // Counts outside 1..16 are clamped; each riff's blocks are mapped onto the new count.
    void setGategridBlocksCount (std::uint8_t count);
    // The gate-grid dice over the selected and linked riffs that are not locked; locked riffs and
    // locked blocks keep their values.
    void randomizeGategridBlocksForSelected();
    void shiftGategridBlocksForSelected (std::int32_t direction);

    // The MONO rule for one block column: one holder keeps the block (a locked riff or locked
    // block first, else the preferred riff, else a random holder), every other unlocked holder
    // loses it. Does nothing in POLY mode.
    void enforceSingleActiveBlock (std::uint8_t block, std::optional<std::uint8_t> preferredRiff = std::nullopt);

    //==============================================================================================
    // Global lanes (KvManagerLanes.cpp): the manager's volume, density and bend lanes, copied into
    // every riff. Steps at or past a riff's step count keep that riff's own values; step indexes of
    // 128 or more and bend indexes past the list are ignored.

    void setGlobalStepVolume (std::uint8_t step, std::uint8_t volume, bool notify, bool skipOverriddenSteps);
    // Sets the step in every riff and marks it as set by hand (the riff's volumeLaneExcluded flag).
    void overrideGlobalStepVolume (std::uint8_t step, std::uint8_t volume);
    void clearStepVolumeOverrides();
    void resetGlobalVolumes();
    void randomizeGlobalVolumes();

    void setGlobalStepDensity (std::uint8_t step, std::uint8_t density);
    void resetGlobalDensities();
    void randomizeGlobalDensities();

    void addGlobalBend (KvBendSegment segment);
    void setGlobalBend (std::uint8_t index, KvBendSegment segment);
    void removeGlobalBend (std::uint8_t index);
    void clearGlobalBends();
    void randomizeGlobalBends();
    // A copy of the global bend list, taken under its lock.
    std::vector<KvBendSegment> getGlobalBends() const;

    // Writes the three global lanes into every riff (after a preset load).
    void applyGlobalLanesToRiffs();
    // The reverse, after an undo or redo put back riffs whose lanes the history restored: each
    // step takes the values of the first riff that plays it (steps no riff plays keep theirs), the
    // bend list that of riff 0; then the three lane notices go out.
    void deriveGlobalLanesFromRiffs();

    //==============================================================================================
    // The manager state record of the preset files and the preview stash (KvManagerState.cpp).
    // Only the preset form exists (forPreset is always true). A load reads the whole record first
    // and applies nothing when any of it fails to read: the ksl::SerializationError reaches the
    // caller and the manager is as it was.

    void saveState (ksl::Writer& writer, bool forPreset);
    void loadState (const ksl::Reader& reader, bool forPreset);

    // Gives every acting riff's dice one random root ghost fill amount (0..100) and returns it.
    std::uint8_t randomizeRootGhostFillForSelectedAndLinked();

    //==============================================================================================
    // Riff and grid boundaries, infinity modes (KvManagerInfinity.cpp)
    //
    // The infinity fields below are written and read under the processor's callback lock: the
    // audio thread reads them at every boundary inside its block. Loop and tick counts are held
    // at 1 or more; a subdivision other than 2 or 4 is stored as 1.

    void setRiffInfinityState (KvInfinityMode mode, std::uint8_t steps, bool active);
    void setGategridInfinityState (KvInfinityMode mode, std::uint8_t steps, bool active);
    void setGategridInfinitySubdivision (std::uint8_t ticksPerLoop);

    // Called by the processor inside its block, on the audio thread: once after a block in which a
    // sounding riff ended a loop, and once per gate-grid tick.
    void handleRiffBoundary() override;
    void handleGridBoundary() override;

    // The per-riff work of one gate-grid tick in Disintegration and Grow.
    struct GategridInfinityContext
    {
        KvManager& manager;
        std::uint8_t position;
        std::uint8_t steps;
        bool done;
    };

    static void disintegrateGategridBlocks (const GategridInfinityContext& context, KvSequencer& riff);
    static void growGategridBlocks (const GategridInfinityContext& context, KvSequencer& riff);

    // Runs fn later on the message thread, unless the manager is gone by then. Any thread.
    void postToMessageThread (std::function<void()> fn);
    // A random generator for the calling thread, seeded at random on its first use there.
    static juce::Random& threadRandom();

    //==============================================================================================
    // User messages

    // A short note for the editor's fading warning line. Any thread.
    void postWarning (const juce::String& text);

    // Queues a popup request (any thread); see KvPopupController.
    void addPopupMessage (KvPopupType type, juce::String message, std::function<void (int)> onResult);

    // Asks the editor, always through the message queue, to open the instrument's window.
    void invokeInstrumentUI();

    //==============================================================================================
    // Host automation hooks. This program runs standalone: its processor exposes no host
    // parameters, both tables stay empty and the pushes find nothing.

    void setupAutomationParameters();
    void pushHostParameter (KvMidiCommandId key);
    void pushRiffHostParameter (KvMidiCommandId key, std::uint8_t riff);

    // Tells the host that the processor's non-parameter state changed (reaches nobody here).
    void updateHostDisplay();

    //==============================================================================================
    // MIDI file export (KvManagerMidiExport.cpp)

    // One riff, or every sounding riff, as a one-track Standard MIDI File of 960 ticks per quarter
    // note with the tempo at tick 0; a target whose extension is not mid or midi gets "mid". The
    // events are built under the callback lock, the file is written outside it into a temporary
    // sibling that then replaces the target: false (a folder of that name, a failed write) loses
    // nothing.
    bool exportRiffToMidiFile (const juce::File& file, std::uint8_t riff);
    bool exportAllRiffsToMidiFile (const juce::File& file);

    // The exported track: the tempo event, the riff's events (riff 0..5) or those of every
    // sounding riff (riff -1), and one End of Track after everything else. Takes the callback lock
    // while the riffs are read.
    juce::MidiMessageSequence buildMidiExportSequence (int riff);

    //==============================================================================================
    // User scales (KvManagerScales.cpp): the process-wide userScales() list and its file
    // scalesFile. Message thread only. The list changes only there and only under the callback
    // lock (a MIDI command may select a user scale on the audio thread); the file is written
    // before the list changes and outside the lock, so no block waits on the disk and a failed
    // write changes nothing.

    // Reads the file; a missing, unreadable or refused file leaves the list as it is. Announces
    // scalesChanged when the list changed.
    void loadScales();
    // Writes the list; false when the file could not be replaced (the old file is kept).
    bool saveScales();
    // Adds {trimmed name, degrees, next free id} and announces scalesChanged; returns the id, or 0
    // when the name is blank, the degrees are empty or above 11, the list is full or the file
    // could not be written (nothing changes then).
    int addUserScale (juce::String name, const KvScaleDegrees& degrees);
    // Removes the scale with that id (when there is one), switches the riffs that used it to
    // scale 1 and refreshes every riff's scale, then announces scalesChanged. False, with a
    // warning posted and nothing changed, when the file could not be written.
    bool removeUserScale (std::uint16_t id);

    //==============================================================================================
    // Members, in construction order.

    const juce::File appDataFolder;
    std::shared_ptr<KvThreadPool> threadPool;
    KvCallbackLockOwner* const processor;
    KvPlayhead& playhead;
    std::array<std::unique_ptr<KvSequencer>, numRiffs> sequencers;
    KvAudioTrackManager audioTrackManager;

    std::atomic<std::uint8_t> selectedRiff { 0 };
    // Bit i: riff i selected; 0 means every riff; 63 is always stored as 0.
    std::atomic<std::uint8_t> selectedRiffsMask { 0 };
    bool selectionChangeInProgress = false;

    // Undo and redo of riff changes; the user interface opens and closes its transactions.
    KvUndoHistory undoHistory;

    KvMidiManager midiManager;

    // The performance keyboards and the 24 remix slots.
    KvPerformanceManager performanceManager;

    const juce::File scalesFile;
    // The style the dice's genre engine generates in; the styles tab sets it.
    KvSharedString genreName { "Hybrid" };
    std::atomic<bool> allMode { true };
    std::atomic<KvLockMode> lockMode { KvLockMode::Off };
    std::atomic<KvDiceMode> diceMode { KvDiceMode::Random };
    std::atomic<bool> keyScaleLock { true };
    EditorSize editorSize;
    // The preset library; created once the riffs exist, so that Zero State holds them unrolled.
    std::unique_ptr<KvPresetManager> presetManager;

    KvPopupController popupController;
    KvListenerList<Listener> listeners;

    struct RiffParameterKeyHash
    {
        std::size_t operator() (const std::pair<KvMidiCommandId, std::uint8_t>& key) const noexcept
        {
            return std::hash<std::uint64_t>() ((static_cast<std::uint64_t> (key.first) << 8) | key.second);
        }
    };

    // Written only at construction (and never filled in this program), so lookups take no lock.
    std::unordered_map<KvMidiCommandId, KvExposedParameter*> hostParameters;
    std::unordered_map<std::pair<KvMidiCommandId, std::uint8_t>, KvExposedParameter*, RiffParameterKeyHash> riffHostParameters;

    std::atomic<std::uint8_t> gategridBlocksCount { 8 };        // 1..16
    std::atomic<GategridMode> gategridMode { POLY };            // MONO once construction has finished
    std::atomic<GategridComplexity> gategridComplexity { LOW }; // HIGH once construction has finished

    // Infinity settings: under the callback lock (see setRiffInfinityState).
    KvInfinityMode gategridInfinityMode {};
    std::uint8_t gategridInfinitySteps = 1;
    bool gategridInfinityActive = false;
    std::uint8_t gategridInfinityPosition = 0;
    std::uint8_t gategridInfinitySubdivision = 1; // gate-grid ticks per riff loop: 1, 2 or 4
    bool gategridCopyOnDrag = true;

    KvInfinityMode riffInfinityMode {};
    std::uint8_t riffInfinitySteps = 1;
    bool riffInfinityActive = false;
    std::uint8_t riffInfinityPosition = 0;

    std::atomic<std::uint8_t> globalOctaveState { 2 }; // 0..4, 2 = no shift
    std::atomic<double> globalPlaybackSpeed { 1.0 };   // 0.25..4.0
    std::atomic<bool> gategridRandomLink { true };
    std::atomic<bool> fillLink { false };

    std::array<std::atomic<std::uint8_t>, numSteps> globalVolumes;   // 80 each at start
    std::array<std::atomic<std::uint8_t>, numSteps> globalDensities; // 1 each at start
    std::vector<KvBendSegment> globalBends;                          // sorted by start step
    // Guards globalBends: the lane infinity and MIDI commands rebuild it on the audio thread.
    juce::CriticalSection globalBendsLock;

private:
    // Riff reactions.
    void muteChanged (std::uint8_t riff, bool) override;
    void soloChanged (std::uint8_t riff, bool) override;
    void notesChanged() override;

    // Instrument reaction.
    void instrumentChanged (const juce::String&) override;

    void updateSelectionFlags();
    void makeAllModeFollowMask();

    // Each riff's bend list becomes the given list (riffs from firstRiff on).
    void rebuildRiffBends (const std::vector<KvBendSegment>& list, int firstRiff);

    // Guards a manager that was built without a processor.
    juce::CriticalSection ownCallbackLock;

    // Messages the manager posts to itself check this first: it may be gone when they arrive.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};
