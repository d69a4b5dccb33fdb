/*
 * Turns a generation preset into a line of bass notes for one step range of a riff. The preset
 * becomes rhythm parameters, the genre rhythm generator answers with events timed in beats, and
 * these are converted to pattern time and given pitches from the scale list. All of that works on
 * local data. The riff's lock is taken for the final write alone, where each note is stored
 * together with its articulation record.
 */
#include "model/generate/KvBassHooksGenerator.h"

#include "model/generate/KvGenreStyles.h"
#include "model/riff/KvSequencer.h"

#include <algorithm>
#include <cstdlib>

namespace
{
// The entry nearest to the pitch, the lower one at equal distance; the pitch itself without entries.
int nearestScalePitch (const std::vector<int>& scalePitches, int pitch)
{
    int best = pitch;
    // A negative distance means no entry has been looked at yet, so the first one is taken however
    // far away it is.
    int bestDistance = -1;
    for (int p : scalePitches)
    {
        const int d = std::abs (p - pitch);
        // The strict comparison keeps the earlier entry on a tie, so the list has to be ascending:
        // for pitch 62 and entries 60 and 64, 60 stays.
        if (bestDistance < 0 || d < bestDistance)
        {
            best = p;
            bestDistance = d;
        }
    }
    return best;
}
} // namespace

RhythmParams rhythmParamsFromPreset (const KvGenerationPreset& preset)
{
    RhythmParams p;
    p.baseNote = preset.baseNote;
    // An id outside the built-in scales falls back to scale 1.
    p.scaleId = preset.scaleId >= 1 && preset.scaleId <= kvNumBuiltInScales ? preset.scaleId : 1;
    p.pitchLow = preset.pitchLow;
    p.pitchHigh = preset.pitchHigh;
    p.loopBeats = preset.loopBeats;
    p.stepBeats = preset.stepBeats;
    p.intensity = preset.intensity;
    p.density = preset.density;
    p.variation = preset.variation;
    p.syncopation = preset.syncopation;
    p.accent = preset.accent;
    p.gate = preset.gate;
    p.baseVelocity = preset.baseVelocity;
    p.velocityJitter = preset.velocityJitter;
    p.trimToNext = preset.trimToNext != 0;
    p.slides = preset.slides != 0;
    p.bends = preset.bends != 0;
    p.seed = preset.seed;
    return p;
}

std::vector<ArticulatedNote> bassNotesFromEvents (const std::vector<BassEvent>& events,
                                                  const KvGenerationPreset& preset,
                                                  const std::vector<int>& scalePitches, int firstStep,
                                                  int stepCount)
{
    std::vector<ArticulatedNote> notes;
    const int lineStart = firstStep * kvOneStep;
    const int lineEnd = (firstStep + stepCount) * kvOneStep;
    if (lineEnd <= lineStart)
        return notes;

    for (const auto& e : events)
    {
        // One beat is four steps of 100.
        const int s = lineStart + (int) genreRoundHalfEven (e.start * 400.0);
        // A range that wraps past the last step reaches beyond the riff: nothing starts there.
        if (s < lineStart || s >= lineEnd || s >= kvPatternEnd)
            continue;

        // Never zero, even for a very short event, and cut at the end of the range: in steps 0 to
        // 15 an event at beat 3.75 lasting half a beat starts at 1500 and shrinks from 200 to 100.
        int len = std::max ((int) genreRoundHalfEven (e.length * 400.0), 1);
        len = std::min ({ len, lineEnd - s, kvPatternEnd - s });

        int pitch = nearestScalePitch (scalePitches, e.pitch);
        // The preset's limits win over the scale, so a limit that is off the scale can become the
        // pitch. The second clamp makes the value fit the 8-bit field.
        pitch = genreClamp (pitch, (int) preset.pitchLow, (int) preset.pitchHigh);
        pitch = genreClamp (pitch, 0, 127);

        ArticulatedNote n;
        n.note.start = (std::uint16_t) s;
        n.note.length = (std::uint16_t) len;
        n.note.pitch = (std::uint8_t) pitch;
        n.articulation.velocity = e.velocity;
        n.articulation.accented = e.accent ? 1 : 0;
        n.articulation.active = 1;
        n.articulation.ratchetIndex = 0;
        n.articulation.step = e.step;
        n.articulation.role = articulationRoleName (e.role);
        notes.push_back (n);
    }
    return notes;
}

void generateBassHooks (KvSequencer& riff, const KvGenerationPreset& preset, const std::vector<int>& scalePitches,
                        int firstStep, int stepCount)
{
    // Tested before anything is generated, so an empty range leaves the riff's existing
    // articulation records alone instead of clearing them.
    if ((firstStep + stepCount) * kvOneStep <= firstStep * kvOneStep)
        return;

    const auto events = generateGenreRhythm (rhythmParamsFromPreset (preset));
    const auto notes = bassNotesFromEvents (events, preset, scalePitches, firstStep, stepCount);

    // Held from the clearing to the last note, so no other holder of the lock sees notes and
    // records out of step.
    const juce::ScopedLock sl (riff.lock);
    riffArticulations[riff.riffIndex].clear();
    for (const auto& n : notes)
    {
        // The riff holds 128 notes: stop there so that record i still belongs to note i.
        if (! addGeneratedNote (riff, n.note.start, n.note.length, n.note.pitch, n.articulation.velocity))
            break;
        appendArticulation (riff, n.articulation);
    }
}
