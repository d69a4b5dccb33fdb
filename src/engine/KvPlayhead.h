#pragma once

#include "model/core/KvListenerList.h"
#include "model/core/KvNote.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

// The program's own transport: sample rate, tempo, sample position, the play state driven by the
// transport buttons or the performance keyboard, and the 14 note lengths in samples that time the
// riffs' steps. Single values are atomics: the audio thread writes the position and play state while
// the user interface reads them without a lock.
class KvPlayhead
{
public:
    // What the transport needs of the processor that owns it; the processor installs itself. Without
    // an owner the sequencer mode counts as not "Keyboard" and the transport guards itself.
    class Owner
    {
    public:
        virtual ~Owner() = default;
        // True when the performance manager's sequencer mode is "Keyboard".
        virtual bool isKeyboardSequencerMode() const = 0;
        // The processor's callback lock, held for every audio block.
        virtual const juce::CriticalSection& getTransportLock() const = 0;
    };

    class Listener
    {
    public:
        virtual void syncToHostChanged (bool isSynced) {}
        virtual void playingChanged (bool isPlaying) {}
        virtual void bpmChanged (double newBpm) {}

    protected:
        ~Listener() = default;
    };

    static constexpr int numNoteLengths = kvNumNoteLengths;
    static constexpr double minBpm = 10.0;
    static constexpr double maxBpm = 999.0;

    // Values of the keyboard-triggered riff besides a riff index 0..5.
    static constexpr std::int8_t noTriggeredRiff = -1;
    static constexpr std::int8_t allRiffsTriggered = -2;

    explicit KvPlayhead (Owner* owningProcessor = nullptr);

    void setOwner (Owner* owningProcessor) { owner = owningProcessor; }
    Owner* getOwner() const { return owner; }

    //==============================================================================
    double getSampleRate() const { return sampleRate.load (std::memory_order_relaxed); }
    // Stores the rate only; the note lengths follow at the next recomputation.
    void setSampleRate (double newRate) { sampleRate.store (newRate, std::memory_order_relaxed); }

    std::int64_t getPosition() const { return position.load (std::memory_order_relaxed); }
    void setPosition (std::int64_t newPosition) { position.store (newPosition, std::memory_order_relaxed); }
    void advancePosition (std::int64_t numSamples) { position.fetch_add (numSamples, std::memory_order_relaxed); }

    // Length in samples of one step / of a pair of steps of the given note length (value 0..13).
    double getNoteLengthSamples (int noteLength) const;
    double getNoteLengthPairSamples (int noteLength) const;
    double getNoteLengthSamples (KvNoteLength length) const { return getNoteLengthSamples ((int) length); }
    double getNoteLengthPairSamples (KvNoteLength length) const { return getNoteLengthPairSamples ((int) length); }

    // Recomputes both note-length tables from the tempo and the sample rate.
    void updateNoteLengths();

    //==============================================================================
    // Transport request from the play/stop controls: applied by the next audio block.
    static constexpr std::int32_t noRequest = -1;
    void requestPlaying (bool shouldPlay) { transportRequest.store (shouldPlay ? 1 : 0); }
    std::int32_t getTransportRequest() const { return transportRequest.load(); }
    // Takes the pending request (-1 none, 0 stop, 1 play) and leaves none behind.
    std::int32_t takeTransportRequest() { return transportRequest.exchange (noRequest); }

    // Position request from the user interface: the next audio block moves the playhead there, so
    // the interface never races the block's own advance of the position.
    static constexpr std::int64_t noPositionRequest = -1;
    void requestPosition (std::int64_t newPosition) { positionRequest.store (newPosition); }
    std::int64_t getPositionRequest() const { return positionRequest.load(); }
    // Takes the pending position (-1 none) and leaves none behind.
    std::int64_t takePositionRequest() { return positionRequest.exchange (noPositionRequest); }

    bool isSyncToHost() const { return syncToHost.load (std::memory_order_relaxed); }
    void setSyncToHost (bool shouldSync);

    double getBpm() const { return bpm.load (std::memory_order_relaxed); }
    // Ignores non-finite, non-positive and nearly equal values; others are held to 10..999. Keeps the
    // musical position by rescaling the sample position.
    void setBpm (double newBpm);

    bool isPlaying() const { return playing.load (std::memory_order_relaxed); }
    // Applies a transport start or stop (audio thread): a change is stored, a start rewinds to 0,
    // listeners hear the new transport state and the note lengths are recomputed.
    void setPlaying (bool shouldPlay);

    bool isKeyboardPlaying() const { return keyboardPlaying.load (std::memory_order_relaxed); }
    // Play state driven by the performance keyboard; acts when the effective playing state changes.
    void setKeyboardPlaying (bool shouldPlay);

    std::int8_t getKeyboardTriggeredRiff() const { return keyboardTriggeredRiff.load (std::memory_order_relaxed); }
    void setKeyboardTriggeredRiff (std::int8_t riff) { keyboardTriggeredRiff.store (riff, std::memory_order_relaxed); }

    // The keyboard-driven state in the "Keyboard" sequencer mode, else the transport state.
    bool isEffectivelyPlaying() const;
    bool isKeyboardSequencerMode() const { return owner != nullptr && owner->isKeyboardSequencerMode(); }

    void notifyPlayingChanged (bool isNowPlaying);

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    KvListenerList<Listener> listeners;

private:
    const juce::CriticalSection& transportLock() const;

    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<std::int64_t> position { 0 };
    std::array<std::atomic<double>, numNoteLengths> noteLengthSamples;
    std::array<std::atomic<double>, numNoteLengths> noteLengthPairSamples;
    std::atomic<std::int32_t> transportRequest { noRequest };
    std::atomic<std::int64_t> positionRequest { noPositionRequest };
    Owner* owner = nullptr;
    std::atomic<bool> syncToHost { false };
    std::atomic<double> bpm { 120.0 };
    std::atomic<bool> playing { false };
    std::atomic<bool> keyboardPlaying { false };
    std::atomic<std::int8_t> keyboardTriggeredRiff { noTriggeredRiff };

    juce::CriticalSection ownLock; // stands in for the processor's lock while there is no owner
};

// Reports the transport to a hosted instrument. It cannot control the transport: the framework's
// defaults answer no to transport control and ignore play, record and rewind requests.
class KvHostedPluginPlayhead : public juce::AudioPlayHead
{
public:
    explicit KvHostedPluginPlayhead (const KvPlayhead& transport) : playhead (&transport) {}

    juce::Optional<PositionInfo> getPosition() const override;

private:
    const KvPlayhead* playhead;
};
