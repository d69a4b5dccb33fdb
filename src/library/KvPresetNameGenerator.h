#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Suggests readable preset names ("Velvet Groove", "Bouncing Bassline") from themed word lists and
// weighted templates, avoiding names already taken (ASCII letter case ignored), over-long names and
// blocked words; numbered "New Preset N" names are the fallback. Strings hold UTF-8 bytes. Uses
// only the standard library; one thread at a time (the save panel's, the message thread).
class KvPresetNameGenerator
{
public:
    struct Template
    {
        std::string text; // "{adj} {noun}": a slot key in braces expands to a word of that slot
        int weight = 1;   // relative chance; below 1 never chosen
    };

    struct Theme
    {
        std::unordered_map<std::string, std::vector<std::string>> slots; // slot keys are case-sensitive
        std::vector<Template> templates;
    };

    struct Config
    {
        Theme general;
        std::unordered_map<std::string, Theme> categories; // lower-case names; a missing slot comes from general
        std::vector<std::string> blockedWords;
        int numberMin = 1;
        int numberMax = 99;
    };

    struct Options
    {
        std::string category;
        std::size_t maxLength = 32; // bytes
        int maxAttempts = 128;      // at least one attempt is made
        bool allowNumbers = true;
    };

    using TakenNames = std::unordered_set<std::string>;

    static Config buildDefaultConfig();

    // Seeded once from std::random_device.
    explicit KvPresetNameGenerator (Config config);
    // A fixed seed, so that a run can be repeated.
    KvPresetNameGenerator (Config config, std::uint32_t seed);

    // A name that is not taken, or the fallback when no attempt gave one. `taken` is not changed.
    std::string generate (const Options& options, const TakenNames& taken);

    const Config& getConfig() const noexcept { return config; }

    // The text steps, public for their tests.
    static std::string normalizeSpaces (const std::string& text);
    static std::string trimSpaces (const std::string& text);
    static std::string toLowerAscii (std::string text);
    static bool usesPlaceholder (const Template& t, const std::string& key);

private:
    const Template* pickTemplate (const Options& options);
    std::string expandTemplate (const std::string& text, const Options& options);
    std::string expandPlaceholder (const std::string& key, const Options& options);
    std::string pickWord (const std::string& key, const Options& options);
    const Theme* categoryTheme (const Options& options) const;
    bool isAcceptable (const std::string& candidate, const TakenNames& takenLower, const Options& options) const;
    static std::string fallbackName (const TakenNames& takenLower, const Options& options);

    Config config;
    std::mt19937 rng;
};
