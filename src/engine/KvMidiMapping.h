#pragma once

#include "model/manager/KvProcessorHooks.h"
#include "model/core/KvDomainConstants.h"
#include "model/core/KvListenerList.h"
#include "model/manager/KvMidiCommand.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class KvManager;
class KvSequencer;

// MIDI learn and the bindings of the 220 commands to notes or controllers. A bound note or
// controller runs its command (keyPressed, controllerValueChanged); while a command is being learnt
// the next suitable note or controller binds it instead. Bindings are not stored: every start
// begins with all commands unbound, as controller bindings.
//
// Threads: the processor hands every incoming event to handleIncomingMidiMessage on the audio
// thread, which learns and dispatches; the settings panel and the learn overlays edit the bindings
// on the message thread. The table is a fixed array, one entry per command row, whose fields are
// atomics, so a reader on either thread always sees whole values without a lock. Changes, which
// touch an entry and the reverse tables together, are made under a spin lock held only for those
// few stores (never across a notification or an allocation), so two threads never interleave
// half-done bindings.
//
// The commands that roll dice or generate (long, allocating, possibly reading files) and the two
// that belong to the message thread (instrument window, instrument volume) are not run on the audio
// thread: they are queued, without allocating, and run on the message thread in the order they
// arrived. While any are queued, later commands queue behind them, so the order of the user's
// actions is kept.
class KvMidiMapping : public KvIncomingMidiHandler, private juce::AsyncUpdater
{
public:
    // A command's binding.
    struct Mapping
    {
        bool isNote = false;           // true: a note; false: a controller
        std::uint8_t number = unbound; // 0..127, or unbound

        static constexpr std::uint8_t unbound = 255;

        bool operator== (const Mapping& o) const noexcept { return isNote == o.isNote && number == o.number; }
        bool operator!= (const Mapping& o) const noexcept { return ! operator== (o); }
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        // One command's binding or kind changed.
        virtual void midiMappingChanged (KvMidiCommandId command) = 0;
        // The whole mapping changed.
        virtual void midiMapUpdated() {}
    };

    explicit KvMidiMapping (KvManager& owner);
    ~KvMidiMapping() override;

    KvMidiMapping (const KvMidiMapping&) = delete;
    KvMidiMapping& operator= (const KvMidiMapping&) = delete;

    //==============================================================================================
    // Audio thread

    // Learns or dispatches a note-on, note-off or controller; true when it was used. The channel is
    // not consulted.
    bool handleIncomingMidiMessage (const juce::MidiMessage& message) override;

    // Runs a bound note's command; pressed is false for a note-off or a note-on of velocity 0.
    void keyPressed (KvMidiCommandId command, bool pressed);
    // Runs a bound controller's command with the controller value 0..127.
    void controllerValueChanged (KvMidiCommandId command, std::uint8_t value);

    //==============================================================================================
    // Bindings (any thread; notifications reach the listeners on the message thread)

    void assignNote (KvMidiCommandId command, std::uint8_t note);
    void assignController (KvMidiCommandId command, std::uint8_t controller);
    void clearMapping (KvMidiCommandId command);
    void setMappingIsNote (KvMidiCommandId command, bool isNote);
    // Unbinds every command (each keeps its kind) and leaves learn mode.
    void resetToDefaults();

    // The command's binding; an id outside the command table reads as an unbound controller.
    Mapping getMapping (KvMidiCommandId command) const;
    // The command bound to the note or controller, or kvNoMidiCommand.
    KvMidiCommandId getCommandForNote (std::uint8_t note) const;
    KvMidiCommandId getCommandForController (std::uint8_t controller) const;

    void notifyMappingChanged (KvMidiCommandId command);
    void notifyMapUpdated();

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    //==============================================================================================
    // Message thread

    // Runs the commands queued for the message thread now (also done by the posted update).
    void runQueuedCommands();

    //==============================================================================================
    // The id being learnt, or -1 (no learning). The learn overlays write it directly.
    std::atomic<std::int32_t> learningCommand { -1 };

    KvManager& owner;
    std::array<std::unique_ptr<KvSequencer>, kvNumRiffs>* const sequencers;

    // Capacity of the queue of commands waiting for the message thread; a command that finds it
    // full is dropped.
    static constexpr int queueCapacity = 256;

private:
    struct MappingTable
    {
        // Per command row: bit 8 = is a note, bits 0..7 = number (255 unbound). One atomic, so a
        // reader never sees the kind of one binding with the number of another.
        std::array<std::atomic<std::uint16_t>, kvNumMidiCommands> entries;
        std::array<std::atomic<std::int32_t>, 128> noteToCommand;
        std::array<std::atomic<std::int32_t>, 128> controllerToCommand;
    };

    // A command waiting for the message thread: a note (value = pressed) or a controller value.
    struct QueuedCommand
    {
        KvMidiCommandId command = kvNoMidiCommand;
        bool fromNote = false;
        std::uint8_t value = 0;
    };

    void handleAsyncUpdate() override;

    // The command rows' actions (KvMidiDispatch.cpp).
    static bool hasAction (int row, bool fromNote) noexcept;
    static bool runsOnMessageThread (int row) noexcept;
    void dispatch (KvMidiCommandId command, bool fromNote, std::uint8_t value);
    void run (int row, bool fromNote, std::uint8_t value);

    void bind (KvMidiCommandId command, std::uint8_t number, bool isNote);
    // Binds under the write lock; returns the command that lost the number, if any.
    KvMidiCommandId assign (KvMidiCommandId command, std::uint8_t number, bool isNote);
    // Frees the reverse-table slot of the binding if the command still holds it; under the write lock.
    void releaseSlot (KvMidiCommandId command, Mapping binding);

    std::unique_ptr<MappingTable> table;
    juce::SpinLock writeLock;

    juce::AbstractFifo queueFifo { queueCapacity };
    std::array<QueuedCommand, queueCapacity> queue;
    std::atomic<int> queuedCount { 0 };

    KvListenerList<Listener> listeners;
};
