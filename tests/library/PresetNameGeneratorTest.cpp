// The preset name generator with seeded engines: the save panel's options over many rolls, the
// fallback numbering, categories, placeholders, white space and the attempt count.
#include "library/KvPresetNameGenerator.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using Gen = KvPresetNameGenerator;

Gen::Options savePanelOptions()
{
    Gen::Options o;
    o.category = "any";
    o.maxLength = 32;
    o.maxAttempts = 128;
    o.allowNumbers = true;
    return o;
}

// A config of one general theme.
Gen::Config oneTheme (std::unordered_map<std::string, std::vector<std::string>> slots, std::vector<Gen::Template> templates)
{
    Gen::Config c;
    c.general.slots = std::move (slots);
    c.general.templates = std::move (templates);
    return c;
}

bool contains (const std::vector<std::string>& list, const std::string& word)
{
    return std::find (list.begin(), list.end(), word) != list.end();
}
} // namespace

TEST (PresetNameGenerator, DefaultTablesAsBuilt)
{
    const auto c = Gen::buildDefaultConfig();
    const std::pair<const char*, size_t> generalSlots[] = { { "adj", 38 }, { "noun", 42 }, { "action", 17 }, { "suffix", 19 }, { "state", 12 }, { "place", 11 }, { "material", 11 } };
    for (const auto& [slot, count] : generalSlots)
        EXPECT_EQ (c.general.slots.at (slot).size(), count) << slot;
    EXPECT_EQ (c.general.slots.at ("adj").back(), "Zero-G");
    EXPECT_EQ (c.general.slots.at ("noun")[3], "MIDI");

    int total = 0;
    for (const auto& t : c.general.templates)
        total += t.weight;
    EXPECT_EQ (total, 100);
    EXPECT_EQ (c.general.templates.size(), 10u);
    EXPECT_EQ (c.general.templates.front().text, "{adj} {noun}");

    std::set<std::string> names;
    for (const auto& [name, theme] : c.categories)
        names.insert (name);
    EXPECT_EQ (names, (std::set<std::string> { "arp", "bass", "evolving", "melody", "random", "rhythm", "riff", "sequence" }));
    EXPECT_EQ (c.blockedWords, std::vector<std::string> { "chord" });
    EXPECT_EQ (c.numberMin, 1);
    EXPECT_EQ (c.numberMax, 99);
}

// The save panel's request, rolled again and again with every earlier result (and its upper-case
// form) taken: never empty, never too long, never taken, never a blocked word.
TEST (PresetNameGenerator, SavePanelRollsStayFreeShortAndClean)
{
    for (std::uint32_t seed : { 1u, 7u, 4242u })
    {
        Gen gen (Gen::buildDefaultConfig(), seed);
        Gen::TakenNames taken { "velvet groove", "DIGITAL RIFF", "Bouncing Bassline" };
        int fallbacks = 0;
        for (int i = 0; i < 600; ++i)
        {
            const auto name = gen.generate (savePanelOptions(), taken);
            ASSERT_FALSE (name.empty());
            ASSERT_LE (name.size(), 32u) << name;
            const auto lower = Gen::toLowerAscii (name);
            for (const auto& t : taken)
                ASSERT_NE (lower, Gen::toLowerAscii (t)) << "seed " << seed << " roll " << i;
            ASSERT_EQ (lower.find ("chord"), std::string::npos) << name;
            ASSERT_EQ (name, Gen::normalizeSpaces (name)) << "no doubled or outer spaces";
            if (name.rfind ("New Preset", 0) == 0)
                ++fallbacks;
            taken.insert (i % 2 == 0 ? name : std::string (1, (char) std::toupper (name[0])) + Gen::toLowerAscii (name.substr (1)));
        }
        EXPECT_LT (fallbacks, 10) << "the tables hold thousands of names";
    }

    // One seed gives one sequence.
    Gen a (Gen::buildDefaultConfig(), 99), b (Gen::buildDefaultConfig(), 99);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (a.generate (savePanelOptions(), {}), b.generate (savePanelOptions(), {}));
}

TEST (PresetNameGenerator, FallbackNumberingAndAttempts)
{
    // The only template always yields a taken name: every attempt fails.
    auto config = oneTheme ({}, { { "Taken", 1 } });
    auto options = savePanelOptions();

    Gen gen (config, 3);
    EXPECT_EQ (gen.generate (options, { "TAKEN" }), "New Preset 1");
    EXPECT_EQ (gen.generate (options, { "taken", "new preset 1", "NEW PRESET 2" }), "New Preset 3");

    options.maxLength = 11; // "New Preset 1" is 12 bytes: no numbered name fits
    EXPECT_EQ (gen.generate (options, { "Taken" }), "New Preset") << "the last resort is not tested";
    options.maxLength = 12;
    EXPECT_EQ (gen.generate (options, { "Taken" }), "New Preset 1");
    Gen::TakenNames nineTaken { "Taken" };
    for (int n = 1; n <= 9; ++n)
        nineTaken.insert ("New Preset " + std::to_string (n));
    EXPECT_EQ (gen.generate (options, nineTaken), "New Preset") << "10 and up do not fit in 12 bytes";
    options.maxLength = 32;
    EXPECT_EQ (gen.generate (options, nineTaken), "New Preset 10");

    // No template at all, or only templates of weight below 1: the empty candidate fails.
    Gen none (oneTheme ({}, { { "Never", 0 }, { "Nor", -3 } }), 3);
    EXPECT_EQ (none.generate (options, {}), "New Preset 1");

    // At least one attempt, whatever maxAttempts says; more attempts find the one free number.
    Gen free (oneTheme ({ { "w", { "Solo" } } }, { { "{w}", 1 } }), 3);
    for (int attempts : { 0, -5, 1 })
    {
        options.maxAttempts = attempts;
        EXPECT_EQ (free.generate (options, {}), "Solo") << attempts;
    }
    auto numbers = oneTheme ({}, { { "N{num}", 1 } });
    numbers.numberMin = 5; // swapped bounds are read as 3..5
    numbers.numberMax = 3;
    Gen counted (numbers, 11);
    options.maxAttempts = 200;
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (counted.generate (options, { "N3", "n4" }), "N5");
    options.maxAttempts = 1;
    std::set<std::string> seen;
    for (int i = 0; i < 60; ++i)
        seen.insert (counted.generate (options, { "N3", "n4" }));
    EXPECT_EQ (seen, (std::set<std::string> { "N5", "New Preset 1" })) << "one attempt often misses";
}

TEST (PresetNameGenerator, CategoriesAndSlotFallback)
{
    // "any", an unknown name and the empty name are the general theme: the same seed gives the
    // same names as with no category table at all.
    for (const char* category : { "any", "ANY", "nonsense", "" })
    {
        Gen withCategories (Gen::buildDefaultConfig(), 5);
        auto plain = Gen::buildDefaultConfig();
        plain.categories.clear();
        Gen without (plain, 5);
        auto options = savePanelOptions();
        options.category = category;
        for (int i = 0; i < 30; ++i)
            EXPECT_EQ (withCategories.generate (options, {}), without.generate (options, {})) << category;
    }

    // "Riff" (any case) takes templates and words from the riff theme only.
    const auto config = Gen::buildDefaultConfig();
    const auto& riff = config.categories.at ("riff").slots;
    Gen gen (config, 17);
    auto options = savePanelOptions();
    options.category = "Riff";
    for (int i = 0; i < 200; ++i)
    {
        const auto name = gen.generate (options, {});
        const auto space = name.find (' ');
        ASSERT_NE (space, std::string::npos) << name;
        const auto first = name.substr (0, space), second = name.substr (space + 1);
        const bool adjNoun = contains (riff.at ("adj"), first) && contains (riff.at ("noun"), second);
        const bool actionNoun = contains (riff.at ("action"), first) && contains (riff.at ("noun"), second);
        const bool nounSuffix = contains (riff.at ("noun"), first) && contains (riff.at ("suffix"), second);
        EXPECT_TRUE (adjNoun || actionNoun || nounSuffix) << name;
    }

    // A category theme without a slot takes that slot's words from the general theme.
    auto mixed = oneTheme ({ { "adj", { "Plain" } }, { "noun", { "Thing" } } }, { { "{adj} {noun}", 1 } });
    mixed.categories["odd"].slots["adj"] = { "Odd" };
    mixed.categories["odd"].slots["noun"] = {}; // an empty list counts as missing
    mixed.categories["odd"].templates = { { "{adj} {noun}", 1 } };
    Gen g (mixed, 1);
    options.category = "odd";
    EXPECT_EQ (g.generate (options, {}), "Odd Thing");
    options.category = "any";
    EXPECT_EQ (g.generate (options, {}), "Plain Thing");
}

TEST (PresetNameGenerator, PlaceholdersNumbersAndWhiteSpace)
{
    auto options = savePanelOptions();

    // Without numbers the "{num}" template is never chosen, however heavy.
    Gen weighted (oneTheme ({}, { { "Count {num}", 1000 }, { "Plain", 1 } }), 8);
    options.allowNumbers = false;
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ (weighted.generate (options, {}), "Plain");

    options.allowNumbers = true;
    std::set<int> numbers;
    for (int i = 0; i < 3000; ++i)
    {
        const auto name = weighted.generate (options, {});
        if (name == "Plain")
            continue;
        ASSERT_EQ (name.rfind ("Count ", 0), 0u) << name;
        const auto digits = name.substr (6);
        ASSERT_NE (digits[0], '0') << "no leading zeros";
        numbers.insert (std::stoi (digits));
    }
    EXPECT_EQ (*numbers.begin(), 1);
    EXPECT_EQ (*numbers.rbegin(), 99);
    EXPECT_GT (numbers.size(), 90u);

    struct Case
    {
        const char* templateText;
        const char* expected;
    };
    const Case cases[] = {
        { "  {a}  {undefined}\t{b} \n", "Alpha Beta" }, // unknown key: nothing, and the gap closes
        { "{a}{b}", "AlphaBeta" },
        { "x {a", "x {a" },   // no closing brace: copied
        { "{", "{" },         // a brace as the last byte
        { "{}{a}", "Alpha" }, // the empty key is undefined too
        { "{a} in {b}", "Alpha in Beta" },
        { "{A}", "New Preset 1" }, // keys are case-sensitive: empty candidate
    };
    for (const auto& c : cases)
    {
        Gen gen (oneTheme ({ { "a", { "Alpha" } }, { "b", { "Beta" } } }, { { c.templateText, 1 } }), 1);
        EXPECT_EQ (gen.generate (options, {}), c.expected) << c.templateText;
    }

    EXPECT_EQ (Gen::normalizeSpaces ("\t a \r\n b\v\fc  "), "a b c");
    EXPECT_EQ (Gen::trimSpaces ("  a  b  "), "a  b");
    EXPECT_EQ (Gen::toLowerAscii ("ÉtÉ ABC"), "ÉtÉ abc") << "only ASCII letters change";
}

TEST (PresetNameGenerator, BlockedWordsInAnyCase)
{
    auto config = oneTheme ({ { "w", { "Big CHORD", "Chordal", "Fine" } } }, { { "{w}", 1 } });
    config.blockedWords = { "ChOrD", "" }; // an empty entry blocks nothing
    Gen gen (config, 21);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (gen.generate (savePanelOptions(), {}), "Fine");
    EXPECT_EQ (gen.generate (savePanelOptions(), { "fine" }), "New Preset 1") << "the fallback ignores blocked words";
}
