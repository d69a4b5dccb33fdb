#include "model/riff/KvSequencer.h"

#include "model/riff/KvExportNotes.h"

#include <algorithm>
#include <vector>

// One pass of the riff's playback range as note events of a Standard MIDI File: the gate grid, the
// step velocities, staccato and legato, stutter repeats, transposition and the riff's channel, as
// the riff plays them.

namespace
{
constexpr double ticksPerWholeNote = 3840.0;

int gatedLength (int length, bool legato, bool staccato, bool densityBypass)
{
    int len = std::max (1, length);

    if (densityBypass)
        return len;

    if (legato)
        return len + 24;

    if (staccato)
        return std::min (len, std::max (1, kvOneStep * std::max (1, len / kvOneStep) - 91));

    return len;
}
} // namespace

void KvSequencer::buildExportEvents (juce::MidiMessageSequence& out) const
{
    const juce::ScopedLock sl (lock);

    // This riff's events are gathered on their own, nearly in time order, and merged into out in
    // one sort: adding each to out directly would search through every riff added before it.
    // Events of equal time end up in the same order either way.
    juce::MidiMessageSequence mine;
    std::vector<KvExportNote> pieces;

    const int rangeStart = range.first * kvOneStep;
    const int rangeEnd = (range.last + 1) * kvOneStep;
    const double tick = wholeNotesOf (quantization) * ticksPerWholeNote / kvOneStep;
    const int blocks = std::min (std::max ((int) getNumBlocks(), 1), 16);
    const int channel = juce::jlimit (0, 15, getMidiChannel() - 1);

    auto stepVelocity = [this] (int step) {
        return volumeLaneExcluded[step] || ! volumeLaneEnabled ? steps[step].volume : volumeLane[step];
    };

    double lastEventTime = (rangeEnd - rangeStart) * tick;

    auto emitPiece = [&] (int a, int b, std::uint8_t pitch, std::uint8_t velocity) {
        std::vector<double> points { (double) a, (double) b };

        if (! densityBypass)
        {
            for (int k = a / kvOneStep; k <= std::min ((b - 1) / kvOneStep, kvMaxSteps - 1); ++k)
            {
                const int repeats = std::min ((int) steps[k].density, 8);

                for (int j = 1; j < repeats; ++j)
                {
                    const double p = k * kvOneStep + j * (double) kvOneStep / repeats;

                    if (p > a && p < b)
                        points.push_back (p);
                }
            }
        }

        std::sort (points.begin(), points.end());
        points.erase (std::unique (points.begin(), points.end()), points.end());

        const auto noteNumber = (std::uint8_t) juce::jlimit (0, 127, (int) transposePitch (pitch));

        for (std::size_t i = 0; i + 1 < points.size(); ++i)
        {
            const double t0 = (points[i] - rangeStart) * tick;
            const double t1 = std::max ((points[i + 1] - rangeStart) * tick, t0 + 1.0);

            pieces.push_back ({ t0, t1, channel, noteNumber, std::min<int> (velocity, 127) });
            lastEventTime = std::max (lastEventTime, t1);
        }
    };

    for (const auto& note : notes)
    {
        const int velocityStep = std::min (note.start / kvOneStep, kvMaxSteps - 1);

        if (note.continuation || note.start >= rangeEnd || stepVelocity (velocityStep) == 0)
            continue;

        const int len = gatedLength (note.length, legatoAll, staccatoAll, densityBypass);
        const int s = std::max ((int) note.start, rangeStart);
        const int e = std::max (s, std::min (note.start + len, rangeEnd));

        if (s == e)
            continue;

        const auto velocity = (std::uint8_t) juce::jlimit (1, 127, (int) stepVelocity (velocityStep));

        // Pieces under switched-on blocks; pieces of neighbouring blocks that touch sound as one.
        int pieceStart = -1;
        int pieceEnd = -1;

        for (int block = 0; block < blocks; ++block)
        {
            if (! blockActive[block])
                continue;

            const auto span = blockHundredthsSpan (block, stepCount, blocks);
            const int a = std::max (s, span.first);
            const int b = std::min (e, span.end);

            if (a >= b)
                continue;

            if (pieceStart >= 0 && a == pieceEnd)
            {
                pieceEnd = b;
                continue;
            }

            if (pieceStart >= 0)
                emitPiece (pieceStart, pieceEnd, note.pitch, velocity);

            pieceStart = a;
            pieceEnd = b;
        }

        if (pieceStart >= 0)
            emitPiece (pieceStart, pieceEnd, note.pitch, velocity);
    }

    // The pass ends with the riff's last note-off at the latest: a one-tick note at the very end
    // reaches past the pass, and nothing may follow the End of Track.
    const std::vector<juce::MidiMessage> passEnd { juce::MidiMessage (0xb0 | channel, 123, 0, lastEventTime),
                                                   juce::MidiMessage::endOfTrack().withTimeStamp (lastEventTime) };
    appendExportEvents (mine, std::move (pieces), passEnd);

    out.addSequence (mine, 0.0); // appends, then sorts by time, keeping the order of equal times
    out.updateMatchedPairs();
}
