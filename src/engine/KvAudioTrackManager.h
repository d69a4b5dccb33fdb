#pragma once

#include "engine/KvPreviewSynth.h"
#include "model/core/KvDomainConstants.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

namespace juce
{
class AudioPluginInstance;
class PluginDescription;
} // namespace juce

// Bytes reserved up front for one riff's MIDI of one block, so that the audio thread does not grow a
// MIDI buffer in normal use: room for a message every few samples (an event takes 9 bytes), which the
// densest riff at the highest tempo and speed does not reach.
inline int kvRiffMidiBufferBytes (int blockSize)
{
    return juce::jmax (0, blockSize) * 8 + 4096;
}

// What the audio track needs of a hosted instrument plug-in. The plug-in host layer wraps the
// framework's plug-in instance in it; the headless core never sees a plug-in format.
class KvHostedInstrument
{
public:
    virtual ~KvHostedInstrument() = default;

    virtual juce::String getName() const = 0;
    virtual int getTotalNumInputChannels() const = 0;
    virtual int getTotalNumOutputChannels() const = 0;

    virtual void setPlayHead (juce::AudioPlayHead* playHead) = 0;

    // An instrument with at least one output bus whose main output bus is not stereo gets a stereo
    // main output (the layout is applied). Called once, before the first preparation.
    virtual void makeMainOutputStereo() = 0;

    virtual void prepareToPlay (double sampleRate, int blockSize) = 0;
    virtual void releaseResources() = 0;
    virtual void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;

    // The framework's plug-in instance behind it, when there is one.
    virtual juce::AudioPluginInstance* getPluginInstance() const { return nullptr; }
};

// The instrument side of the audio engine: every block it merges the six riffs' MIDI and turns it
// into audio, with a hosted instrument when one is loaded, else with the preview synthesiser in one
// of four waveforms. The audio thread only ever tries its lock once: a block that finds it busy
// (the instrument is being replaced) simply gets no instrument sound.
class KvAudioTrackManager
{
public:
    static constexpr int numRiffs = kvNumRiffs;

    // Instrument types: 0 "None", 1 sine, 2 square, 3 saw, 4 triangle; any other: "Internal
    // Instrument" (saw).
    static juce::String getInstrumentTypeName (int type);
    static int previewWaveformFor (int type);

    // Called synchronously on the thread that made the change (the message thread).
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void instrumentAboutToChange() {}
        virtual void volumeChanged (float) {}
        virtual void instrumentChanged (const juce::String&) {}
    };

    // Builds the hosted instrument for a sample rate and block size; returns null and fills the
    // error text when it cannot.
    using InstrumentFactory = std::function<std::unique_ptr<KvHostedInstrument> (double sampleRate, int blockSize, juce::String& errorText)>;

    KvAudioTrackManager();
    ~KvAudioTrackManager();

    KvAudioTrackManager (const KvAudioTrackManager&) = delete;
    KvAudioTrackManager& operator= (const KvAudioTrackManager&) = delete;

    // While no block runs; takes no lock.
    void prepare (double sampleRate, int blockSize);
    void releaseResources();

    // Audio thread, once per block: adds the instrument's audio for riffBuffers[0..5] to the output.
    void render (juce::AudioBuffer<float>& output, const juce::MidiBuffer* riffBuffers);

    // Message thread. Sets the preview waveform of the type and removes a hosted instrument.
    void setInstrumentType (int type);

    // Message thread: replaces the hosted instrument with the one the factory builds. The new one is
    // built and prepared first, without the lock, while blocks keep rendering the current one; it is
    // swapped in under the lock and the old one released afterwards. On failure the current
    // instrument stays and the error text says why. The plug-in host layer calls this once it has
    // found the plug-in's format.
    bool createInstrumentInstance (const InstrumentFactory& factory, juce::String& errorText);

    // Message thread: the frame of loading an instrument around createInstance (which usually ends
    // in createInstrumentInstance): announces the change, silences the preview, and announces the new
    // name when createInstance succeeds. A failure's text is kept (getLastErrorText).
    bool loadInstrument (const std::function<bool (juce::String& errorText)>& createInstance);

    // The plug-in side of loading (message thread). Defined by the plug-in host layer
    // (src/engine/host/KvPluginInstrument.cpp), which owns the plug-in formats: the headless
    // core does not link them. createPluginInstance finds the description's format in the plug-in
    // manager ("Plugin not found on this system" when the format or the plug-in is gone, the current
    // instrument kept) and creates the instance through createInstrumentInstance; loadPlugin frames
    // it with loadInstrument.
    bool loadPlugin (const juce::PluginDescription& description);
    bool createPluginInstance (const juce::PluginDescription& description, juce::String& errorText);

    // The text of the last failed load, empty after a successful one.
    const juce::String& getLastErrorText() const noexcept { return lastErrorText; }

    juce::String getInstrumentName() const;

    void setVolume (float newVolume);
    float getVolume() const { return volume.load(); }
    int getInstrumentType() const { return instrumentType.load(); }
    KvHostedInstrument* getHostedInstrument() const { return hostedInstrument.get(); }
    // The hosted plug-in, null while a built-in sound or nothing plays.
    juce::AudioPluginInstance* getHostedPlugin() const
    {
        return hostedInstrument != nullptr ? hostedInstrument->getPluginInstance() : nullptr;
    }
    bool isHostedInstrumentPrepared() const { return prepared.load(); }

    // The play head every hosted instrument is given; the processor installs its own.
    void setHostedPlayHead (std::unique_ptr<juce::AudioPlayHead> playHead);
    juce::AudioPlayHead* getHostedPlayHead() const { return hostedPlayHead.get(); }

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    preview::BasicPreviewSynthEngine& getPreviewEngine() noexcept { return previewEngine; }
    const juce::MidiBuffer& getMergedMidi() const noexcept { return mergedMidi; }
    const juce::AudioBuffer<float>& getRenderBuffer() const noexcept { return renderBuffer; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }

private:
    void setPreviewParametersFor (int type);
    // Takes the hosted instrument out (prepared flag cleared); the caller holds the lock and
    // releases what it gets once it has let go.
    std::unique_ptr<KvHostedInstrument> takeHostedInstrumentLocked();
    static void release (std::unique_ptr<KvHostedInstrument> instrument);

    juce::MidiBuffer mergedMidi;
    preview::BasicPreviewSynthEngine previewEngine;
    juce::AudioBuffer<float> renderBuffer;
    std::unique_ptr<KvHostedInstrument> hostedInstrument;
    std::atomic<bool> prepared { false };
    std::atomic<int> instrumentType { 3 };
    std::unique_ptr<juce::AudioPlayHead> hostedPlayHead;
    std::atomic<float> volume { 0.75f };
    double sampleRate = 44100.0;
    int blockSize = 512;
    juce::ListenerList<Listener> listeners;
    juce::SpinLock lock;
    juce::String lastErrorText;
};
