/*
 * Turns the riffs' MIDI of each block into sound and adds it to the output, through either a
 * hosted plug-in or the built-in preview synthesiser. The audio thread renders while the message
 * thread changes instruments; one spin lock keeps a swap of the plug-in, the render buffer or the
 * preview settings from landing in the middle of a block. Slow work, such as building, preparing
 * or releasing a plug-in and calling listeners, stays outside that lock. Preparation stores the
 * rate and block size that later loads use.
 */
#include "engine/KvAudioTrackManager.h"

#include "model/core/KvMidiBufferWriter.h"

// GCC 12 flags the framework's listener-list iteration (it links a stack iterator into the list for
// the duration of the call); the pattern is intended.
#if defined(__GNUC__) && ! defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

juce::String KvAudioTrackManager::getInstrumentTypeName (int type)
{
    switch (type)
    {
        case 0: return "None";
        case 1: return "Basic Sine";
        case 2: return "Basic Square";
        case 3: return "Basic Saw";
        case 4: return "Basic Triangle";
        default: return "Internal Instrument";
    }
}

int KvAudioTrackManager::previewWaveformFor (int type)
{
    switch (type)
    {
        case 0: return -1; // no preview sound
        case 1: return preview::BasicPreviewSynthEngine::sine;
        case 2: return preview::BasicPreviewSynthEngine::square;
        case 3: return preview::BasicPreviewSynthEngine::saw;
        case 4: return preview::BasicPreviewSynthEngine::triangle;
        default: return preview::BasicPreviewSynthEngine::saw;
    }
}

KvAudioTrackManager::KvAudioTrackManager()
{
    // Renders sensibly even before the first preparation.
    previewEngine.setCurrentPlaybackSampleRate (sampleRate);
    setPreviewParametersFor (instrumentType.load());
}

// Takes no lock, so no block may still be rendering when the manager goes.
KvAudioTrackManager::~KvAudioTrackManager()
{
    if (hostedInstrument != nullptr)
    {
        prepared = false;
        hostedInstrument->releaseResources();
        hostedInstrument.reset();
    }
}

// Once blocks are running the caller must hold the lock, because render uses the same engine under
// it. Type 0 stores waveform -1, which render never plays since it skips the engine for that type.
void KvAudioTrackManager::setPreviewParametersFor (int type)
{
    auto& p = previewEngine.parameters;
    p.waveform = previewWaveformFor (type);
    p.gainDb = -12.0f;
    p.attackSeconds = 0.005f;
    p.releaseSeconds = 0.08f;
    p.midiChannel = 0;
}

//==================================================================================================
void KvAudioTrackManager::prepare (double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = newBlockSize;

    previewEngine.setCurrentPlaybackSampleRate (newSampleRate);
    previewEngine.allNotesOff (0, false);

    if (renderBuffer.getNumChannels() != 2 || renderBuffer.getNumSamples() != newBlockSize)
        renderBuffer.setSize (2, newBlockSize);

    // Sized for the worst case of all riffs together: a block of 512 gives 512 * 8 + 4096 = 8192
    // bytes per riff, 49152 for six.
    mergedMidi.clear();
    mergedMidi.ensureSize ((std::size_t) (numRiffs * kvRiffMidiBufferBytes (newBlockSize)));

    if (hostedInstrument != nullptr)
        hostedInstrument->prepareToPlay (newSampleRate, newBlockSize);
}

void KvAudioTrackManager::releaseResources()
{
    if (hostedInstrument != nullptr)
        hostedInstrument->releaseResources();

    previewEngine.allNotesOff (0, false);
    renderBuffer.setSize (0, 0);
    mergedMidi.clear();
}

void KvAudioTrackManager::render (juce::AudioBuffer<float>& output, const juce::MidiBuffer* riffBuffers)
{
    const juce::SpinLock::ScopedTryLockType tryLock (lock);

    // A missed lock leaves the output untouched, so whatever the caller already put there is still
    // heard.
    if (! tryLock.isLocked())
        return;

    const int n = output.getNumSamples();

    mergedMidi.clear();

    if (riffBuffers != nullptr)
        KvMidiBufferWriter::mergeInto (mergedMidi, riffBuffers, numRiffs, 0, n);

    // A block longer than the prepared size grows the buffer. After releaseResources it has no
    // channels and gains none here, so the preview is skipped and nothing is added to the output.
    if (renderBuffer.getNumSamples() < n)
        renderBuffer.setSize (renderBuffer.getNumChannels(), n, true, true, true);

    // Wipes the previous block's sound, and also gives a hosted plug-in silence on its inputs,
    // since it reads them from this same buffer.
    for (int ch = 0; ch < renderBuffer.getNumChannels(); ++ch)
        renderBuffer.clear (ch, 0, n);

    // An instrument with a mono output leaves the second channel of the buffer silent; it is then
    // heard on both sides like a mono buffer.
    bool monoInstrument = false;

    if (hostedInstrument == nullptr)
    {
        if (instrumentType.load() != 0 && renderBuffer.getNumChannels() > 0)
        {
            const juce::ScopedNoDenormals noDenormals;
            previewEngine.renderNextBlock (renderBuffer, mergedMidi, 0, n);
        }
    }
    else if (prepared.load())
    {
        // The framework passes inputs and outputs in the same channels, so a plug-in needs the
        // larger of the two counts: 4 inputs and 2 outputs need 4 channels.
        const int need = juce::jmax (hostedInstrument->getTotalNumInputChannels(),
                                     hostedInstrument->getTotalNumOutputChannels(), 1);

        if (renderBuffer.getNumChannels() < need)
            renderBuffer.setSize (need, juce::jmax (n, renderBuffer.getNumSamples()), true, true, true);

        // Shares the buffer's memory but shows exactly n samples: with 1024 allocated and a block
        // of 256, the plug-in processes 256.
        juce::AudioBuffer<float> view (renderBuffer.getArrayOfWritePointers(),
                                       juce::jmin (need, renderBuffer.getNumChannels()), n);
        hostedInstrument->processBlock (view, mergedMidi);

        monoInstrument = hostedInstrument->getTotalNumOutputChannels() == 1;
    }

    const float gain = volume.load();
    const int renderChannels = monoInstrument ? juce::jmin (renderBuffer.getNumChannels(), 1)
                                              : renderBuffer.getNumChannels();

    // Both branches add to the output instead of overwriting it. Channels after the second are
    // left alone.
    if (renderChannels > 0 && output.getNumChannels() >= 2)
    {
        const float* left = renderBuffer.getReadPointer (0);
        const float* right = renderBuffer.getReadPointer (renderChannels > 1 ? 1 : 0);
        float* outL = output.getWritePointer (0);
        float* outR = output.getWritePointer (1);

        for (int i = 0; i < n; ++i)
        {
            outL[i] += gain * left[i];
            outR[i] += gain * right[i];
        }
    }
    else if (renderChannels > 0 && output.getNumChannels() == 1)
    {
        // A mono output gets the first channel only, not a mix of both.
        const float* mono = renderBuffer.getReadPointer (0);
        float* out = output.getWritePointer (0);

        for (int i = 0; i < n; ++i)
            out[i] += gain * mono[i];
    }
}

//==================================================================================================
std::unique_ptr<KvHostedInstrument> KvAudioTrackManager::takeHostedInstrumentLocked()
{
    // The flag and the pointer change under the same lock, so render never sees one without the
    // other.
    prepared = false;
    return std::move (hostedInstrument);
}

void KvAudioTrackManager::release (std::unique_ptr<KvHostedInstrument> instrument)
{
    if (instrument != nullptr)
        instrument->releaseResources();
}

void KvAudioTrackManager::setInstrumentType (int type)
{
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        instrumentType = type;
        setPreviewParametersFor (type);
        previewEngine.allNotesOff (0, false);
    }

    // Read without the lock because only the message thread replaces this pointer. The preview
    // type set above is not heard until the plug-in is gone.
    if (hostedInstrument != nullptr)
    {
        // The plug-in still exists during this call, so listeners can let go of it before it is
        // destroyed.
        listeners.call ([] (Listener& l) { l.instrumentAboutToChange(); });

        std::unique_ptr<KvHostedInstrument> removed;
        {
            const juce::SpinLock::ScopedLockType sl (lock);
            removed = takeHostedInstrumentLocked();
        }
        release (std::move (removed));
    }

    const auto name = getInstrumentTypeName (type);
    listeners.call ([&name] (Listener& l) { l.instrumentChanged (name); });
}

bool KvAudioTrackManager::createInstrumentInstance (const InstrumentFactory& factory, juce::String& errorText)
{
    // A rate or block size that is not positive falls back to the defaults, so the factory always
    // gets usable values.
    const double rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    const int block = blockSize > 0 ? blockSize : 512;

    // Creating and preparing a plug-in takes time: the audio thread keeps rendering the current
    // instrument meanwhile, and the lock is held only for the swap.
    std::unique_ptr<KvHostedInstrument> created;

    if (factory != nullptr)
        created = factory (rate, block, errorText);

    if (created == nullptr)
        return false;

    if (hostedPlayHead != nullptr)
        created->setPlayHead (hostedPlayHead.get());

    created->makeMainOutputStereo();
    created->prepareToPlay (rate, block);

    // At least two channels, even for a mono plug-in; render then plays its first channel on both
    // sides.
    const int channels = juce::jmax (created->getTotalNumInputChannels(), created->getTotalNumOutputChannels(), 2);
    juce::AudioBuffer<float> sizedBuffer (channels, block);

    {
        const juce::SpinLock::ScopedLockType sl (lock);
        // From here on, created holds the previous instrument, or null if there was none.
        std::swap (hostedInstrument, created);

        // The old buffer moves into the local one, whose memory is freed on return, after the lock
        // is gone.
        if (renderBuffer.getNumChannels() != channels || renderBuffer.getNumSamples() != block)
            std::swap (renderBuffer, sizedBuffer);

        prepared = true;
    }

    // The previous instrument (and buffer) go once no block can reach them.
    release (std::move (created));
    return true;
}

bool KvAudioTrackManager::loadInstrument (const std::function<bool (juce::String&)>& createInstance)
{
    // Announced before the outcome is known. If loading fails, no instrumentChanged follows and
    // the reason is kept in lastErrorText.
    listeners.call ([] (Listener& l) { l.instrumentAboutToChange(); });

    {
        const juce::SpinLock::ScopedLockType sl (lock);
        previewEngine.allNotesOff (0, false);
    }

    juce::String errorText;

    if (createInstance == nullptr || ! createInstance (errorText))
    {
        lastErrorText = errorText.isNotEmpty() ? errorText : juce::String ("The instrument could not be loaded");
        return false;
    }

    lastErrorText = {};
    const auto name = getInstrumentName();
    listeners.call ([&name] (Listener& l) { l.instrumentChanged (name); });
    return true;
}

juce::String KvAudioTrackManager::getInstrumentName() const
{
    // A hosted plug-in's name wins over the built-in type, which keeps its value while the plug-in
    // is loaded.
    if (hostedInstrument != nullptr)
        return hostedInstrument->getName();

    return getInstrumentTypeName (instrumentType.load());
}

void KvAudioTrackManager::setVolume (float newVolume)
{
    // Listeners receive the limited value: a request for 3.0 is stored and announced as 2.0.
    const float stored = juce::jlimit (0.0f, 2.0f, newVolume);
    volume = stored;
    listeners.call ([stored] (Listener& l) { l.volumeChanged (stored); });
}

void KvAudioTrackManager::setHostedPlayHead (std::unique_ptr<juce::AudioPlayHead> playHead)
{
    // The assignment destroys the old play head while the plug-in still points to it, so the lock
    // must be held until the new pointer is set.
    const juce::SpinLock::ScopedLockType sl (lock);
    hostedPlayHead = std::move (playHead);

    if (hostedInstrument != nullptr)
        hostedInstrument->setPlayHead (hostedPlayHead.get());
}
