/*
 * Drives one processor from an audio device's callbacks. The device's start supplies rate, block
 * size and channel counts, and setProcessor chooses a layout from them and prepares the processor;
 * the two may come in either order, since whichever is second does the preparing. Each callback is
 * then cut into pieces no longer than the prepared size, and every piece is processed in place on
 * the device's output buffers, with its MIDI shifted to the piece's own time and back. One lock
 * guards this state against changes during a callback, while incoming MIDI passes through the
 * collector.
 */
#include "app/KvStandaloneAudioProcessorPlayer.h"

namespace
{
// Room for a busy callback of incoming MIDI, so that the audio thread need not grow a buffer.
constexpr size_t midiBufferBytes = 4096;

// Points the processor's channels at the device buffers: processor inputs take the device inputs
// in order (wrapping round when the device has fewer, silence when it has none); inputs beyond
// the device outputs live in the temporary buffer; output-only channels start cleared.
void initialiseIoBuffers (const float* const* ins, int numIns, float* const* outs, int numSamples,
                          int processorIns, int processorOuts, juce::AudioBuffer<float>& tempBuffer,
                          std::vector<float*>& channels)
{
    jassert ((int) channels.size() >= juce::jmax (processorIns, processorOuts));

    size_t total = 0;
    const auto numBytes = (size_t) numSamples * sizeof (float);

    // With one device input and two processor inputs, indices 0 and 1 both give ins[0], so a mono
    // source reaches both channels.
    const auto prepareInput = [&] (int index) {
        if (numIns == 0)
            juce::zeromem (channels[total], numBytes);
        else
            std::memcpy (channels[total], ins[index % numIns], numBytes);
    };

    // For 4 inputs and 2 outputs, channels 0 and 1 lie on the device outputs, and channels 2 and 3
    // on temporary channels 0 and 1.
    if (processorIns > processorOuts)
    {
        jassert (tempBuffer.getNumChannels() >= processorIns - processorOuts);
        jassert (tempBuffer.getNumSamples() >= numSamples);

        for (int i = 0; i < processorOuts; ++i)
        {
            channels[total] = outs[i];
            prepareInput (i);
            ++total;
        }
        for (int i = processorOuts; i < processorIns; ++i)
        {
            channels[total] = tempBuffer.getWritePointer (i - processorOuts);
            prepareInput (i);
            ++total;
        }
    }
    else
    {
        for (int i = 0; i < processorIns; ++i)
        {
            channels[total] = outs[i];
            prepareInput (i);
            ++total;
        }
        for (int i = processorIns; i < processorOuts; ++i)
        {
            channels[total] = outs[i];
            juce::zeromem (channels[total], numBytes);
            ++total;
        }
    }
}
} // namespace

// Counts the first bus in each direction; channels on further buses are left out.
KvStandaloneAudioProcessorPlayer::NumChannels::NumChannels (const juce::AudioProcessor::BusesLayout& layout)
    : ins (layout.getNumChannels (true, 0)), outs (layout.getNumChannels (false, 0))
{
}

juce::AudioProcessor::BusesLayout KvStandaloneAudioProcessorPlayer::NumChannels::toLayout() const
{
    return { { juce::AudioChannelSet::canonicalChannelSet (ins) },
             { juce::AudioChannelSet::canonicalChannelSet (outs) } };
}

KvStandaloneAudioProcessorPlayer::KvStandaloneAudioProcessorPlayer (bool doublePrecisionProcessing)
    : isDoublePrecision (doublePrecisionProcessing)
{
}

KvStandaloneAudioProcessorPlayer::~KvStandaloneAudioProcessorPlayer()
{
    // Goes through setProcessor so that a processor still prepared gets its releaseResources call.
    setProcessor (nullptr);
}

KvStandaloneAudioProcessorPlayer::NumChannels
KvStandaloneAudioProcessorPlayer::findMostSuitableLayout (const juce::AudioProcessor& proc) const
{
    if (proc.isMidiEffect())
        return {};

    // Candidates are in order of preference, the device's own layout first. A device with 1 input
    // and 2 outputs and a processor with 2 default inputs give 1/2, then 2/2 twice.
    std::vector<NumChannels> layouts { deviceChannels };
    if (deviceChannels.ins == 0 || deviceChannels.ins == 1)
    {
        layouts.emplace_back (defaultProcessorChannels.ins, deviceChannels.outs);
        layouts.emplace_back (deviceChannels.outs, deviceChannels.outs);
    }

    for (const auto& candidate : layouts)
        if (proc.checkBusesLayoutSupported (candidate.toLayout()))
            return candidate;
    // When no candidate is supported, the device's layout is used all the same.
    return layouts.front();
}

void KvStandaloneAudioProcessorPlayer::resizeChannels()
{
    // The largest of the four counts fits every table: device 1/2 with processor 4/2 gives 4
    // entries, enough for the processor's channels and for the device pointers of a piece.
    const auto maxChannels = juce::jmax (deviceChannels.ins, deviceChannels.outs,
                                         actualProcessorChannels.ins, actualProcessorChannels.outs);
    channels.resize ((size_t) maxChannels);
    pieceInputs.assign ((size_t) maxChannels, nullptr);
    pieceOutputs.assign ((size_t) maxChannels, nullptr);
    tempBuffer.setSize (maxChannels, blockSize);

    // Everything a callback fills is sized here, so that no callback, however long, allocates.
    conversionBuffer.setSize (maxChannels, blockSize);
    for (auto* midi : { &incomingMidi, &pieceMidi, &outgoingMidi })
        midi->ensureSize (midiBufferBytes);
}

void KvStandaloneAudioProcessorPlayer::setProcessor (juce::AudioProcessor* processorToPlay)
{
    const juce::ScopedLock sl (lock);

    if (processor == processorToPlay)
        return;

    sampleCount = 0;
    bool preparedNow = false;

    // Without a rate and block size the processor is merely stored; audioDeviceAboutToStart calls
    // this method again once they are known.
    if (processorToPlay != nullptr && sampleRate > 0 && blockSize > 0)
    {
        defaultProcessorChannels = NumChannels { processorToPlay->getBusesLayout() };
        actualProcessorChannels = findMostSuitableLayout (*processorToPlay);

        if (processorToPlay->isMidiEffect())
            processorToPlay->setRateAndBufferSizeDetails (sampleRate, blockSize);
        else
            processorToPlay->setPlayConfigDetails (actualProcessorChannels.ins, actualProcessorChannels.outs,
                                                   sampleRate, blockSize);

        // The precision is settled before prepareToPlay, so that the processor can allocate for
        // the sample type it will get.
        const auto useDouble = processorToPlay->supportsDoublePrecisionProcessing() && isDoublePrecision;
        processorToPlay->setProcessingPrecision (useDouble ? juce::AudioProcessor::doublePrecision
                                                           : juce::AudioProcessor::singlePrecision);
        processorToPlay->prepareToPlay (sampleRate, blockSize);
        preparedNow = true;
    }

    // Read before isPrepared is overwritten below, because that flag still describes the outgoing
    // processor here.
    auto* oldOne = isPrepared ? processor : nullptr;
    processor = processorToPlay;
    // Looked up once here, so the audio callback only tests a pointer; null when the processor
    // doesn't take block times.
    timedProcessor = dynamic_cast<KvBlockTimeReceiver*> (processorToPlay);
    // Only a processor that was really prepared is released later: the framework's player
    // releases processors it never prepared.
    isPrepared = preparedNow;
    resizeChannels();

    if (oldOne != nullptr)
        oldOne->releaseResources();
}

void KvStandaloneAudioProcessorPlayer::setDoublePrecisionProcessing (bool doublePrecision)
{
    if (doublePrecision == isDoublePrecision)
        return;

    const juce::ScopedLock sl (lock);
    if (processor != nullptr && isPrepared)
    {
        // The precision may change only between release and a new prepare; the lock keeps
        // callbacks out meanwhile.
        processor->releaseResources();
        const auto useDouble = processor->supportsDoublePrecisionProcessing() && doublePrecision;
        processor->setProcessingPrecision (useDouble ? juce::AudioProcessor::doublePrecision
                                                     : juce::AudioProcessor::singlePrecision);
        processor->prepareToPlay (sampleRate, blockSize);
    }
    // With no prepared processor this flag is the whole effect, and the next setProcessor reads
    // it.
    isDoublePrecision = doublePrecision;
}

void KvStandaloneAudioProcessorPlayer::setMidiOutput (juce::MidiOutput* midiOutputToUse)
{
    const juce::ScopedLock sl (lock);
    midiOutput = midiOutputToUse;
}

void KvStandaloneAudioProcessorPlayer::audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                                                         int numInputChannels,
                                                                         float* const* outputChannelData,
                                                                         int numOutputChannels,
                                                                         int numSamples,
                                                                         const juce::AudioIODeviceCallbackContext&)
{
    const juce::ScopedLock sl (lock);

    const auto clearOutputs = [&] (int start, int length) {
        for (int i = 0; i < numOutputChannels; ++i)
            if (outputChannelData[i] != nullptr)
                juce::FloatVectorOperations::clear (outputChannelData[i] + start, length);
    };

    if (numSamples <= 0)
        return;

    // Drained even when nothing will be played, so that old events don't pile up and reach a later
    // processor in one burst.
    incomingMidi.clear();
    messageCollector.removeNextBlockOfMessages (incomingMidi, numSamples);

    // Without a prepared processor there is no channel table for this block.
    if (processor == nullptr || ! isPrepared || blockSize <= 0)
    {
        clearOutputs (0, numSamples);
        return;
    }

    // The device's whole callback is one stretch of time: a piece's MIDI goes out where the piece
    // lies in it, not when the piece happens to be processed.
    const auto callbackStartMs = juce::Time::getMillisecondCounterHiRes();
    const auto msPerSample = 1000.0 / sampleRate;
    const auto numIns = juce::jmin (numInputChannels, (int) pieceInputs.size());
    const auto numOuts = juce::jmin (numOutputChannels, (int) pieceOutputs.size());
    outgoingMidi.clear();

    // A callback of 1200 samples with a block size of 512 gives pieces of 512, 512 and 176
    // samples.
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const auto length = juce::jmin (blockSize, numSamples - start);

        // A missing channel stays null, as adding the offset would turn it into a bad non-null
        // pointer.
        for (int i = 0; i < numIns; ++i)
            pieceInputs[(size_t) i] = inputChannelData[i] != nullptr ? inputChannelData[i] + start : nullptr;
        for (int i = 0; i < numOuts; ++i)
            pieceOutputs[(size_t) i] = outputChannelData[i] != nullptr ? outputChannelData[i] + start : nullptr;

        pieceMidi.clear();
        // An event at sample 600 falls into the piece starting at 512 and becomes 88 there; adding
        // start again below returns the processor's events to callback time.
        pieceMidi.addEvents (incomingMidi, start, length, -start);

        if (! processPiece (pieceInputs.data(), numIns, pieceOutputs.data(), length, pieceMidi,
                            callbackStartMs + start * msPerSample))
        {
            // processPiece has already copied inputs into the output buffers, so without clearing,
            // a suspended processor would let the input through. The piece's MIDI is dropped as
            // well.
            clearOutputs (start, length);
            continue;
        }

        if (midiOutput != nullptr)
            outgoingMidi.addEvents (pieceMidi, 0, length, start);
    }

    if (midiOutput != nullptr)
    {
        // Timed sending relies on the output's background thread; without it the events go out at
        // once, their spacing lost.
        if (midiOutput->isBackgroundThreadRunning())
            midiOutput->sendBlockOfMessages (outgoingMidi, callbackStartMs, sampleRate);
        else
            midiOutput->sendBlockOfMessagesNow (outgoingMidi);
    }
}

bool KvStandaloneAudioProcessorPlayer::processPiece (const float* const* ins, int numIns, float* const* outs,
                                                     int numSamples, juce::MidiBuffer& midi, double startMillisecondCounter)
{
    initialiseIoBuffers (ins, numIns, outs, numSamples, actualProcessorChannels.ins, actualProcessorChannels.outs,
                         tempBuffer, channels);

    const auto totalNumChannels = juce::jmax (actualProcessorChannels.ins, actualProcessorChannels.outs);
    // Wraps the channel pointers without copying, so what the processor writes lands directly in
    // the device's outputs.
    juce::AudioBuffer<float> buffer (channels.data(), totalNumChannels, numSamples);

    // Taken inside the player's own lock and held through processBlock, so the suspended state
    // can't change between the test and the processing by code that holds this lock.
    const juce::ScopedLock sl (processor->getCallbackLock());
    // Counted before the suspension test, so the count also advances through suspended pieces.
    sampleCount += (std::uint64_t) numSamples;

    if (processor->isSuspended())
        return false;

    if (timedProcessor != nullptr)
        timedProcessor->setNextBlockStartTime (startMillisecondCounter);

    if (processor->isUsingDoublePrecision())
    {
        // The copy takes on the piece's channel count and length within the memory reserved by
        // resizeChannels; the copy back converts to float in the device's buffers.
        conversionBuffer.makeCopyOf (buffer, true);
        processor->processBlock (conversionBuffer, midi);
        buffer.makeCopyOf (conversionBuffer, true);
    }
    else
    {
        processor->processBlock (buffer, midi);
    }

    return true;
}

void KvStandaloneAudioProcessorPlayer::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    const auto newSampleRate = device->getCurrentSampleRate();
    const auto newBlockSize = device->getCurrentBufferSizeSamples();
    const auto numChansIn = device->getActiveInputChannels().countNumberOfSetBits();
    const auto numChansOut = device->getActiveOutputChannels().countNumberOfSetBits();

    const juce::ScopedLock sl (lock);

    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    deviceChannels = { numChansIn, numChansOut };

    resizeChannels();
    // The collector turns arrival times into sample positions, so it needs the new rate before the
    // first callback.
    messageCollector.reset (sampleRate);

    if (processor != nullptr)
    {
        if (isPrepared)
            processor->releaseResources();
        isPrepared = false;

        // setProcessor returns early for the processor it already holds, so the member is emptied
        // first. That also leaves it no old processor to release, which was done just above.
        auto* current = processor;
        processor = nullptr;
        setProcessor (current);
    }
}

void KvStandaloneAudioProcessorPlayer::audioDeviceStopped()
{
    const juce::ScopedLock sl (lock);

    if (processor != nullptr && isPrepared)
        processor->releaseResources();

    // The processor stays set. Zero rate and size keep setProcessor from preparing anything until
    // the next start, and callbacks give silence meanwhile.
    sampleRate = 0.0;
    blockSize = 0;
    isPrepared = false;
    tempBuffer.setSize (1, 1);
}

void KvStandaloneAudioProcessorPlayer::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    // Takes no player lock, so the MIDI thread needn't wait for a block to finish; the collector
    // does its own locking.
    messageCollector.addMessageToQueue (message);
}
