/*
 * Checks how a track turns six riff buffers into sound, either through its built-in preview engine
 * or through a hosted instrument that replaces it. A fake instrument writes known constants and
 * notes each call in a shared log, so expected samples can be worked out by hand as volume times
 * constant. A listener records announcements as text, which lets tests compare their order and
 * number. The fixture prepares the track and renders into a cleared buffer; the tests then change
 * types, volumes and instruments, and compare the output, the log and the events.
 */
#include "engine/KvAudioTrackManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace audio_track_manager_test
{

namespace
{
// What a fake instrument was asked to do, kept after it is deleted.
struct InstrumentLog
{
    // Calls are kept in order, because several tests check the sequence and not just that a call
    // happened.
    std::vector<std::string> calls;
    juce::AudioPlayHead* playHead = nullptr;
    // The value -1 means that no block has been processed yet, which a real count of 0 could not
    // show.
    int processedChannels = -1;
    int processedSamples = -1;
    int processedEvents = -1;
    // Set by the fake's destructor. The test shares ownership of the log, so it can still read
    // this after the instrument is gone.
    bool deleted = false;
};

// Writes a constant into every channel it is given.
class FakeInstrument : public KvHostedInstrument
{
public:
    FakeInstrument (std::shared_ptr<InstrumentLog> l, int ins, int outs, float v)
        : log (std::move (l)), inputs (ins), outputs (outs), value (v)
    {
    }
    ~FakeInstrument() override { log->deleted = true; }

    juce::String getName() const override { return "Fake Piano"; }
    int getTotalNumInputChannels() const override { return inputs; }
    int getTotalNumOutputChannels() const override { return outputs; }
    void setPlayHead (juce::AudioPlayHead* p) override
    {
        log->playHead = p;
        log->calls.push_back ("playhead");
    }
    // The request is only logged and the output count stays as constructed, so a fake with one
    // output behaves like an instrument that refuses stereo.
    void makeMainOutputStereo() override { log->calls.push_back ("stereo"); }
    void prepareToPlay (double sr, int bs) override
    {
        log->calls.push_back ("prepare " + std::to_string ((int) sr) + " " + std::to_string (bs));
    }
    void releaseResources() override { log->calls.push_back ("release"); }

    void processBlock (juce::AudioBuffer<float>& b, juce::MidiBuffer& midi) override
    {
        log->processedChannels = b.getNumChannels();
        log->processedSamples = b.getNumSamples();
        log->processedEvents = midi.getNumEvents();

        // Each channel gets a different level: a value of 0.5 gives 0.5 on channel 0 and 1.0 on
        // channel 1. Swapped or duplicated channels therefore show up in the output.
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (ch, i, value * (float) (ch + 1));
    }

private:
    std::shared_ptr<InstrumentLog> log;
    int inputs, outputs;
    float value;
};

struct RecordingListener : KvAudioTrackManager::Listener
{
    void instrumentAboutToChange() override { events.push_back ("about"); }
    // Volumes are rounded to two decimals, so expected texts must be formatted the same way.
    void volumeChanged (float v) override { events.push_back ("volume " + juce::String (v, 2).toStdString()); }
    void instrumentChanged (const juce::String& name) override { events.push_back ("changed " + name.toStdString()); }
    std::vector<std::string> events;
};

KvAudioTrackManager::InstrumentFactory fakeFactory (std::shared_ptr<InstrumentLog> log, int ins = 0, int outs = 2,
                                                    float value = 0.5f)
{
    // The captures are copies, so the factory keeps the log alive by itself. It ignores the rate,
    // block size and error text, and it never fails.
    return [=] (double, int, juce::String&) { return std::make_unique<FakeInstrument> (log, ins, outs, value); };
}

// The track is prepared before the listener is added, so a test starts with an empty event list.
struct Track
{
    Track()
    {
        track.prepare (44100.0, 256);
        track.addListener (&listener);
    }
    // Members are destroyed in reverse order, the listener before the track, so it has to be
    // removed here while both still exist.
    ~Track() { track.removeListener (&listener); }

    juce::AudioBuffer<float> render (int numSamples = 256, int channels = 2)
    {
        juce::AudioBuffer<float> out (channels, numSamples);
        // A new JUCE buffer holds undefined samples, and the track mixes into what is there.
        // Clearing makes the result the track's sound alone.
        out.clear();
        track.render (out, riffs);
        return out;
    }

    // The sample is the event's offset from the start of the rendered block, and riff must be 0 to
    // 5.
    void noteOn (int riff, int note, int sample, int channel = 1)
    {
        riffs[riff].addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100), sample);
    }

    KvAudioTrackManager track;
    RecordingListener listener;
    juce::MidiBuffer riffs[6];
};

float peak (const juce::AudioBuffer<float>& b, int ch)
{
    return b.getMagnitude (ch, 0, b.getNumSamples());
}
} // namespace

TEST (AudioTrackManager, StartsAsBasicSawAtThreeQuartersVolume)
{
    KvAudioTrackManager track;
    EXPECT_EQ (track.getInstrumentType(), 3);
    EXPECT_EQ (track.getInstrumentName(), "Basic Saw");
    EXPECT_FLOAT_EQ (track.getVolume(), 0.75f);
    EXPECT_EQ (track.getHostedInstrument(), nullptr);

    auto& p = track.getPreviewEngine().parameters;
    EXPECT_EQ (p.waveform.load(), 2);
    EXPECT_FLOAT_EQ (p.gainDb.load(), -12.0f);
    EXPECT_FLOAT_EQ (p.attackSeconds.load(), 0.005f);
    EXPECT_FLOAT_EQ (p.releaseSeconds.load(), 0.08f);
    EXPECT_EQ (p.midiChannel.load(), 0);
}

TEST (AudioTrackManager, InstrumentTypesNameAndWaveform)
{
    struct Case
    {
        int type;
        const char* name;
        int waveform;
    };

    // Types 1 to 4 select the waveform one below their number. Any other type tried here, above or
    // below that range, gets the general name and the saw, waveform 2.
    const Case cases[] = {
        { 1, "Basic Sine", 0 },
        { 2, "Basic Square", 1 },
        { 3, "Basic Saw", 2 },
        { 4, "Basic Triangle", 3 },
        { 9, "Internal Instrument", 2 },
        { -1, "Internal Instrument", 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        Track t;
        // A gain other than -12 dB is set first, so the check below shows that choosing a type
        // resets it.
        t.track.getPreviewEngine().parameters.gainDb = 3.0f;
        t.track.setInstrumentType (c.type);

        EXPECT_EQ (t.track.getInstrumentName(), c.name);
        EXPECT_EQ (t.track.getPreviewEngine().parameters.waveform.load(), c.waveform);
        EXPECT_FLOAT_EQ (t.track.getPreviewEngine().parameters.gainDb.load(), -12.0f);
        // Just one event is expected: with no hosted instrument to remove, there is no "about"
        // before the change.
        ASSERT_EQ (t.listener.events.size(), 1u);
        EXPECT_EQ (t.listener.events[0], std::string ("changed ") + c.name);

        t.noteOn (2, 60, 0);
        const auto out = t.render();
        EXPECT_GT (peak (out, 0), 0.01f);
    }
}

TEST (AudioTrackManager, TypeNoneIsSilentWhileTheMergedMidiStillHoldsTheRiffs)
{
    Track t;
    t.track.setInstrumentType (0);
    EXPECT_EQ (t.track.getInstrumentName(), "None");

    t.noteOn (0, 60, 5);
    t.noteOn (3, 62, 5);
    t.noteOn (1, 64, 0);
    t.noteOn (5, 66, 300); // beyond the block: not merged

    const auto out = t.render (256);
    // Exact zero is expected, since with type 0 nothing at all may be added to the cleared buffer.
    EXPECT_EQ (peak (out, 0), 0.0f);
    EXPECT_EQ (peak (out, 1), 0.0f);

    // Merged in time order, riffs 0 to 5 at equal times.
    std::vector<int> notes;
    // The note at sample 0 comes first although it is in riff 1; the two at sample 5 follow in
    // riff order, 60 from riff 0 and then 62 from riff 3.
    for (const auto md : t.track.getMergedMidi())
        notes.push_back (md.getMessage().getNoteNumber());
    EXPECT_EQ (notes, (std::vector<int> { 64, 60, 62 }));
}

TEST (AudioTrackManager, VolumeIsClampedAndAnnounced)
{
    // Each pair is the given and the stored volume. The range is 0 to 2 with both ends allowed,
    // and the announcement carries the stored value, not the given one.
    const std::pair<float, float> cases[] = { { 2.5f, 2.0f }, { -1.0f, 0.0f }, { 0.3f, 0.3f }, { 2.0f, 2.0f } };

    for (auto [given, stored] : cases)
    {
        Track t;
        t.track.setVolume (given);
        EXPECT_FLOAT_EQ (t.track.getVolume(), stored);
        ASSERT_EQ (t.listener.events.size(), 1u);
        EXPECT_EQ (t.listener.events[0], "volume " + juce::String (stored, 2).toStdString());
    }

    // The volume scales what is mixed into the output.
    Track t;
    auto log = std::make_shared<InstrumentLog>();
    juce::String error;
    ASSERT_TRUE (t.track.createInstrumentInstance (fakeFactory (log, 0, 2, 0.25f), error));
    t.track.setVolume (2.0f);
    // The fake writes 0.25 and 0.5, which a volume of 2 doubles to 0.5 and 1.0.
    const auto out = t.render (64);
    EXPECT_FLOAT_EQ (out.getSample (0, 10), 0.5f);
    EXPECT_FLOAT_EQ (out.getSample (1, 10), 1.0f);
}

TEST (AudioTrackManager, HostedInstrumentReplacesThePreviewUntilATypeIsChosen)
{
    Track t;
    t.track.setInstrumentType (2);
    t.listener.events.clear();

    auto log = std::make_shared<InstrumentLog>();
    // The load wraps the creation: "about" is announced before the function runs, and "changed"
    // with the new name follows once it succeeds.
    EXPECT_TRUE (t.track.loadInstrument ([&] (juce::String& error) {
        return t.track.createInstrumentInstance (fakeFactory (log, 0, 2, 0.5f), error);
    }));

    EXPECT_EQ (t.listener.events, (std::vector<std::string> { "about", "changed Fake Piano" }));
    EXPECT_EQ (t.track.getInstrumentName(), "Fake Piano");
    // Stereo is requested before preparing, so that the instrument is prepared with its final
    // layout. No play head was set, so none is passed on.
    EXPECT_EQ (log->calls, (std::vector<std::string> { "stereo", "prepare 44100 256" }));
    EXPECT_TRUE (t.track.isHostedInstrumentPrepared());

    // The instrument renders with the merged riffs; the preview stays silent (only the instrument's
    // constant reaches the output).
    t.noteOn (1, 60, 0);
    t.noteOn (4, 61, 10);
    const auto out = t.render (128);
    EXPECT_EQ (log->processedChannels, 2);
    EXPECT_EQ (log->processedSamples, 128);
    EXPECT_EQ (log->processedEvents, 2);
    // At the default volume the left side is 0.75 * 0.5 = 0.375 and the right side 0.75. Any sound
    // from the preview would shift these values.
    EXPECT_FLOAT_EQ (out.getSample (0, 100), 0.75f * 0.5f);
    EXPECT_FLOAT_EQ (out.getSample (1, 100), 0.75f * 1.0f);

    // Choosing a type removes the instrument; the preview then plays triangles.
    t.listener.events.clear();
    t.track.setInstrumentType (4);
    // This time "about" is announced, because a hosted instrument is about to go away.
    EXPECT_EQ (t.listener.events, (std::vector<std::string> { "about", "changed Basic Triangle" }));
    EXPECT_TRUE (log->deleted);
    EXPECT_EQ (log->calls.back(), "release");
    EXPECT_EQ (t.track.getHostedInstrument(), nullptr);
    EXPECT_FALSE (t.track.isHostedInstrumentPrepared());
    EXPECT_EQ (t.track.getPreviewEngine().parameters.waveform.load(), 3);

    // The earlier notes are removed so that a single note sets the peak measured below.
    t.riffs[1].clear();
    t.riffs[4].clear();
    t.noteOn (0, 69, 0);
    // At 44100 Hz, 2048 samples last about 46 ms, well past the 5 ms attack, so the note reaches
    // its full level.
    const auto triangles = t.render (2048);
    EXPECT_GT (peak (triangles, 0), 0.05f);
    // A gain of -12 dB is a factor of about 0.251, so one voice at volume 0.75 peaks at no more
    // than about 0.188, just under this limit of 0.195.
    EXPECT_LT (peak (triangles, 0), 0.75f * 0.26f);
}

TEST (AudioTrackManager, InstrumentIsGivenThePlayHeadAndPreparedAtTheLastRate)
{
    Track t;
    // This replaces the fixture's 44100 and 256; the factory below must see the newer values.
    t.track.prepare (48000.0, 128);

    struct NullPlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return {}; }
    };
    // The track takes ownership, and the play head is set before the instrument exists so that
    // creation has one to pass on.
    t.track.setHostedPlayHead (std::make_unique<NullPlayHead>());

    double seenRate = 0.0;
    int seenBlock = 0;
    auto log = std::make_shared<InstrumentLog>();
    juce::String error;
    ASSERT_TRUE (t.track.createInstrumentInstance (
        [&] (double sr, int bs, juce::String&) {
            seenRate = sr;
            seenBlock = bs;
            return std::make_unique<FakeInstrument> (log, 4, 6, 0.1f);
        },
        error));

    EXPECT_EQ (seenRate, 48000.0);
    EXPECT_EQ (seenBlock, 128);
    EXPECT_EQ (log->playHead, t.track.getHostedPlayHead());
    EXPECT_EQ (log->calls, (std::vector<std::string> { "playhead", "stereo", "prepare 48000 128" }));
    // The buffer must hold the 4 inputs as well as the 6 outputs, since an instrument processes in
    // place. The output itself has only two channels.
    EXPECT_EQ (t.track.getRenderBuffer().getNumChannels(), 6);

    const auto out = t.render (128);
    EXPECT_EQ (log->processedChannels, 6);

    // A new preparation prepares the instrument again.
    t.track.prepare (44100.0, 64);
    EXPECT_EQ (log->calls.back(), "prepare 44100 64");
}

TEST (AudioTrackManager, FailedCreationKeepsTheCurrentInstrumentAndItsErrorText)
{
    Track t;
    auto log = std::make_shared<InstrumentLog>();
    juce::String error;
    ASSERT_TRUE (t.track.createInstrumentInstance (fakeFactory (log, 0, 2, 0.25f), error));
    // The address is remembered to show that the very same instrument stays, not a new one with
    // equal settings.
    auto* kept = t.track.getHostedInstrument();
    t.listener.events.clear();

    const bool loaded = t.track.loadInstrument ([&] (juce::String& e) {
        return t.track.createInstrumentInstance (
            [] (double, int, juce::String& text) {
                // A null result signals failure. The text written here travels through the
                // creation's error argument into the track's last error text.
                text = "cannot load";
                return std::unique_ptr<KvHostedInstrument>();
            },
            e);
    });

    EXPECT_FALSE (loaded);
    EXPECT_EQ (t.track.getLastErrorText(), "cannot load");
    EXPECT_FALSE (log->deleted);
    EXPECT_EQ (t.track.getHostedInstrument(), kept);
    EXPECT_TRUE (t.track.isHostedInstrumentPrepared());
    // "about" goes out before the outcome is known, so a failed load leaves it without a "changed"
    // after it.
    EXPECT_EQ (t.listener.events, (std::vector<std::string> { "about" }));
    EXPECT_FLOAT_EQ (t.render (64).getSample (0, 3), 0.75f * 0.25f) << "the kept instrument still plays";

    // A later success clears the text.
    EXPECT_TRUE (t.track.loadInstrument ([&] (juce::String& e) {
        // The replacement gets its own log, so the "release" checked below can only come from the
        // old instrument.
        return t.track.createInstrumentInstance (fakeFactory (std::make_shared<InstrumentLog>()), e);
    }));
    EXPECT_TRUE (t.track.getLastErrorText().isEmpty());
    EXPECT_TRUE (log->deleted);
    EXPECT_EQ (log->calls.back(), "release") << "the replaced instrument is released";
}

TEST (AudioTrackManager, MonoRenderFillsBothSidesAndAMonoOutputTakesChannelZero)
{
    Track t;
    auto log = std::make_shared<InstrumentLog>();
    juce::String error;
    ASSERT_TRUE (t.track.createInstrumentInstance (fakeFactory (log, 0, 1, 0.4f), error));

    // An instrument that stays mono (it refused a stereo output) is heard on both sides, although
    // the render buffer has the usual two channels.
    EXPECT_EQ (t.track.getRenderBuffer().getNumChannels(), 2);
    const auto refusedStereo = t.render (64, 2);
    EXPECT_FLOAT_EQ (refusedStereo.getSample (0, 5), 0.75f * 0.4f);
    // The fake would write 0.8 into a second channel, giving 0.6 here. The expected 0.3 shows that
    // the right side repeats channel 0.
    EXPECT_FLOAT_EQ (refusedStereo.getSample (1, 5), 0.75f * 0.4f);

    // After a release the render buffer has no channels; the block then grows it to the one
    // channel the instrument needs.
    t.track.releaseResources();
    EXPECT_EQ (t.track.getRenderBuffer().getNumChannels(), 0);

    const auto stereo = t.render (64, 2);
    EXPECT_EQ (t.track.getRenderBuffer().getNumChannels(), 1);
    EXPECT_FLOAT_EQ (stereo.getSample (0, 5), 0.75f * 0.4f);
    EXPECT_FLOAT_EQ (stereo.getSample (1, 5), 0.75f * 0.4f);

    const auto mono = t.render (64, 1);
    EXPECT_FLOAT_EQ (mono.getSample (0, 5), 0.75f * 0.4f);

    // A third output channel is left alone.
    juce::AudioBuffer<float> three (3, 64);
    three.clear();
    // The marker would be lost if rendering cleared this channel, and changed if it added to it.
    three.setSample (2, 5, 0.125f);
    t.track.render (three, t.riffs);
    EXPECT_FLOAT_EQ (three.getSample (2, 5), 0.125f);
}

TEST (AudioTrackManager, BlocksKeepTheCurrentSoundWhileAnInstrumentIsBuilt)
{
    Track t;
    auto oldLog = std::make_shared<InstrumentLog>();
    juce::String error;
    ASSERT_TRUE (t.track.createInstrumentInstance (fakeFactory (oldLog, 0, 2, 0.5f), error));

    // Building and preparing the new instrument happen without the lock: a block rendered meanwhile
    // on another thread gets the current instrument's sound, without waiting.
    float renderedDuringBuild = -1.0f;
    auto newLog = std::make_shared<InstrumentLog>();

    ASSERT_TRUE (t.track.createInstrumentInstance (
        [&] (double, int, juce::String&) {
            // The block runs on its own thread and is joined inside the factory, so it must finish
            // while creation is still under way. If creation held a lock that the block waits for,
            // the join would never return.
            std::thread audio ([&] {
                juce::AudioBuffer<float> out (2, 256);
                out.clear();
                t.track.render (out, t.riffs);
                renderedDuringBuild = out.getSample (0, 100);
            });
            audio.join();
            return std::make_unique<FakeInstrument> (newLog, 0, 2, 0.125f);
        },
        error));

    EXPECT_FLOAT_EQ (renderedDuringBuild, 0.75f * 0.5f);
    // The old instrument goes only after the new one has been built, which is why the block above
    // could still use it.
    EXPECT_TRUE (oldLog->deleted);
    EXPECT_FLOAT_EQ (t.render (64).getSample (0, 3), 0.75f * 0.125f);
}

TEST (AudioTrackManager, RenderGrowsForALongerBlock)
{
    Track t;
    t.noteOn (0, 60, 0);
    const auto out = t.render (1000); // prepared for 256
    EXPECT_GE (t.track.getRenderBuffer().getNumSamples(), 1000);
    // The last 100 samples lie far beyond the prepared 256, so sound there shows that the whole
    // block was rendered and not only its beginning.
    EXPECT_GT (out.getMagnitude (0, 900, 100), 0.01f);
}

} // namespace audio_track_manager_test
