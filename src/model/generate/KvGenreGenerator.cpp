/*
 * Turns a generation preset into a finished riff: it picks a style, lets that style write notes,
 * adds optional root-note fill, snaps the pitches to the scale and spreads the note velocities to
 * the manager and its riffs. generateFromPreset runs these stages in a fixed order under the
 * riff's lock, drawing from an engine seeded by the preset. Beside the note list it keeps a second
 * list per riff with the articulation of each note, matched purely by index, so whoever adds,
 * removes or reorders notes has to update both. The remaining functions build presets, draw random
 * numbers, convert beats to note positions and reconcile notes or bend segments with locked
 * gate-grid blocks.
 */
#include "model/generate/KvGenreGenerator.h"

#include "model/generate/KvGenreStyles.h"
#include "model/manager/KvManager.h"
#include "model/core/KvScale.h"
#include "model/riff/KvSequencer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Entry i of a riff's vector describes note i of that riff. The code here reads and changes it
// under the riff's lock; a vector shorter than the note list is tolerated, and getArticulatedNotes
// fills the gap with defaults.
std::array<std::vector<KvNoteArticulation>, kvNumRiffs> riffArticulations;

// Roles are compared by text in roleIs, so a role pointer with the same characters matches even if
// it is a different literal.
const char* const kvRoleRootFill = "RootFill";
const char* const kvRoleGhostMute = "GhostMute";

namespace
{
//==============================================================================
// Riff editing used by the frame. These follow the riff's note and step editing rules (a step
// that a new note uses gets volume 80 when it had 0; clearing the notes zeroes every step volume)
// and take the riff's lock; the generation's caller announces the changes once it has finished.
void riffClearNotes (KvSequencer& riff)
{
    // Often reached with the lock already held, for example from writeGeneratedNotes. That works
    // because juce::CriticalSection is re-entrant on the same thread.
    const juce::ScopedLock sl (riff.lock);
    for (auto& step : riff.steps)
        step.volume = 0;
    riff.notes.clear();
}

bool riffAddNote (KvSequencer& riff, std::uint16_t start, std::uint16_t length, std::uint8_t pitch)
{
    const juce::ScopedLock sl (riff.lock);
    // The end counts as touched here: a note of exactly one step starting on step 0 gives last =
    // 1, so step 1 also gets a volume if it had none. The sum wraps at 16 bits, and a wrapped end
    // below the start touches no step.
    const int first = start / kvOneStep;
    const int last = ((start + length) & 0xffff) / kvOneStep;
    for (int s = first; s <= last && s < kvMaxSteps; ++s)
        if (riff.steps[s].volume == 0)
            riff.steps[s].volume = 80;

    KvNote note;
    note.start = start;
    note.length = length;
    note.pitch = pitch;
    return appendNote (riff.notes, note);
}

void riffSetStepVolume (KvSequencer& riff, int step, std::uint8_t volume)
{
    // Steps outside the grid are ignored, so callers can pass start / kvOneStep without checking
    // it first.
    if (step < 0 || step >= kvMaxSteps)
        return;
    const juce::ScopedLock sl (riff.lock);
    riff.steps[step].volume = volume;
}

// Replaces a note in place, which keeps its index and therefore its articulation record. An index
// past the end changes nothing.
void riffSetNote (KvSequencer& riff, std::size_t index, const KvNote& note)
{
    const juce::ScopedLock sl (riff.lock);
    if (index >= riff.notes.size())
        return;

    // Replacing a note flagged as part of a split pair breaks the pair, so the flag is cleared on
    // the whole list before the new note is stored.
    if (riff.notes[index].splitPair)
        for (auto& n : riff.notes)
            n.splitPair = false;
    riff.notes[index] = note;

    const int first = note.start / kvOneStep;
    const int sum = note.start + note.length;
    // The end is exclusive here, unlike in riffAddNote: a note of exactly one step from step 0
    // touches step 0 alone. The zero-length case is handled apart because sum - 1 would fall
    // before the note's own start.
    const int last = note.length == 0 ? first : ((sum - 1) & 0xffff) / kvOneStep;
    for (int s = first; s <= last && s < kvMaxSteps; ++s)
        if (riff.steps[s].volume == 0)
            riff.steps[s].volume = 80;
}

void setVolumeLane (KvSequencer& riff, int step, std::uint8_t value)
{
    if (step < 0 || step >= kvMaxSteps)
        return;
    const juce::ScopedLock sl (riff.lock);
    riff.volumeLane[step] = value;
}

//==============================================================================
int snapToScale (const KvScale& scale, int pitch)
{
    // The call adjusts the local pitch in place. A pitch that comes back unchanged is taken as a
    // scale tone by listScalePitches and fitNotesToScale.
    quantizeToScale (scale, pitch, std::nullopt, true);
    return pitch;
}

int snapToScaleWithin (const KvScale& scale, int pitch, int low, int high)
{
    quantizeToScale (scale, pitch, std::make_pair (low, high), true);
    return pitch;
}

// The rows of genreValues fill these fields by position, so reordering or inserting a field
// silently shifts the values of all six rows unless they are changed too.
struct GenreValues
{
    float intensity, density, variation, syncopation, accent, gate;
    int baseVelocity, velocityJitter;
    std::uint8_t trimToNext, downbeat, resolve, slides, bends, ghostMutes, ratchets;
};

// Indexed by genre 0..5.
constexpr GenreValues genreValues[6] = {
    { 0.6f, 0.7f, 0.2f, 0.85f, 0.72f, 0.72f, 96, 8, 1, 1, 1, 1, 0, 0, 0 },
    { 0.68f, 0.78f, 0.32f, 0.82f, 0.85f, 0.78f, 96, 10, 1, 1, 1, 1, 1, 0, 1 },
    { 0.64f, 0.76f, 0.34f, 0.58f, 0.78f, 0.78f, 96, 10, 1, 1, 1, 1, 1, 0, 1 },
    { 0.78f, 0.74f, 0.45f, 0.62f, 0.78f, 0.78f, 94, 10, 1, 1, 1, 1, 1, 0, 1 },
    { 0.68f, 0.74f, 0.28f, 0.78f, 0.78f, 0.76f, 94, 10, 1, 1, 1, 1, 1, 0, 1 },
    { 0.64f, 0.76f, 0.34f, 0.58f, 0.78f, 0.78f, 96, 10, 1, 1, 1, 1, 1, 0, 1 },
};

// Each row offers four low/high pitch pairs, one of which pickGenrePitchRange draws. Genre 5 has
// no row of its own and falls back to row 0.
constexpr std::pair<int, int> genrePitchRanges[5][4] = {
    { { 36, 60 }, { 50, 68 }, { 48, 84 }, { 43, 91 } }, // Pulse, Hybrid and any other
    { { 60, 84 }, { 55, 83 }, { 57, 88 }, { 64, 91 } }, // Hook
    { { 40, 76 }, { 43, 79 }, { 45, 81 }, { 52, 88 } }, // Guitar
    { { 55, 88 }, { 60, 96 }, { 52, 84 }, { 57, 91 } }, // Lead Arps
    { { 28, 60 }, { 31, 62 }, { 24, 55 }, { 36, 64 } }, // Bass Hooks
};

//==============================================================================
// The style generators that are part of the build, by genre index. Hybrid picks among the
// non-null entries, so a style joins the Hybrid choice by being listed here.
using StyleRunner = void (*) (KvSequencer&, const KvGenerationPreset&, KvGenreEngine&,
                              const std::vector<int>&, int, int);

// These wrappers give style functions with different parameters one common signature. Where the
// engine is not passed on, as here, the style takes no draws from the engine owned by
// generateFromPreset.
void runPulse (KvSequencer& riff, const KvGenerationPreset& preset, KvGenreEngine&,
               const std::vector<int>&, int, int)
{
    generatePulse (riff, preset);
}

void runHook (KvSequencer& riff, const KvGenerationPreset& preset, KvGenreEngine& engine,
              const std::vector<int>& pitches, int firstStep, int stepCount)
{
    generateHook (riff, preset, engine, pitches, firstStep, stepCount);
}

void runGuitar (KvSequencer& riff, const KvGenerationPreset& preset, KvGenreEngine&,
                const std::vector<int>&, int, int)
{
    generateGuitar (riff, preset, false);
}

void runLeadArps (KvSequencer& riff, const KvGenerationPreset& preset, KvGenreEngine& engine,
                  const std::vector<int>& pitches, int, int)
{
    generateLeadArps (riff, preset, engine, pitches);
}

void runBassHooks (KvSequencer& riff, const KvGenerationPreset& preset, KvGenreEngine&,
                   const std::vector<int>& pitches, int firstStep, int stepCount)
{
    generateBassHooks (riff, preset, pitches, firstStep, stepCount);
}

// The order must match the genre indexes, because the table is indexed directly by them. A null
// entry is allowed: isGenreStyleAvailable reports it as missing and pickHybridGenre leaves it out.
constexpr StyleRunner styleRunners[5] = {
    &runPulse,     // Pulse
    &runHook,      // Hook
    &runGuitar,    // Guitar
    &runLeadArps,  // Lead Arps
    &runBassHooks, // Bass Hooks
};

// A record without a role is valid and matches no name; the null test has to come before strcmp.
bool roleIs (const char* role, const char* name)
{
    return role != nullptr && std::strcmp (role, name) == 0;
}

// Stands in for a note that has no stored record. Its velocity comes from the volume lane of the
// step it starts in, or is 80 when that step lies beyond the grid.
KvNoteArticulation defaultArticulation (const KvSequencer& riff, const KvNote& note)
{
    KvNoteArticulation a;
    const int step = note.start / kvOneStep;
    a.velocity = step < kvMaxSteps ? riff.volumeLane[step] : 80;
    a.step = step;
    return a;
}

// Sorting with this order puts notes of equal start, pitch and length next to each other, which
// removeDuplicateNotes needs to find copies by looking only at the previous note. Other fields,
// such as the lock flag, do not take part.
bool lessByStartPitchLength (const KvNote& a, const KvNote& b)
{
    if (a.start != b.start)
        return a.start < b.start;
    if (a.pitch != b.pitch)
        return a.pitch < b.pitch;
    return a.length < b.length;
}
} // namespace

//==============================================================================
const char* articulationRoleName (int roleCode)
{
    static const char* const names[10] = { "Normal", "Tie", "Slide", "Ratchet", "PalmMute",
                                           "AccentPalm", "Open", "Lead", "Ghost", "Hybrid" };
    return roleCode >= 0 && roleCode < 10 ? names[roleCode] : names[0];
}

//==============================================================================
std::int32_t drawInt (KvGenreEngine& engine, std::int32_t lo, std::int32_t hi)
{
    // The number of possible results, computed unsigned so that extreme bounds do not overflow. It
    // wraps to 0 only when lo..hi spans all 32-bit values, and then a raw draw is already uniform.
    // Callers must keep lo <= hi.
    const std::uint32_t n = (std::uint32_t) hi - (std::uint32_t) lo + 1u;
    if (n == 0)
        return (std::int32_t) ((std::uint32_t) lo + (std::uint32_t) engine());

    // Scales the draw by n and takes the upper 32 bits as the offset. For 1..100, n is 100 and a
    // draw of 2147483648 gives offset 50, hence 51.
    std::uint64_t m = (std::uint64_t) (std::uint32_t) engine() * n;
    if ((std::uint32_t) m < n)
    {
        // Rejects the few draws that would favour some results. t is 2^32 modulo n, 96 for n =
        // 100, so a product whose low word is below 96 is drawn again. The number of engine steps
        // can therefore vary. The outer test avoids this division in the usual case.
        const std::uint32_t t = (0u - n) % n;
        while ((std::uint32_t) m < t)
            m = (std::uint64_t) (std::uint32_t) engine() * n;
    }
    return (std::int32_t) ((std::uint32_t) lo + (std::uint32_t) (m >> 32));
}

double drawUnit (KvGenreEngine& engine)
{
    // Two separate statements fix the order of the draws, which the seeded result depends on. The
    // second draw supplies the upper 32 bits and the first its top 21 bits, giving a 53-bit
    // integer; divided by 2^53 it is at least 0 and always below 1.
    const std::uint32_t a = (std::uint32_t) engine();
    const std::uint32_t b = (std::uint32_t) engine();
    return ((double) b * 2097152.0 + (double) (a >> 11)) * (1.0 / 9007199254740992.0);
}

float drawUnitFloat (KvGenreEngine& engine)
{
    const std::uint32_t x = (std::uint32_t) engine();
    // Keeps 24 bits, as many as a float holds exactly, so the result cannot round up to 1. A test
    // of the form p > u thus always passes for p = 1 and never for p = 0.
    return (float) (x >> 8) * (1.0f / 16777216.0f);
}

//==============================================================================
int genreFromName (const juce::String& name)
{
    if (name.equalsIgnoreCase ("Pulse"))
        return kvGenrePulse;
    if (name.equalsIgnoreCase ("Hook"))
        return kvGenreHook;
    if (name.equalsIgnoreCase ("Guitar"))
        return kvGenreGuitar;
    if (name.equalsIgnoreCase ("Lead Arps"))
        return kvGenreLeadArps;
    if (name.equalsIgnoreCase ("Bass Hooks") || name.equalsIgnoreCase ("BassHooks") || name.equalsIgnoreCase ("Bass"))
        return kvGenreBassHooks;
    // Unknown and empty names fall through to Hybrid, so the lookup cannot fail.
    return kvGenreHybrid;
}

int genreFromName (const KvGenerationPreset& preset)
{
    return genreFromName (preset.genre);
}

// Maps the accepted aliases to one spelling that genreFromName reads back as the same index:
// "Bass" becomes "Bass Hooks". Any index without a case becomes "Hybrid".
juce::String canonicalGenreName (int genre)
{
    switch (genre)
    {
        case kvGenrePulse: return "Pulse";
        case kvGenreHook: return "Hook";
        case kvGenreGuitar: return "Guitar";
        case kvGenreLeadArps: return "Lead Arps";
        case kvGenreBassHooks: return "Bass Hooks";
        default: return "Hybrid";
    }
}

std::pair<int, int> pickGenrePitchRange (int genre, juce::Random& riffRandom)
{
    int low = 0, high = 0;
    if (genre >= 1 && genre <= 4)
    {
        // Genres 1 to 4 take two draws, the pair and then a shift of -2 to +2 semitones, while the
        // others take one. Changing their number or order changes what a seeded generator yields
        // afterwards. Both ends move together: { 24, 55 } shifted by -2 becomes 22..53.
        const int i = riffRandom.nextInt (4);
        const auto row = genrePitchRanges[genre][i];
        const int shift = riffRandom.nextInt (5) - 2;
        low = row.first + shift;
        high = std::max (row.first, row.second) + shift;
    }
    else
    {
        const int i = riffRandom.nextInt (4);
        low = genrePitchRanges[0][i].first;
        high = genrePitchRanges[0][i].second;
    }

    low = genreClamp (low, 0, 127);
    high = genreClamp (high, 0, 127);
    return { std::min (low, high), std::max (low, high) };
}

// Checks the bounds before reading the table, so index 5 (Hybrid) gives false; it has to be
// resolved through pickHybridGenre first.
bool isGenreStyleAvailable (int genre)
{
    return genre >= 0 && genre < 5 && styleRunners[genre] != nullptr;
}

int pickHybridGenre (KvGenreEngine& engine)
{
    int available[5];
    int count = 0;
    for (int g = 0; g < 5; ++g)
        if (styleRunners[g] != nullptr)
            available[count++] = g;

    // With every style in the build this is exactly drawInt (0, 4) over the genre indexes.
    return available[drawInt (engine, 0, count - 1)];
}

KvGenerationPreset makeGenerationPreset (const KvSequencer& riff, const juce::String& genreName)
{
    const int g = genreFromName (genreName);

    KvGenerationPreset p;
    p.genre = canonicalGenreName (g);

    // Base note: the root's pitch class near the middle of the dice's pitch range.
    const std::int64_t low = riff.dice.pitchRange.getStart();
    const std::int64_t high = riff.dice.pitchRange.getEnd();
    const std::int64_t root = riff.scale.getRoot();

    // Puts the root into the octave that holds the middle of the range. With a range of 36..60 and
    // root 2, mid is 48 and the base note 50. 64-bit arithmetic keeps the sum of the range's ends
    // from overflowing.
    const std::int64_t mid = genreClamp<std::int64_t> ((low + high) / 2, 0, 127);
    std::int64_t b = root + 12 * (mid / 12);
    // Moves up by the fewest octaves that reach low; the next test does the same downwards. A
    // range without the root cannot satisfy both: for 41..43 and root 0, 36 goes up to 48 and back
    // to 36, so the base note may lie outside the range.
    if (b < low)
        b += 12 * ((low - b - 1) / 12 + 1);
    if (b > high)
        b -= 12 * ((b - high - 1) / 12 + 1);
    if (b < 0)
        b += 12;
    p.baseNote = (std::int32_t) genreClamp<std::int64_t> (b, 0, 127);

    p.scaleId = riff.scale.getScaleType();
    p.pitchLow = (std::int32_t) genreClamp<std::int64_t> (low, 0, 127);
    p.pitchHigh = (std::int32_t) genreClamp<std::int64_t> (high, 0, 127);

    // Counts the steps with both ends included. The loop stays at 8 beats whatever the range, so
    // fewer steps last longer: 32 steps are 0.25 beats each, 16 steps are 0.5. A count that wraps
    // to 0 in 8 bits is divided as 1.
    const std::uint8_t span = (std::uint8_t) (riff.range.last - riff.range.first + 1);
    p.loopBeats = 8.0;
    p.stepBeats = 8.0 / std::max (1, (int) span);

    const auto& v = genreValues[g];
    p.intensity = v.intensity;
    p.density = v.density;
    p.variation = v.variation;
    p.syncopation = v.syncopation;
    p.accent = v.accent;
    p.gate = v.gate;
    p.baseVelocity = v.baseVelocity;
    p.velocityJitter = v.velocityJitter;
    p.trimToNext = v.trimToNext;
    p.downbeat = v.downbeat;
    p.resolve = v.resolve;
    p.slides = v.slides;
    p.bends = v.bends;
    p.ghostMutes = v.ghostMutes;
    p.ratchets = v.ratchets;
    // Only Pulse sets these fields; for the other genres they keep the preset's default values.
    if (g == kvGenrePulse)
    {
        p.motion = 0.14f;
        p.repetition = 0.82f;
        p.chordTones = 0.78f;
        p.octaveJumps = 0.55f;
        p.cadence = 0.82f;
        p.swing = 0.0f;
        p.accentBoost = 14;
    }

    if (g == kvGenreGuitar || g == kvGenreHybrid)
    {
        // Moves the base note to the lowest pitch of the same pitch class at or above pitchLow.
        // With base 62 and pitchLow 40, 22 % 12 is 10, giving 50. A base below pitchLow leaves a
        // negative remainder, which the next test lifts into 0..11.
        int offset = (p.baseNote - p.pitchLow) % 12;
        if (offset < 0)
            offset += 12;
        p.baseNote = p.pitchLow + offset;
    }

    p.density = genreClamp (p.density, 0.0f, 1.0f);
    p.variation = genreClamp (p.variation, 0.0f, 1.0f);
    p.syncopation = genreClamp (p.syncopation, 0.0f, 1.0f);
    p.accent = genreClamp (p.accent, 0.0f, 1.0f);
    p.gate = genreClamp (p.gate, 0.05f, 1.5f);
    p.velocityJitter = genreClamp (p.velocityJitter, 0, 64);
    // A constant start value: until a caller sets another seed, generateFromPreset begins with the
    // same engine state each time.
    p.seed = 1;
    return p;
}

//==============================================================================
std::vector<int> listScalePitches (const KvScale& scale, int low, int high)
{
    // The result is ascending and never empty. addRootFill relies on the order to find the lowest
    // root, and the fallback below supplies one pitch when the range holds no scale tone.
    std::vector<int> pitches;
    for (int p = low; p <= high; ++p)
        if (snapToScale (scale, p) == p)
            pitches.push_back (p);

    if (pitches.empty())
        pitches.push_back (nearestScalePitchInRange (scale, low, low, high));
    return pitches;
}

int nearestScalePitchInRange (const KvScale& scale, int target, int low, int high)
{
    const int c = genreClamp (target, low, high);
    // Snapping can push a pitch out of the range, so the first result is clamped and snapped once
    // more. Only if that also leaves the range does the search below start.
    int q = snapToScale (scale, genreClamp (snapToScale (scale, c), low, high));
    if (low <= q && q <= high)
        return q;

    // Tries targets 1 to 24 semitones away, the upper one first at each distance. If none snaps to
    // a pitch in the range, the clamped target is returned even though it may be off the scale.
    for (int d = 1; d <= 24; ++d)
    {
        q = snapToScale (scale, genreClamp (c + d, low, high));
        if (low <= q && q <= high)
            return q;
        q = snapToScale (scale, genreClamp (c - d, low, high));
        if (low <= q && q <= high)
            return q;
    }
    return genreClamp (c, low, high);
}

void fitNotesToScale (KvSequencer& riff, const KvGenerationPreset& preset)
{
    const juce::ScopedLock sl (riff.lock);
    const int low = genreClamp (preset.pitchLow, 0, 127);
    const int high = std::max (low, genreClamp (preset.pitchHigh, 0, 127));

    for (std::size_t i = 0; i < riff.notes.size(); ++i)
    {
        const KvNote note = riff.notes[i];
        // Continuations keep their pitch, whatever the scale says.
        if (note.continuation)
            continue;

        const int p = std::min ((int) note.pitch, 127);
        // The snap limited to the range comes first. If a plain snap would still move its result,
        // that result is no scale tone, and the unrestricted snap is used: the scale then takes
        // precedence over the preset's range.
        int q = snapToScaleWithin (riff.scale, p, low, high);
        if (snapToScale (riff.scale, genreClamp (q, 0, 127)) != q)
            q = snapToScale (riff.scale, p);

        if (q != note.pitch)
        {
            KvNote moved = note;
            moved.pitch = (std::uint8_t) q;
            riffSetNote (riff, i, moved);
        }
    }
}

void addRootFill (KvSequencer& riff, const KvGenerationPreset& preset, const std::vector<int>& scalePitches)
{
    const juce::ScopedLock sl (riff.lock);
    const int fillAmount = riff.dice.rootGhostFill;
    if (fillAmount == 0 || riff.notes.empty())
        return;

    // A working copy of notes and articulations; the riff itself is not changed until
    // writeGeneratedNotes at the end.
    auto records = getArticulatedNotes (riff);
    std::int64_t velocitySum = 0;
    for (const auto& r : records)
        velocitySum += r.articulation.velocity;
    const auto count = (std::int64_t) records.size();

    const int firstStep = std::min ((int) riff.range.first, 31);
    const int lastStep = riff.range.last < firstStep ? firstStep : std::min ((int) riff.range.last, 31);

    // Chooses the fill pitch: the lowest root already played, else the lowest root among the scale
    // pitches, else the scale pitch nearest the base note. The comparison needs the root to be a
    // pitch class in 0..11.
    const int root = riff.scale.getRoot();
    int rootNote = -1;
    for (const auto& r : records)
        if (! r.note.continuation && r.note.pitch % 12 == root && (rootNote < 0 || r.note.pitch < rootNote))
            rootNote = r.note.pitch;
    if (rootNote < 0)
        for (int p : scalePitches)
            if (p % 12 == root)
            {
                rootNote = p;
                break;
            }
    if (rootNote < 0)
        rootNote = nearestScalePitchInRange (riff.scale, preset.baseNote, preset.pitchLow, preset.pitchHigh);

    const int averageVelocity = count > 0 ? (int) (velocitySum / count) : preset.baseVelocity;

    // Both engines derive from the preset's seed and not from the style's engine, so the fill
    // draws do not shift when a style uses more or fewer numbers. Octave choices have their own
    // engine, which keeps the other draws the same whether or not the octave is allowed.
    KvGenreEngine engineA (preset.seed ^ 0x8DA6B343u);
    KvGenreEngine engineB (preset.seed ^ 0x3B92F47Du);

    static constexpr int fillLengths[4] = { 75, 88, 100, 100 };
    const bool octaveUpAllowed = rootNote + 12 <= preset.pitchHigh
        && std::find (scalePitches.begin(), scalePitches.end(), rootNote + 12) != scalePitches.end();

    for (int s = firstStep; s <= lastStep; ++s)
    {
        // The fill amount acts as a percentage per step: 25 lets a quarter of the steps through on
        // average, 100 all of them. The draw precedes the coverage test, so a covered step uses it
        // up as well.
        if (drawInt (engineA, 1, 100) > fillAmount)
            continue;

        const int position = s * kvOneStep;
        // Only a note sounding at the very start of the step blocks it; one that begins later in
        // the step does not. Fills added earlier in this loop count too, as they are already in
        // records.
        const bool covered = std::any_of (records.begin(), records.end(), [position] (const ArticulatedNote& r) {
            const int start = r.note.start;
            const int end = (start + r.note.length) & 0xffff;
            return ! r.note.continuation && start < kvPatternEnd && start <= position && position < end;
        });
        if (covered)
            continue;

        if (records.size() >= (std::size_t) kvMaxNotes)
            break;

        // The repeated table entry makes length 100 twice as likely as 75 or 88. The result is cut
        // at the pattern's end but stays at least 1.
        const int length = std::max (1, std::min (kvPatternEnd - position, fillLengths[drawInt (engineA, 0, 3)]));
        // Fills are centred slightly below the riff's average: with an average of 96 they lie in
        // 78..100.
        const int velocity = genreClamp (averageVelocity - 4 + drawInt (engineA, -14, 8), 1, 127);

        int pitch = rootNote;
        if (octaveUpAllowed)
        {
            // One fill in eight, on average, jumps an octave up.
            const double u = drawUnit (engineB);
            if (u < 0.125)
                pitch = rootNote + 12;
        }

        ArticulatedNote r;
        r.note.start = (std::uint16_t) position;
        r.note.length = (std::uint16_t) length;
        r.note.pitch = (std::uint8_t) genreClamp (pitch, 0, 127);
        r.articulation.velocity = velocity;
        r.articulation.step = s;
        r.articulation.role = kvRoleRootFill;
        records.push_back (r);
    }

    // The fills were appended behind the existing notes, so the list must be sorted before
    // writing. Because sorting comes first, the trim below drops the latest notes.
    std::stable_sort (records.begin(), records.end(), [] (const ArticulatedNote& a, const ArticulatedNote& b) {
        return lessByStartPitchLength (a.note, b.note);
    });
    if (records.size() > (std::size_t) kvMaxNotes)
        records.resize ((std::size_t) kvMaxNotes);

    writeGeneratedNotes (riff, std::move (records));
}

// Replaces the riff's notes and articulations together. Records starting past the pattern are
// skipped, a length of 0 becomes 1, and longer notes are cut at the pattern's end.
void writeGeneratedNotes (KvSequencer& riff, std::vector<ArticulatedNote> records)
{
    const juce::ScopedLock sl (riff.lock);
    riffClearNotes (riff);
    auto& articulations = riffArticulations[riff.riffIndex];
    articulations.clear();

    for (const auto& r : records)
    {
        const int start = r.note.start;
        if (start >= kvPatternEnd)
            continue;
        const int length = r.note.length == 0 ? 1 : std::min ((int) r.note.length, kvPatternEnd - start);
        if (! riffAddNote (riff, (std::uint16_t) start, (std::uint16_t) length,
                           (std::uint8_t) std::min ((int) r.note.pitch, 127)))
            break;

        // The lower limit of 1 matters: a step volume of 0 means unused and would be replaced by
        // 80 when another note touches the step. If several notes start in one step, the last one
        // sets its volume.
        const auto v = (std::uint8_t) genreClamp (r.articulation.velocity, 1, 127);
        riffSetStepVolume (riff, start / kvOneStep, v);
        setVolumeLane (riff, start / kvOneStep, v);
        // Reached only after the note was accepted, so skipped or refused notes leave no record
        // and the two lists keep the same indexes.
        articulations.push_back (r.articulation);
    }

    for (int step = 0; step < kvMaxSteps; ++step)
        riff.volumeLane[step] = riff.steps[step].volume != 0 ? riff.steps[step].volume : 80;
}

namespace
{
// Whether a riff's step is protected from the velocity spreading: a locked riff, a step whose
// volume is locked, or a step inside one of the riff's locked gate-grid blocks.
bool isStepVolumeLocked (const KvSequencer& riff, int step, std::uint8_t blockCount)
{
    if (riff.locked.load())
        return true;
    if (riff.steps[step].lockVolume)
        return true;
    // Works in whole steps, hence the unit of 1 and the range from step to step + 1.
    return overlapsActiveGategridBlock (step, step + 1, riff.gategridLocks, riff.stepCount, blockCount, 1);
}
} // namespace

void applyGeneratedVelocities (KvSequencer& riff, KvManager& manager)
{
    const juce::ScopedLock sl (riff.lock);
    const auto& records = riffArticulations[riff.riffIndex];
    const std::uint8_t blockCount = manager.gategridBlocksCount.load();

    // Stops at the shorter list, so notes without a record spread no velocity. With several notes
    // in one step, the later one overwrites the earlier.
    for (std::size_t i = 0; i < riff.notes.size() && i < records.size(); ++i)
    {
        const int step = riff.notes[i].start / kvOneStep;
        const auto v = (std::uint8_t) genreClamp (records[i].velocity, 1, 127);
        if (step >= kvMaxSteps)
            continue;

        if (! isStepVolumeLocked (riff, step, blockCount))
            riff.volumeLane[step] = v;

        // Other riffs' flags change under their own locks, taken after this riff's.
        bool firstExcluded = false;
        // The first riff's exclusion flag decides for the global volume. It is copied so that its
        // lock is released before the other riffs are locked in turn.
        if (const auto* first = manager.sequencers[0].get())
        {
            const juce::ScopedLock firstLock (first->lock);
            firstExcluded = first->volumeLaneExcluded[step];
        }

        if (! firstExcluded)
            manager.globalVolumes[(std::size_t) step].store (v);

        for (auto& other : manager.sequencers)
        {
            if (other == nullptr)
                continue;

            const juce::ScopedLock otherLock (other->lock);
            if (other->volumeLaneExcluded[step] || isStepVolumeLocked (*other, step, blockCount))
                continue;

            // Changes a copy and stores it only if the volume differs and the step lies within
            // that riff's own length.
            KvStep record = other->steps[step];
            record.volume = v;
            if (record != other->steps[step] && step < other->stepCount)
                other->steps[step] = record;
        }

        manager.updateHostDisplay();
    }

    // Sent once after all notes, with this riff's lock still held, so listeners run inside it.
    manager.listeners.call (&KvManager::Listener::globalVolumesChanged);
}

//==============================================================================
std::vector<ArticulatedNote> getArticulatedNotes (const KvSequencer& riff)
{
    const juce::ScopedLock sl (riff.lock);
    const auto& records = riffArticulations[riff.riffIndex];

    std::vector<ArticulatedNote> result;
    result.reserve (riff.notes.size());
    for (std::size_t i = 0; i < riff.notes.size(); ++i)
    {
        const KvNote& note = riff.notes[i];
        result.push_back ({ note, i < records.size() ? records[i] : defaultArticulation (riff, note) });
    }
    return result;
}

// Removes only the notes whose role marks them as fill; notes with a default record stay. The
// result is a copy and leaves the riff untouched.
std::vector<ArticulatedNote> getNotesExcludingRootFill (const KvSequencer& riff)
{
    auto list = getArticulatedNotes (riff);
    list.erase (std::remove_if (list.begin(), list.end(),
                                [] (const ArticulatedNote& r) { return roleIs (r.articulation.role, kvRoleRootFill); }),
                list.end());
    return list;
}

void updateArticulations (KvSequencer& riff, const std::vector<ArticulatedNote>& before,
                          const std::vector<ArticulatedNote>& after, const bool blockFlags[16],
                          std::uint8_t stepCount, std::uint8_t blockCount)
{
    const juce::ScopedLock sl (riff.lock);
    auto& articulations = riffArticulations[riff.riffIndex];
    articulations.clear();

    for (std::size_t i = 0; i < riff.notes.size(); ++i)
    {
        const KvNote note = riff.notes[i];
        // Locked notes and notes touching a flagged block take their records from before, all
        // others from after. A note of length 0 is treated as one unit long so that it can still
        // fall in a block.
        const bool flagged = note.locked
            || overlapsActiveGategridBlock (note.start, note.start + std::max (1, (int) note.length),
                                            blockFlags, stepCount, blockCount, kvOneStep);
        const auto& search = flagged ? before : after;
        // Looks the note up by full equality, not by index, since the edit may have moved it.
        // Without a match it gets a default record, which keeps one record per note.
        const auto found = std::find_if (search.begin(), search.end(),
                                         [&note] (const ArticulatedNote& r) { return r.note == note; });
        if (found == search.end())
        {
            articulations.push_back (defaultArticulation (riff, note));
            continue;
        }

        const int step = note.start / kvOneStep;
        // The lane may have been overwritten since, so a locked note puts its own velocity back.
        // The step volume is restored only where it is 0.
        if (note.locked && ! note.continuation && step < kvMaxSteps)
        {
            auto lane = (std::uint8_t) (found->articulation.velocity & 0xff);
            if (lane == 0)
                lane = 1;
            else if (lane > 127)
                lane = 127;
            riff.volumeLane[step] = lane;
            if (riff.steps[step].volume == 0)
                riffSetStepVolume (riff, step, (std::uint8_t) genreClamp (found->articulation.velocity, 1, 127));
        }
        articulations.push_back (found->articulation);
    }
}

bool overlapsActiveGategridBlock (int start, int end, const bool blockFlags[16], std::uint8_t stepCount,
                                  std::uint8_t blockCount, int unit)
{
    // A count of 0 is treated as one block covering all steps, and more than 16 would run past the
    // flag array.
    const int n = std::min (std::max ((int) blockCount, 1), 16);
    for (int b = 0; b < n; ++b)
    {
        if (! blockFlags[b])
            continue;
        // A block ends where the same formula starts the next, so blocks meet without gaps even if
        // the steps do not divide evenly. Ten steps in three blocks give borders 0, 3, 7 and 10.
        // The unit scales these steps to the scale of start and end.
        const int bStart = (int) genreRoundHalfEven ((double) b * stepCount / n);
        const int bEnd = std::max (bStart, std::min ((int) stepCount, (int) genreRoundHalfEven ((double) (b + 1) * stepCount / n)));
        if (start < bEnd * unit && std::max (end, start + 1) > bStart * unit)
            return true;
    }
    return false;
}

std::vector<KvNoteWithVelocity> removeDuplicateNotes (std::vector<KvNoteWithVelocity> records)
{
    std::sort (records.begin(), records.end(), [] (const KvNoteWithVelocity& a, const KvNoteWithVelocity& b) {
        return lessByStartPitchLength (a.note, b.note);
    });

    std::vector<KvNoteWithVelocity> copies;
    for (const auto& r : records)
    {
        if (! copies.empty())
        {
            const auto& last = copies.back().note;
            if (last.start == r.note.start && last.length == r.note.length && last.pitch == r.note.pitch)
                continue;
        }
        copies.push_back (r);
    }

    // Leaves one note per start. Given the sort order, that is the one with the lowest pitch and,
    // among equal pitches, the shortest.
    std::vector<KvNoteWithVelocity> kept;
    for (const auto& r : copies)
        if (kept.empty() || kept.back().note.start != r.note.start)
            kept.push_back (r);

    for (std::size_t i = 0; i < kept.size(); ++i)
    {
        auto& note = kept[i].note;
        const int start = note.start;
        const int originalEnd = (start + note.length) & 0xffff;
        int end = originalEnd;
        // Allows a note to overlap the next start by at most 25 units: from 0 with length 200 and
        // the next note at 100, the end becomes 125. Ends are compared with the original end, so
        // earlier cuts do not affect later ones.
        for (std::size_t j = i + 1; j < kept.size() && kept[j].note.start < originalEnd; ++j)
            end = std::min (end, kept[j].note.start + 25);
        note.length = (std::uint16_t) (std::max (start + 1, end) - start);
    }
    return kept;
}

void mergeStepEventsInGategridBlocks (std::vector<KvBendSegment>& current, const std::vector<KvBendSegment>& generated,
                                      const bool blockFlags[16], std::uint8_t stepCount, std::uint8_t blockCount)
{
    const int n = std::min ((int) blockCount, 16);
    // With no flagged block, or a block count of 0, the current segments stay as they are and are
    // not even sorted.
    if (std::none_of (blockFlags, blockFlags + n, [] (bool f) { return f; }))
        return;

    auto inFlaggedBlock = [&] (const KvBendSegment& s) {
        return overlapsActiveGategridBlock (s.start, s.start + std::max ((int) s.length, 1), blockFlags, stepCount, blockCount, 1);
    };

    // Any segment that touches a flagged block is removed, even if it begins before the block.
    // Generated segments are chosen by the same test, so the flagged areas get only new content.
    current.erase (std::remove_if (current.begin(), current.end(), inFlaggedBlock), current.end());
    for (const auto& s : generated)
        if (inFlaggedBlock (s))
            current.push_back (s);

    std::stable_sort (current.begin(), current.end(),
                      [] (const KvBendSegment& a, const KvBendSegment& b) { return a.start < b.start; });
}

//==============================================================================
bool addGeneratedNote (KvSequencer& riff, int start, int length, int pitch, int velocity)
{
    // Returns false for a start outside the pattern or a full note list. The articulation is left
    // to the caller, who must append it after a successful call to keep the two lists aligned.
    if (start < 0 || start >= kvPatternEnd)
        return false;

    const juce::ScopedLock sl (riff.lock);
    if (riff.notes.size() >= (std::size_t) kvMaxNotes)
        return false;

    const int len = length < 1 ? 1 : std::min (length, kvPatternEnd - start);
    if (! riffAddNote (riff, (std::uint16_t) start, (std::uint16_t) len, (std::uint8_t) genreClamp (pitch, 0, 127)))
        return false;

    const auto v = (std::uint8_t) genreClamp (velocity, 1, 127);
    const int step = start / kvOneStep;
    riffSetStepVolume (riff, step, v);
    setVolumeLane (riff, step, v);
    return true;
}

// Meant to be called once per note added, in the same order, because the record's position is its
// only link to the note.
void appendArticulation (KvSequencer& riff, const KvNoteArticulation& record)
{
    const juce::ScopedLock sl (riff.lock);
    riffArticulations[riff.riffIndex].push_back (record);
}

KvNoteArticulation generatedArticulation (int velocity, bool accented, int ratchetIndex, int step, const char* role)
{
    KvNoteArticulation a;
    a.velocity = velocity;
    a.accented = accented ? 1 : 0;
    a.active = 1;
    a.ratchetIndex = ratchetIndex;
    a.step = step;
    a.role = role;
    return a;
}

long long genreBeatsToHundredths (double beats)
{
    // One beat is 400 units, so 0.25 beats give 100. NaN becomes a large negative number, which
    // articulatedNoteFromBeats rejects as a start and raises to 1 as a length.
    const double x = beats * 400.0;
    if (std::isnan (x))
        return -1000000000LL;
    double r = std::round (x);
    // std::round moves halves away from zero, so exact halves are redone to land on the even
    // number: 2.5 becomes 2 and 3.5 becomes 4.
    if (std::fabs (x - std::trunc (x)) == 0.5)
        r = 2.0 * std::round (x * 0.5);
    // Limiting the value before the cast keeps infinities and huge inputs within what the integer
    // type can hold.
    return (long long) std::clamp (r, -1.0e9, 1.0e9);
}

bool articulatedNoteFromBeats (double startBeats, double lengthBeats, int pitch, const KvNoteArticulation& record,
                               ArticulatedNote& out)
{
    const long long start = genreBeatsToHundredths (startBeats);
    // A rejected start leaves out unchanged. Past this point at least one unit remains before the
    // pattern's end, so the length limits below are valid.
    if (start < 0 || start > kvPatternEnd - 1)
        return false;

    out.note.start = (std::uint16_t) start;
    out.note.length = (std::uint16_t) std::clamp (genreBeatsToHundredths (lengthBeats), 1LL, kvPatternEnd - start);
    out.note.pitch = (std::uint8_t) genreClamp (pitch, 0, 127);
    out.note.continuation = false;
    out.note.locked = false;
    out.articulation = record;
    return true;
}

// Appends to what the riff already holds, without clearing. It stops at the first refused note, so
// the rest are dropped and no record is left without its note.
void writeArticulatedNotes (KvSequencer& riff, const std::vector<ArticulatedNote>& notes)
{
    for (const auto& n : notes)
    {
        if (! addGeneratedNote (riff, n.note.start, n.note.length, n.note.pitch, n.articulation.velocity))
            break;
        appendArticulation (riff, n.articulation);
    }
}

//==============================================================================
void generateFromPreset (KvSequencer& riff, const KvGenerationPreset& preset)
{
    const juce::ScopedLock sl (riff.lock);
    KvGenreEngine engine (preset.seed);

    int g = genreFromName (preset);
    // This draw comes from the same engine the style receives, so a Hybrid roll hands over an
    // engine that has already advanced, unlike a genre chosen directly.
    if (g == kvGenreHybrid)
        g = pickHybridGenre (engine);

    const auto scalePitches = listScalePitches (riff.scale, preset.pitchLow, preset.pitchHigh);
    const int firstStep = riff.range.first;
    const int stepCount = (std::uint8_t) (riff.range.last - riff.range.first + 1);

    // Notes and records are cleared together, since styles append to both. If no style is
    // available the riff stays empty, and addRootFill then returns at once.
    riffClearNotes (riff);
    riffArticulations[riff.riffIndex].clear();

    if (isGenreStyleAvailable (g))
        styleRunners[g](riff, preset, engine, scalePitches, firstStep, stepCount);

    // The fill needs the style's notes and rewrites the whole list, so it comes first. Fitting
    // then covers the fill notes too, and the velocities go out last, once the list and its
    // records are final.
    addRootFill (riff, preset, scalePitches);
    fitNotesToScale (riff, preset);
    applyGeneratedVelocities (riff, riff.manager);
}
