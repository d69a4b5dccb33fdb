/*
 * Builds a random name by drawing a weighted template, filling its braces with random words or a
 * number, and testing the result against length, taken names and blocked words. generate drives
 * that path through pickTemplate, expandTemplate, normalizeSpaces and isAcceptable until a
 * candidate passes or the attempts run out, and then turns to numbered names. A category's theme
 * is consulted before the general one, once for the templates and again, separately, for a slot's
 * words. The draws share one rng, so a result depends on the draws made before it. None of the
 * methods here changes config after construction, so pointers into it stay valid from one step to
 * the next.
 */
#include "library/KvPresetNameGenerator.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace
{
// Compares against fixed ASCII characters, so the locale plays no part and the bytes of a
// multi-byte UTF-8 character, all 0x80 or above, can't be mistaken for a space.
bool isSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

using Words = std::vector<std::string>;
using Slots = std::unordered_map<std::string, Words>;
using Templates = std::vector<KvPresetNameGenerator::Template>;

// Takes both containers by value and moves them on, so the temporaries built from the brace lists
// in buildDefaultConfig are not copied a second time.
KvPresetNameGenerator::Theme theme (Slots slots, Templates templates)
{
    KvPresetNameGenerator::Theme t;
    t.slots = std::move (slots);
    t.templates = std::move (templates);
    return t;
}
} // namespace

//==================================================================================================
KvPresetNameGenerator::KvPresetNameGenerator (Config c) : config (std::move (c)), rng (std::random_device {}())
{
}

// Equal seeds give equal names only for the same config and the same sequence of generate calls on
// the same standard library, because the distributions' algorithms are left to the implementation.
// Hash order has no influence: the maps and sets are only looked up when drawing and testing.
KvPresetNameGenerator::KvPresetNameGenerator (Config c, std::uint32_t seed) : config (std::move (c)), rng (seed)
{
}

std::string KvPresetNameGenerator::toLowerAscii (std::string text)
{
    // Bytes outside A to Z pass through unchanged, accented UTF-8 letters included, so the length
    // in bytes stays the same and "É" and "é" still count as different.
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');
    return text;
}

std::string KvPresetNameGenerator::trimSpaces (const std::string& text)
{
    std::size_t begin = 0, end = text.size();
    while (begin < end && isSpace (text[begin]))
        ++begin;
    while (end > begin && isSpace (text[end - 1]))
        --end;
    return text.substr (begin, end - begin);
}

// Folds each run of white space into one blank. A blank is written just before the next visible
// character, so a run at the end is never written, and one at the start is dropped because out is
// still empty. "  Warm \t Loop " becomes "Warm Loop". Placeholders that expanded to nothing leave
// such runs behind.
std::string KvPresetNameGenerator::normalizeSpaces (const std::string& text)
{
    std::string out;
    out.reserve (text.size());
    bool pendingSpace = false;
    for (char c : text)
    {
        if (isSpace (c))
        {
            pendingSpace = ! out.empty();
            continue;
        }
        if (pendingSpace)
            out.push_back (' ');
        pendingSpace = false;
        out.push_back (c);
    }
    return trimSpaces (out);
}

// Matches the key together with its braces and in the same letter case, so "{number}" or a bare
// "num" does not count as a use of "num".
bool KvPresetNameGenerator::usesPlaceholder (const Template& t, const std::string& key)
{
    return t.text.find ("{" + key + "}") != std::string::npos;
}

const KvPresetNameGenerator::Theme* KvPresetNameGenerator::categoryTheme (const Options& options) const
{
    const auto it = config.categories.find (toLowerAscii (options.category));
    return it != config.categories.end() ? &it->second : nullptr;
}

//==================================================================================================
std::string KvPresetNameGenerator::generate (const Options& options, const TakenNames& taken)
{
    // Lowered once here because isAcceptable and fallbackName look up lowered names; the caller's
    // set stays as it is.
    TakenNames takenLower;
    takenLower.reserve (taken.size());
    for (const auto& name : taken)
        takenLower.insert (toLowerAscii (name));

    const int attempts = std::max (1, options.maxAttempts);
    for (int i = 0; i < attempts; ++i)
    {
        const auto* t = pickTemplate (options);
        // Without a template the candidate is empty, which isAcceptable refuses, so the loop runs
        // out and the fallback name is used.
        const auto candidate = t != nullptr ? normalizeSpaces (expandTemplate (t->text, options)) : std::string();
        if (isAcceptable (candidate, takenLower, options))
            return candidate;
    }
    return fallbackName (takenLower, options);
}

// Draws a template with a chance proportional to its weight. The general templates are used just
// when the category is unknown or has no eligible template; the two lists are not mixed. A
// category with words but no templates therefore uses the general patterns with its own words.
// Null means neither theme has an eligible template.
const KvPresetNameGenerator::Template* KvPresetNameGenerator::pickTemplate (const Options& options)
{
    std::vector<const Template*> eligible;
    auto collect = [&] (const Theme& th) {
        for (const auto& t : th.templates)
            if (t.weight >= 1 && (options.allowNumbers || ! usesPlaceholder (t, "num")))
                eligible.push_back (&t);
    };

    if (const auto* th = categoryTheme (options))
        collect (*th);
    if (eligible.empty())
        collect (config.general);
    if (eligible.empty())
        return nullptr;

    // Eligible weights are at least 1, so total is at least 1 here and the distribution's range is
    // valid.
    long long total = 0;
    for (const auto* t : eligible)
        total += t->weight;
    // Weights are ints: a sum past int's range is capped, which only shortens the last template's share.
    std::uniform_int_distribution<int> draw (1, (int) std::min<long long> (total, std::numeric_limits<int>::max()));
    // Walks down the weights until the draw is used up. With the "sequence" weights 10, 7, 5 and 4
    // the draw is 1 to 26; an 18 falls to 8, then 1, then -4, which picks the third template.
    long long r = draw (rng);
    for (const auto* t : eligible)
    {
        r -= t->weight;
        if (r <= 0)
            return t;
    }
    // The draw is no larger than the sum of the weights, so the loop has returned by now; this
    // gives the function a result on its last path.
    return eligible.back();
}

// Copies the text and replaces each brace pair on the way. Inserted words are not scanned again,
// so a brace inside a word stays literal.
std::string KvPresetNameGenerator::expandTemplate (const std::string& text, const Options& options)
{
    std::string out;
    out.reserve (text.size() + 16);
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '{' && i + 1 < text.size())
        {
            // The key runs to the nearest closing brace. If there is none, the opening brace is
            // copied like any other character.
            const auto close = text.find ('}', i + 1);
            if (close != std::string::npos)
            {
                out += expandPlaceholder (text.substr (i + 1, close - i - 1), options);
                i = close;
                continue;
            }
        }
        out.push_back (text[i]);
    }
    return out;
}

std::string KvPresetNameGenerator::expandPlaceholder (const std::string& key, const Options& options)
{
    // "num" is reserved: it is handled before the slots are looked at, so a slot with that key
    // would not be reached.
    if (key == "num")
    {
        if (! options.allowNumbers)
            return {};
        // The distribution needs its lower bound first, so the two limits are ordered here and a
        // config with them swapped still works. Both ends can be drawn.
        std::uniform_int_distribution<int> draw (std::min (config.numberMin, config.numberMax),
                                                 std::max (config.numberMin, config.numberMax));
        return std::to_string (draw (rng));
    }
    return pickWord (key, options);
}

// The category's word list replaces the general list for the same key rather than adding to it. A
// slot that is missing or empty there falls back to general, and a key unknown to both gives an
// empty string.
std::string KvPresetNameGenerator::pickWord (const std::string& key, const Options& options)
{
    auto from = [this, &key] (const Theme& th, std::string& word) {
        const auto it = th.slots.find (key);
        // An empty list has to be refused before the draw, since size() - 1 would wrap round to a
        // huge index.
        if (it == th.slots.end() || it->second.empty())
            return false;
        std::uniform_int_distribution<std::size_t> draw (0, it->second.size() - 1);
        word = it->second[draw (rng)];
        return true;
    };

    std::string word;
    if (const auto* th = categoryTheme (options); th != nullptr && from (*th, word))
        return word;
    if (from (config.general, word))
        return word;
    return {};
}

// Expects takenLower to be lowered already. The length limit is inclusive and counts bytes: with
// the default of 32, a 32-byte name passes.
bool KvPresetNameGenerator::isAcceptable (const std::string& candidate, const TakenNames& takenLower, const Options& options) const
{
    const auto t = trimSpaces (candidate);
    if (t.empty() || t.size() > options.maxLength)
        return false;
    const auto lower = toLowerAscii (t);
    if (takenLower.count (lower) > 0)
        return false;
    for (const auto& blocked : config.blockedWords)
    {
        const auto b = toLowerAscii (blocked);
        // Blocked words match anywhere inside the name, so "chord" also stops "Chordal". An empty
        // entry is skipped because find would report it in every name and refuse them all.
        if (! b.empty() && lower.find (b) != std::string::npos)
            return false;
    }
    return true;
}

// Tries the numbers in order and takes the first free one, without using rng. The shortest
// candidate, "New Preset 1", has 12 bytes, so a maxLength below 12 rules out all of them and the
// plain name at the end is returned.
std::string KvPresetNameGenerator::fallbackName (const TakenNames& takenLower, const Options& options)
{
    for (int n = 1; n <= 9999; ++n)
    {
        auto candidate = "New Preset " + std::to_string (n);
        if (candidate.size() <= options.maxLength && takenLower.count (toLowerAscii (candidate)) == 0)
            return candidate;
    }
    return "New Preset";
}

//==================================================================================================
KvPresetNameGenerator::Config KvPresetNameGenerator::buildDefaultConfig()
{
    Config c;
    // These weights add up to 100, so they read as percentages: "{adj} {noun}" has 24 in 100.
    // Without numbers the 8 of the "{num}" template drops out and the same 24 is out of 92.
    c.general = theme (
        {
            { "adj", { "Analog", "Arctic", "Broken", "Celestial", "Cosmic", "Crystal", "Delayed", "Digital", "Drifting", "Dusty", "Electric", "Evolving", "Fractal", "Frozen", "Fuzzy", "Gliding", "Golden", "Hidden", "Kinetic", "Liquid", "Lunar", "Magnetic", "Midnight", "Modular", "Neon", "Nocturnal", "Restless", "Rolling", "Shimmering", "Solar", "Sparse", "Static", "Tiny", "Velvet", "Wandering", "Warm", "Wild", "Zero-G" } },
            { "noun", { "Sequence", "Riff", "Melody", "MIDI", "Bassline", "Arp", "Pulse", "Pattern", "Groove", "Phrase", "Motif", "Note", "Lick", "Loop", "Cascade", "Orbit", "Spark", "Engine", "Wave", "Drift", "Signal", "Echo", "Run", "Cycle", "Step", "Grid", "Flow", "Jam", "Beat", "Line", "Motion", "Path", "Sketch", "Map", "Circuit", "Trail", "Bloom", "Flux", "Swing", "Shuffle", "Hook", "Figure" } },
            { "action", { "Bending", "Bouncing", "Chasing", "Cycling", "Dancing", "Drifting", "Falling", "Flickering", "Looping", "Morphing", "Pulsing", "Rising", "Rolling", "Shifting", "Skipping", "Spinning", "Wandering" } },
            { "suffix", { "Box", "Circuit", "Cloud", "Driver", "Dust", "Engine", "Factory", "Garden", "Generator", "Lab", "Logic", "Machine", "Map", "Mode", "Path", "Sketch", "Station", "System", "Trail" } },
            { "state", { "Bloom", "Drift", "Flux", "Glow", "Motion", "Orbit", "Rush", "Shuffle", "Spark", "Swing", "Twist", "Velocity" } },
            { "place", { "Afterglow", "Basement", "Dawn", "Dusk", "Horizon", "Moonroom", "Nightdrive", "Skylab", "Starfield", "Sunroom", "Tunnel" } },
            { "material", { "Chrome", "Cloud", "Dust", "Glass", "Granite", "Neon", "Paper", "Plastic", "Velvet", "Vinyl", "Wire" } },
        },
        { { "{adj} {noun}", 24 },
          { "{action} {noun}", 16 },
          { "{noun} {suffix}", 14 },
          { "{state} {noun}", 10 },
          { "{adj} {noun} {num}", 8 },
          { "{place} {noun}", 7 },
          { "{material} {noun}", 7 },
          { "{adj} {suffix}", 6 },
          { "{noun} in {state}", 5 },
          { "{action} {adj} {noun}", 3 } });

    // Category keys must be lower case to match categoryTheme. Without numbers the last template
    // drops out here, which leaves a total of 22 and no need for the general templates.
    c.categories["sequence"] = theme (
        {
            { "adj", { "Clocked", "Locked", "Linear", "Polyrhythmic", "Quantized", "Stepped" } },
            { "noun", { "Sequence", "Stepper", "Grid", "Cycle", "Loop", "Pattern", "Run", "Lane", "Track", "Motion" } },
            { "suffix", { "Clock", "Lane", "Matrix", "Stepper", "Transport" } },
            { "state", { "Rotation", "Stepflow", "Trigger", "Velocity" } },
        },
        { { "{adj} {noun}", 10 }, { "{noun} {suffix}", 7 }, { "{state} {noun}", 5 }, { "{noun} {num}", 4 } });

    // Seven adjectives, eight nouns, five actions and five suffixes form 56 + 40 + 40 = 136 names.
    // Once all of them are taken, no attempt can succeed and the numbered names take over.
    c.categories["riff"] = theme (
        {
            { "adj", { "Dirty", "Gnarly", "Loose", "Quick", "Sharp", "Slinky", "Snappy" } },
            { "noun", { "Riff", "Lick", "Hook", "Phrase", "Figure", "Run", "Jam", "Motif" } },
            { "suffix", { "Forge", "Sketch", "Factory", "Box", "Machine" } },
            { "action", { "Bending", "Snapping", "Tumbling", "Wailing", "Walking" } },
        },
        { { "{adj} {noun}", 12 }, { "{action} {noun}", 8 }, { "{noun} {suffix}", 5 } });

    c.categories["melody"] = theme (
        {
            { "adj", { "Bright", "Floating", "Lyrical", "Singing", "Tender", "Weightless" } },
            { "noun", { "Melody", "Motif", "Phrase", "Note", "Line", "Theme", "Figure", "Songline" } },
            { "action", { "Gliding", "Singing", "Soaring", "Unfolding" } },
            { "place", { "Horizon", "Moonlight", "Skyline", "Sunrise" } },
        },
        { { "{adj} {noun}", 12 }, { "{action} {noun}", 8 }, { "{place} {noun}", 5 } });

    c.categories["bass"] = theme (
        {
            { "adj", { "Deep", "Heavy", "Low", "Rubber", "Rolling", "Round", "Subby", "Thick" } },
            { "noun", { "Bassline", "Subline", "Lowline", "Groove", "Pulse", "Engine", "Drive", "Thump" } },
            { "action", { "Bouncing", "Driving", "Growling", "Rolling", "Thumping" } },
            { "suffix", { "Driver", "Engine", "Rig", "Stack", "Substation" } },
        },
        { { "{adj} {noun}", 14 }, { "{action} {noun}", 8 }, { "{noun} {suffix}", 5 } });

    // The first two templates have equal weight, 10 of 25 each, so neither pattern dominates.
    c.categories["arp"] = theme (
        {
            { "adj", { "Clocked", "Crystal", "Glitter", "Spiral", "Starlit", "Tinkling" } },
            { "noun", { "Arp", "Arpeggio", "Cascade", "Ladder", "Orbit", "Ripple", "Run", "Spark" } },
            { "action", { "Cascading", "Climbing", "Falling", "Spiraling", "Tumbling" } },
            { "suffix", { "Ladder", "Machine", "Orbit", "Tower", "Web" } },
        },
        { { "{action} {noun}", 10 }, { "{adj} {noun}", 10 }, { "{noun} {suffix}", 5 } });

    c.categories["rhythm"] = theme (
        {
            { "adj", { "Kinetic", "Loose", "Offbeat", "Shuffled", "Syncopated", "Tight" } },
            { "noun", { "Rhythm", "Pattern", "Groove", "Beat", "Pulse", "Shuffle", "Swing", "Grid", "Accent" } },
            { "action", { "Skipping", "Swinging", "Tapping", "Tumbling" } },
            { "suffix", { "Clock", "Grid", "Machine", "Pocket", "Track" } },
        },
        { { "{adj} {noun}", 12 }, { "{action} {noun}", 7 }, { "{noun} {suffix}", 5 } });

    c.categories["random"] = theme (
        {
            { "adj", { "Chaotic", "Lucky", "Mutant", "Random", "Unruly", "Wild" } },
            { "noun", { "Chance", "Chaos", "Dice", "Entropy", "Glitch", "Mutation", "Scatter", "Seed", "Spark" } },
            { "action", { "Mutating", "Rolling", "Scrambling", "Shuffling", "Spinning" } },
            { "suffix", { "Dice", "Lab", "Machine", "Seed", "System" } },
        },
        { { "{adj} {noun}", 12 }, { "{action} {noun}", 7 }, { "{noun} {suffix}", 5 }, { "{noun} {num}", 5 } });

    c.categories["evolving"] = theme (
        {
            { "adj", { "Evolving", "Growing", "Living", "Morphing", "Shifting", "Unfolding" } },
            { "noun", { "Bloom", "Drift", "Evolution", "Flux", "Motion", "Mutation", "Orbit", "Shift" } },
            { "action", { "Blooming", "Growing", "Morphing", "Unfolding" } },
            { "suffix", { "Bloom", "Engine", "Garden", "Motion", "System" } },
        },
        { { "{adj} {noun}", 12 }, { "{action} {noun}", 8 }, { "{noun} {suffix}", 5 } });

    // Compared in lower case and as part of a word, so short entries here can block more names
    // than intended.
    c.blockedWords = { "chord" };
    c.numberMin = 1;
    c.numberMax = 99;
    return c;
}
