// The embedded interface images and the image registry: every key the interface asks for, the
// colours the recolouring looks swap, the one-colour silhouettes, the pack cover lookup, the
// loading rules and the registry's user count.
#include "resources/KvImageRegistry.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

namespace
{
// The keys must match the registry's entries exactly, case included. Together with bitmapKeys the
// list has to cover the whole image table, because the first registry test compares the sizes; an
// added or removed image needs a change here and in the expected total of 203.
const char* const vectorKeys[] = {
    "OCT_DICE",
    "LURVEX_4_New_Logo",
    "ArrowLightDownActive",
    "ArrowLightDownInactive",
    "ArrowLightLeftActive",
    "ArrowLightLeftInactive",
    "ArrowLightRightActive",
    "ArrowLightRightInactive",
    "ArrowLightUpActive",
    "ArrowLightUpInactive",
    "PlayV2",
    "LURVEX_4_LogoSource",
    "LurvexLogo3Ok",
    "StopV2",
    "arrowDownActive",
    "arrowDownInactive",
    "arrowUpActive",
    "arrowdullleft",
    "arrowdullright",
    "arrowwhiteleft",
    "arrowwhiteright",
    "bulkDragActive",
    "bulkDragInactive",
    "clearoff",
    "clearon",
    "closedown",
    "close",
    "close1",
    "close2",
    "closeGrey",
    "collapseactive",
    "collapseinactive",
    "combobutton",
    "complexitySliderTrackActive",
    "complexitySliderTrackInactive",
    "copyRegion",
    "copyRegionActiveBlack",
    "copyRegionBackground",
    "createDefault",
    "createSelected",
    "dicedecactive",
    "dicedecinactive",
    "diceincactive",
    "diceincinactive",
    "diceActive",
    "diceInactive",
    "disintegrationActive",
    "disintegrationInactive",
    "downloadactive",
    "downloadinactive",
    "dropMidiSequencer1",
    "dropMidiSequencer2",
    "dropMidiSequencer3",
    "dropMidiSequencer4",
    "dropMidiSequencer5",
    "dropMidiSequencer6",
    "dropMidiSequencerGeneral",
    "editactive",
    "editinactive",
    "emailhover",
    "email",
    "eraseactive",
    "eraseinactive",
    "exportactive",
    "exportinactive",
    "export",
    "exportActive",
    "exportAll",
    "exportAllActive",
    "exportMidiSequencer1",
    "exportMidiSequencer2",
    "exportMidiSequencer3",
    "exportMidiSequencer4",
    "exportMidiSequencer5",
    "exportMidiSequencer6",
    "exportMidiSequencerAll",
    "fillSliderTrack",
    "forumhover",
    "forum",
    "generationModeAIActive",
    "generationModeAIInactive",
    "generationModeUserActive",
    "generationModeUserInactive",
    "grid",
    "growActive",
    "growInactive",
    "headphones",
    "infinityActive",
    "infinityActiveBend",
    "infinityActivePitch",
    "infinityActiveVol",
    "infinityInactive",
    "infoactive",
    "info",
    "keyboardHeaderFX",
    "keyboardHeaderRemixes",
    "keyboardHeaderTranspose",
    "keyboardHeaderTrigger",
    "lock",
    "lockGenreActive",
    "lockGenreInactive",
    "lockKeyActive",
    "lockKeyInactive",
    "loveActive",
    "loveInactive",
    "manualhover",
    "manual",
    "menudown",
    "menu",
    "midilearnclicked",
    "midilearn",
    "minusdown",
    "minus",
    "modeActive",
    "modeInactive",
    "modeRandomOff",
    "modeRandomOn",
    "modeRemixOff",
    "modeRemixOffDark",
    "modeRemixOn",
    "modeSmartOff",
    "modeSmartOn",
    "modeTempRandomOff",
    "modeTempRandomOn",
    "motionBackwards",
    "motionBackwardsDown",
    "motionForward",
    "motionForwardDown",
    "motionPingpong",
    "motionPingpongDown",
    "newriffedit",
    "pack",
    "performanceKeyboardInfo",
    "playactive",
    "playinactive",
    "plusdown",
    "plusdown_v1",
    "plus",
    "plus_v1",
    "power",
    "powerDown",
    "presetNameDiceClicked",
    "presetNameDiceDefault",
    "randomPianoOff",
    "randomPianoOn",
    "randomizeSeq",
    "randomizeSeqDown",
    "redoOff",
    "redoOn",
    "remixPianoOff",
    "remixPianoOn",
    "remixes",
    "removemapping",
    "reset",
    "resetDown",
    "riffEmpty",
    "sequence",
    "sequenceDown",
    "sequencer1",
    "sequencer2",
    "sequencer3",
    "sequencer4",
    "sequencer5",
    "sequencer6",
    "sequencerClearActive",
    "sequencerClearInactive",
    "sequencerLockActive",
    "sequencerLockInactive",
    "sequencerModeKeyboardOff",
    "sequencerModeKeyboardOn",
    "sequencerModePerformanceOff",
    "sequencerModePerformanceOn",
    "sequencerModePlaybackOff",
    "sequencerModePlaybackOn",
    "settingsdown",
    "settings",
    "smartpresetactive",
    "smartpresetinactive",
    "stepperdecdown",
    "stepperdec",
    "stepperincdown",
    "stepperinc",
    "stepperhdecdown",
    "stepperhdec",
    "stepperhincdown",
    "stepperhinc",
    "store",
    "supporthover",
    "support",
    "synthactive",
    "synthinactive",
    "undoOff",
    "undoOn",
    "warning",
    "websitehover",
    "website",
    "youtubehover",
    "youtube",
};

// These keys must give a DrawableImage, whereas the vector keys must give a DrawableComposite. The
// two lists are kept apart because only the vector images go through the outline and silhouette
// checks.
const char* const bitmapKeys[] = { "LURVEX_4_2026_UI_PIANO_ROLL", "LURVEX42026INFOTABUI", "KvRiffViewDraft", "Draft",
                                   "Piano_Roll_Draft" };

// Pack covers live in a map of their own and are fetched with getPackImage, so they don't count
// towards the total of the interface images.
const char* const packKeys[] = { "BassHooks1600", "GuitarandHybrid1600", "HookRiffs1600", "Hybrid1600",
                                 "LeadArps1600", "Pulse1600" };

// Holds the registry for the duration of a test, as an editor does.
class RegistryTest : public ::testing::Test
{
protected:
    // Acquire and release are paired around each test, which brings the user count back to 0. The
    // count test further down starts by asserting that value.
    void SetUp() override { registry = DrawableRegistry::acquire(); }
    void TearDown() override { DrawableRegistry::release(); }
    DrawableRegistry* registry = nullptr;
};

// The image starts out fully transparent, so the alpha of a pixel afterwards tells whether the
// drawable painted there. The drawable is fitted into the square and centred with its proportions
// kept.
juce::Image render (const juce::Drawable& d, int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    d.drawWithin (g, { 0.0f, 0.0f, (float) size, (float) size }, juce::RectanglePlacement::centred, 1.0f);
    return image;
}

// Uses the same canvas size and placement as render, so the silhouette can be compared with the
// drawn icon pixel by pixel.
juce::Image renderSilhouette (const juce::Drawable& d, int size, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    drawDrawableWithin (g, &d, { 0.0f, 0.0f, (float) size, (float) size }, colour, juce::RectanglePlacement::centred);
    return image;
}

// Walks down the tree of child components and gathers the colours of all shapes in it. A stroke
// counts only if it has a thickness and a visible fill, since a shape may carry a stroke colour
// that is never painted. The set merges repeated colours, so its size is the number of different
// ones, with alpha as part of the value.
void collectColours (const juce::Component& c, std::set<juce::uint32>& colours)
{
    if (auto* shape = dynamic_cast<const juce::DrawableShape*> (&c))
    {
        if (! shape->getFill().isInvisible())
            colours.insert (shape->getFill().colour.getARGB());
        if (shape->getStrokeType().getStrokeThickness() > 0.0f && ! shape->getStrokeFill().isInvisible())
            colours.insert (shape->getStrokeFill().colour.getARGB());
    }
    for (auto* child : c.getChildren())
        collectColours (*child, colours);
}

// Counts a pixel from half opacity upwards, so faint antialiased edges don't add to the result.
int opaquePixels (const juce::Image& image)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).getAlpha() >= 128 ? 1 : 0;
    return n;
}
} // namespace

TEST_F (RegistryTest, EveryInterfaceKeyResolvesToAParsedNonEmptyDrawable)
{
    for (const auto* key : vectorKeys)
    {
        SCOPED_TRACE (key);
        auto* d = registry->getDrawable (key);
        ASSERT_NE (d, nullptr);
        // A composite is expected for each vector key; a bitmap stored under the same key would
        // fail here.
        EXPECT_NE (dynamic_cast<juce::DrawableComposite*> (d), nullptr);
        EXPECT_FALSE (d->getDrawableBounds().isEmpty());
        EXPECT_FALSE (d->getOutlineAsPath().isEmpty());
        // More than 20 of the 48 * 48 = 2304 pixels must be painted. That catches an icon that has
        // an outline but draws next to nothing.
        EXPECT_GT (opaquePixels (render (*d, 48)), 20);
    }
    for (const auto* key : bitmapKeys)
    {
        SCOPED_TRACE (key);
        auto* image = dynamic_cast<juce::DrawableImage*> (registry->getDrawable (key));
        ASSERT_NE (image, nullptr);
        EXPECT_TRUE (image->getImage().isValid());
    }

    // Equal sizes, together with the lookups above, show that the registry holds no image that is
    // absent from the two lists.
    EXPECT_EQ (registry->getImages().size(), std::size (vectorKeys) + std::size (bitmapKeys));
    EXPECT_EQ (std::size (vectorKeys) + std::size (bitmapKeys), 203u);
}

TEST_F (RegistryTest, EveryPackCoverIsAWideBitmap)
{
    ASSERT_EQ (registry->getPackImages().size(), std::size (packKeys));
    for (const auto* key : packKeys)
    {
        SCOPED_TRACE (key);
        auto* cover = dynamic_cast<juce::DrawableImage*> (registry->getPackImage (key));
        ASSERT_NE (cover, nullptr);
        // The style cards are 3.6 times as wide as high and crop the cover to fill.
        EXPECT_EQ (cover->getImage().getWidth(), 1600);
        // With a width of 1600, the tolerance admits heights from 439 to 450 pixels.
        EXPECT_NEAR ((double) cover->getImage().getWidth() / cover->getImage().getHeight(), 3.6, 0.05);
    }
    // No two covers are the same picture.
    std::set<juce::uint64> checksums;
    // Builds a checksum from every seventh pixel in both directions. Multiplying by 31 before each
    // addition makes the order of the pixels matter, and overflow simply wraps because the type is
    // unsigned. Two identical covers would give the same sum and leave the set smaller than the
    // list of keys.
    for (const auto& entry : registry->getPackImages())
    {
        const auto& image = dynamic_cast<juce::DrawableImage&> (*entry.second).getImage();
        juce::uint64 sum = 0;
        for (int y = 0; y < image.getHeight(); y += 7)
            for (int x = 0; x < image.getWidth(); x += 7)
                sum = sum * 31 + image.getPixelAt (x, y).getARGB();
        checksums.insert (sum);
    }
    EXPECT_EQ (checksums.size(), std::size (packKeys));
}

TEST_F (RegistryTest, UnknownKeyIsAProgrammingErrorThatThrows)
{
    try
    {
        registry->getDrawable ("noSuchImage");
        // Reached only if the lookup returned without throwing, in which case the test must not
        // pass silently.
        FAIL() << "expected std::out_of_range";
    }
    catch (const std::out_of_range& e)
    {
        // The text of the exception is compared as well as its type, so a change of the container
        // or of the way the error is raised shows up here.
        EXPECT_STREQ (e.what(), "invalid unordered_map<K, T> key");
    }
    // A trailing space or different case makes the key unknown. Image keys are not normalised,
    // unlike the names given to getPackImage.
    EXPECT_THROW (getDrawable ("close "), std::out_of_range);
    EXPECT_THROW (getDrawable ("CLOSE"), std::out_of_range);
    // The failed lookups must leave the registry usable for a valid key.
    EXPECT_NE (getDrawable ("close"), nullptr);
}

// Look-and-feels draw icons as one-colour silhouettes (the outline filled in one colour), so the
// silhouette must carry the same shape as the drawn icon: each icon is drawn in one colour (holes
// are real holes, not dark overlays), and no part's winding cancels another part out.
TEST_F (RegistryTest, SilhouetteOfEveryIconCoversWhatTheIconDraws)
{
    // These logos are the exceptions to the one-colour rule, and the rule is tested in both
    // directions: a logo listed here that turns out to have a single colour fails too.
    const std::set<juce::String> multiColourLogos { "LURVEX_4_New_Logo", "LURVEX_4_LogoSource", "LurvexLogo3Ok" };
    constexpr int size = 96;
    for (const auto* key : vectorKeys)
    {
        SCOPED_TRACE (key);
        const auto& d = *registry->getDrawable (key);
        std::set<juce::uint32> colours;
        collectColours (d, colours);
        // Both sides are truth values: exactly one colour if the key is not a listed logo, any
        // other number if it is.
        EXPECT_EQ (colours.size() == 1, multiColourLogos.count (key) == 0);
        for (auto colour : colours)
            EXPECT_EQ (colour >> 24, 0xffu) << "no transparency: recolouring matches exact colours";

        const auto drawn = render (d, size);
        const auto silhouette = renderSilhouette (d, size, juce::Colours::white);
        int differing = 0, covered = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const int a = drawn.getPixelAt (x, y).getAlpha();
                const int b = silhouette.getPixelAt (x, y).getAlpha();
                covered += a >= 128 ? 1 : 0;
                // A pixel counts as different only when the alphas are more than 128 apart, so
                // slightly different antialiasing along an edge is accepted while a filled hole or
                // a missing part is not.
                differing += std::abs (a - b) > 128 ? 1 : 0;
            }
        // About 2 percent of the covered pixels may differ, plus 2 so that very small icons have
        // some room. With 1000 covered pixels the limit is 1000 / 50 + 2 = 22.
        EXPECT_LE (differing, covered / 50 + 2) << differing << " of " << covered << " pixels differ";
    }
}

namespace
{
// Describes one user of the icons: the colours it replaces and the keys of the icons it draws. The
// name serves the failure output.
struct RecolouringLook
{
    const char* look;
    std::vector<juce::uint32> sourceColours;
    std::vector<const char*> keys;
};

const std::vector<RecolouringLook>& recolouringLooks()
{
    // Colours that differ by a single unit, such as 0xff9398b7 and 0xff9397b7, are listed
    // separately because the replacement matches exact values. A new shade in an icon therefore
    // has to be added to the look that recolours it.
    static const std::vector<RecolouringLook> looks {
        { "info panel link buttons",
          { 0xff9398b7, 0xff9397b7, 0xff9499b8, 0xff59edfd, 0xff62daff, 0xffffffff },
          { "manual", "manualhover", "support", "supporthover", "website", "websitehover", "forum", "forumhover",
            "email", "emailhover", "youtube", "youtubehover" } },
        { "riff controller row", { 0xff9398b7, 0xff9397b7, 0xff9499b8 }, { "randomizeSeq", "modeRemixOffDark" } },
        { "grid controller", { 0xff9398b7, 0xff9397b7, 0xff9499b8 }, { "export", "sequencerLockInactive", "sequencerClearInactive" } },
        { "infinity controller",
          { 0xff9397b7, 0xff9398b7, 0xff8388a9, 0xff59edfd, 0xff62daff, 0xff94cdfa },
          { "infinityActive", "infinityInactive", "disintegrationActive", "disintegrationInactive", "growActive",
            "growInactive", "arrowdullleft", "arrowdullright" } },
        { "piano-roll side buttons", { 0xff9397b7, 0xff9398b7, 0xff8388a9 }, { "randomPianoOff", "randomPianoOn", "remixPianoOff", "remixPianoOn", "ArrowLightUpInactive", "ArrowLightDownInactive", "ArrowLightLeftInactive", "ArrowLightRightInactive" } },
        { "piano-roll infinity buttons", { 0xff62d9ff, 0xff59edfd, 0xff9397b7, 0xff9398b7, 0xff8388a9 }, { "infinityInactive", "infinityActivePitch", "infinityActiveVol", "infinityActiveBend" } },
        { "pack header add-image button", { 0xff9398b7, 0xff656393, 0xffeeeeee, 0xffffffff }, { "plus", "plusdown" } },
        { "EDIT button", { 0xffc8ccdb }, { "newriffedit" } },
    };
    return looks;
}
} // namespace

// Each look copies the icon, swaps its fixed source colours for the state colour and draws the copy:
// the whole icon must turn into that colour.
TEST_F (RegistryTest, RecolouringLooksFindTheirSourceColoursInTheirIcons)
{
    // The probe colour appears in none of the source lists, so a painted pixel of this colour
    // shows that a replacement took place.
    const juce::Colour probe (0xff12e456);
    for (const auto& look : recolouringLooks())
        for (const auto* key : look.keys)
        {
            SCOPED_TRACE (juce::String (look.look) + ": " + key);
            // The registry hands out a shared drawable. Recolouring it directly would change the
            // icon for later lookups in this and the following looks, so a copy is used.
            auto copy = registry->getDrawable (key)->createCopy();
            bool replacedAny = false;
            // The call to replaceColour stands on the left of the ||, so it runs for each source
            // colour. With the operands the other way round, the first hit would skip the
            // remaining replacements and leave parts of the icon in their old colour.
            for (auto colour : look.sourceColours)
                replacedAny = copy->replaceColour (juce::Colour (colour), probe) || replacedAny;
            // One matching source colour is enough here, since a list serves several icons; the
            // pixel check below finds the parts that were left over.
            EXPECT_TRUE (replacedAny);

            const auto image = render (*copy, 64);
            int opaque = 0, offColour = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                {
                    const auto c = image.getPixelAt (x, y);
                    // Half-transparent edge pixels are skipped, because their stored colour is
                    // rounded by the alpha and may stray from the probe. The tolerance of 2 per
                    // channel below takes up the rest.
                    if (c.getAlpha() < 250)
                        continue;
                    ++opaque;
                    if (std::abs (c.getRed() - probe.getRed()) > 2 || std::abs (c.getGreen() - probe.getGreen()) > 2
                        || std::abs (c.getBlue() - probe.getBlue()) > 2)
                        ++offColour;
                }
            // Without this check, an icon with no solid pixel would pass, as there would be
            // nothing to find off colour.
            EXPECT_GT (opaque, 0);
            EXPECT_EQ (offColour, 0) << "parts of the icon keep a colour the look does not swap";
        }
}

// An icon and its pressed or switched-on twin are drawn into the same box, one replacing the
// other: the twin must have the same proportions, or the icon would jump when pressed.
TEST_F (RegistryTest, TwinImagesShareTheirProportions)
{
    // One image can appear in several pairs: infinityInactive is replaced by three different
    // active icons and has to match each of them.
    const std::pair<const char*, const char*> twins[] = {
        { "close", "closedown" },
        { "close1", "close2" },
        { "closeGrey", "closedown" },
        { "plus", "plusdown" },
        { "undoOff", "undoOn" },
        { "redoOff", "redoOn" },
        { "settings", "settingsdown" },
        { "midilearn", "midilearnclicked" },
        { "info", "infoactive" },
        { "loveInactive", "loveActive" },
        { "downloadinactive", "downloadactive" },
        { "editinactive", "editactive" },
        { "eraseinactive", "eraseactive" },
        { "exportinactive", "exportactive" },
        { "export", "exportActive" },
        { "exportAll", "exportAllActive" },
        { "playinactive", "playactive" },
        { "reset", "resetDown" },
        { "sequencerLockInactive", "sequencerLockActive" },
        { "sequencerClearInactive", "sequencerClearActive" },
        { "lockGenreInactive", "lockGenreActive" },
        { "infinityInactive", "infinityActivePitch" },
        { "infinityInactive", "infinityActiveVol" },
        { "infinityInactive", "infinityActiveBend" },
        { "randomPianoOff", "randomPianoOn" },
        { "remixPianoOff", "remixPianoOn" },
        { "modeRemixOff", "modeRemixOn" },
        { "presetNameDiceDefault", "presetNameDiceClicked" },
        { "arrowDownActive", "arrowUpActive" },
        { "menu", "menudown" },
        { "generationModeAIActive", "generationModeAIInactive" },
        { "synthinactive", "synthactive" },
        { "sequencerModePlaybackOff", "sequencerModePlaybackOn" },
        { "sequencerModeKeyboardOff", "sequencerModeKeyboardOn" },
        { "arrowdullleft", "arrowwhiteleft" },
        { "arrowdullright", "arrowwhiteright" },
        { "ArrowLightLeftInactive", "ArrowLightLeftActive" },
        { "ArrowLightRightInactive", "ArrowLightRightActive" },
        { "ArrowLightUpInactive", "ArrowLightUpActive" },
        { "ArrowLightDownInactive", "ArrowLightDownActive" },
    };
    for (const auto& [a, b] : twins)
    {
        SCOPED_TRACE (juce::String (a) + " / " + b);
        const auto ra = registry->getDrawable (a)->getDrawableBounds();
        const auto rb = registry->getDrawable (b)->getDrawableBounds();
        // Width divided by height is compared, not the size itself, since both twins are scaled
        // into the same box. Bounds of 24 by 24 and 24 by 23 give 1.0 and 1.043 and pass; 24 by 22
        // gives 1.091 and fails.
        EXPECT_NEAR (ra.getWidth() / ra.getHeight(), rb.getWidth() / rb.getHeight(), 0.08);
    }
}

TEST_F (RegistryTest, PackCoverLookupNormalisesSeparatorsAndCase)
{
    auto* bassHooks = registry->getPackImage ("BassHooks1600");
    ASSERT_NE (bassHooks, nullptr);

    // Spaces, hyphens, underscores and case make no difference, so "bass-hooks-1600" finds
    // BassHooks1600. The rest of the name must be complete: "Bass Hooks" lacks the number and
    // finds nothing. A null expectedKey stands for a lookup that has to return null, where
    // getDrawable would throw.
    const struct
    {
        const char* name;
        const char* expectedKey;
    } cases[] = {
        { "Bass Hooks 1600", "BassHooks1600" },
        { "bass-hooks-1600", "BassHooks1600" },
        { "BASS_HOOKS_1600", "BassHooks1600" },
        { "Bass-Hooks-1600", "BassHooks1600" },
        { "Guitar-and-Hybrid-1600", "GuitarandHybrid1600" },
        { "Hook-Riffs-1600", "HookRiffs1600" },
        { "Pulse-1600", "Pulse1600" },
        { "Lead-Arps-1600", "LeadArps1600" },
        { "Hybrid-1600", "Hybrid1600" },
        // "&" is removed, the word "and" is not: these find nothing.
        { "Guitar & Hybrid 1600", nullptr },
        { "Guitar&Hybrid1600", nullptr },
        { "Bass Hooks", nullptr },
        { "", nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The result is compared by address with the entry in the map, so a copy or another cover
        // of the same size would not pass.
        auto* found = registry->getPackImage (c.name);
        if (c.expectedKey == nullptr)
            EXPECT_EQ (found, nullptr);
        else
            EXPECT_EQ (found, registry->getPackImages().at (c.expectedKey).get());
    }
}

TEST (DrawableRegistryCount, AcquireAndReleaseCountUsersAndDeleteAtZero)
{
    // This is a plain TEST without the registry fixture, because it needs to start from a count of
    // 0. It relies on the tests before it having released what they acquired.
    ASSERT_EQ (DrawableRegistry::getUserCount(), 0);

    auto* first = DrawableRegistry::acquire();
    EXPECT_EQ (DrawableRegistry::getUserCount(), 1);
    EXPECT_TRUE (DrawableRegistry::exists());
    // The second acquire must hand out the same object and raise the count to 2, so the first
    // release below may not delete it.
    EXPECT_EQ (DrawableRegistry::acquire(), first);
    EXPECT_EQ (DrawableRegistry::getInstance(), first);
    EXPECT_EQ (DrawableRegistry::getUserCount(), 2) << "getInstance does not count a user";

    DrawableRegistry::release();
    EXPECT_EQ (DrawableRegistry::getUserCount(), 1);
    EXPECT_TRUE (DrawableRegistry::exists());
    DrawableRegistry::release();
    EXPECT_EQ (DrawableRegistry::getUserCount(), 0);
    EXPECT_FALSE (DrawableRegistry::exists());

    // A release too many deletes nothing more and leaves the count at 0.
    DrawableRegistry::release();
    EXPECT_EQ (DrawableRegistry::getUserCount(), 0);
    EXPECT_FALSE (DrawableRegistry::exists());

    // A later lookup builds a new registry without counting a user.
    EXPECT_NE (getDrawable ("close"), nullptr);
    EXPECT_TRUE (DrawableRegistry::exists());
    EXPECT_EQ (DrawableRegistry::getUserCount(), 0);
    // The count is already 0, so this release does not bring it down to 0 and must leave the
    // registry alive. Deletion is tied to the last counted user leaving.
    DrawableRegistry::release();
    EXPECT_TRUE (DrawableRegistry::exists()) << "a release without a user deletes nothing";

    // The next user shares that registry; its release deletes it.
    DrawableRegistry::acquire();
    // The count goes from 1 back to 0 here, which deletes the registry that the lookup had built
    // and leaves none behind for later tests.
    DrawableRegistry::release();
    EXPECT_FALSE (DrawableRegistry::exists());
}

namespace
{
// Encodes a 3 by 2 image with one red pixel at (1, 1) and the rest transparent. PNG keeps pixels
// without loss, so the loading test can compare size and colour exactly.
juce::MemoryBlock pngBytes()
{
    juce::Image image (juce::Image::ARGB, 3, 2, true);
    image.setPixelAt (1, 1, juce::Colours::red);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

struct FakeResource
{
    const char* name;
    juce::MemoryBlock data;
};

// The list sits behind a function with static storage because fakeLookup is passed as a plain
// function pointer and has no other way to reach the test's data.
std::vector<FakeResource>& fakeResources()
{
    static std::vector<FakeResource> resources;
    return resources;
}

// Compares names by content, reports the size through the reference and returns a pointer into the
// stored block. That pointer stays usable only as long as the list is not replaced, so a test has
// to fill the list before it loads. An unknown name gives null and a size of 0.
const char* fakeLookup (const char* name, int& size)
{
    for (const auto& r : fakeResources())
        if (juce::String (r.name) == name)
        {
            size = (int) r.data.getSize();
            return static_cast<const char*> (r.data.getData());
        }
    size = 0;
    return nullptr;
}

// The block holds the characters without the closing zero, so the loader has to go by the size it
// is given.
juce::MemoryBlock text (const char* s)
{
    return { s, std::strlen (s) };
}
} // namespace

TEST (LoadDrawables, AppliesTheNamingAndDecodingRules)
{
    const char* const svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\">"
                            "<rect x=\"1\" y=\"1\" width=\"8\" height=\"4\" fill=\"#ff0000\"/></svg>";
    // The order of the entries matters: first_png must come after first_svg for the replacement to
    // be seen. The other rows stand for mixed case in the ending, data too short for a bitmap,
    // broken markup, an unsupported ending and a resource without data.
    fakeResources() = {
        { "first_svg", text (svg) },
        { "upper_SVG", text (svg) },
        { "picture_png", pngBytes() },
        { "tiny_png", text ("abc") },
        { "broken_svg", text ("<svg><path") },
        { "notes_txt", text ("skip me") },
        { "missing_svg", {} },
        { "first_png", pngBytes() },
    };
    std::vector<const char*> names;
    for (const auto& r : fakeResources())
        names.push_back (r.name);

    DrawableRegistry::DrawableMap table;
    // The table already has a null entry under this key, so the test also shows that loading fills
    // an existing entry.
    table["upper"] = nullptr;
    loadDrawables (table, names.data(), (int) names.size(), &fakeLookup);

    // Eight resources give six entries: notes_txt is skipped, and the two resources named first
    // share one key. The size is checked before the lookups with [] below, which would insert a
    // missing key.
    EXPECT_EQ (table.size(), 6u);
    EXPECT_EQ (table.count ("notes"), 0u) << "names with other endings are skipped";

    ASSERT_NE (table["upper"], nullptr) << "the ending is compared without regard to case";
    // The height is that of the rectangle, 4, and not the 10 of the view box.
    EXPECT_FLOAT_EQ (table["upper"]->getDrawableBounds().getHeight(), 4.0f);
    // "first_png" comes later than "first_svg" and replaces its entry.
    EXPECT_NE (dynamic_cast<juce::DrawableImage*> (table["first"].get()), nullptr);

    auto* picture = dynamic_cast<juce::DrawableImage*> (table["picture"].get());
    ASSERT_NE (picture, nullptr);
    EXPECT_EQ (picture->getImage().getWidth(), 3);
    // The red pixel shows that the bitmap was decoded, not just created with the right size.
    EXPECT_EQ (picture->getImage().getPixelAt (1, 1), juce::Colours::red);

    auto* tiny = dynamic_cast<juce::DrawableImage*> (table["tiny"].get());
    ASSERT_NE (tiny, nullptr) << "short bitmap data still gives an image drawable";
    EXPECT_FALSE (tiny->getImage().isValid());

    // count is asked first because operator[] adds a null entry for a missing key, which would
    // make an absent entry look the same as a null one.
    ASSERT_EQ (table.count ("broken"), 1u);
    EXPECT_EQ (table["broken"], nullptr) << "an unparsable vector image leaves a null entry";
    ASSERT_EQ (table.count ("missing"), 1u);
    EXPECT_EQ (table["missing"], nullptr);
}

TEST (DrawDrawableWithin, FillsTheFittedOutlineInOneColour)
{
    // Two squares of 10 by 10 lie side by side, red and blue, with empty space around them inside
    // the view box. The fit must go by their common outline of 20 by 10 and not by the 40 by 20
    // view box, and neither original colour may survive.
    const char* const twoColours = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 40 20\">"
                                   "<rect x=\"10\" y=\"5\" width=\"10\" height=\"10\" fill=\"#ff0000\"/>"
                                   "<rect x=\"20\" y=\"5\" width=\"10\" height=\"10\" fill=\"#0000ff\"/></svg>";
    auto xml = juce::XmlDocument::parse (twoColours);
    auto drawable = juce::Drawable::createFromSVG (*xml);
    ASSERT_NE (drawable, nullptr);

    juce::Image image (juce::Image::ARGB, 60, 60, true);
    {
        juce::Graphics g (image);
        // The 20 by 10 outline fitted centred into 40 by 40 at (10, 10): 40 by 20 at (10, 20).
        drawDrawableWithin (g, drawable.get(), { 10.0f, 10.0f, 40.0f, 40.0f }, juce::Colour (0xff336699),
                            juce::RectanglePlacement::centred);
    }
    // Grows to the smallest box around all painted pixels, beginning with the first one found.
    juce::Rectangle<int> painted;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (c.getAlpha() == 0)
                continue;
            // An exact match is possible because the outline is scaled by 2 and its edges fall on
            // whole pixels, which leaves no partly covered pixel.
            EXPECT_EQ (c, juce::Colour (0xff336699)) << x << "," << y;
            painted = painted.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : painted.getUnion ({ x, y, 1, 1 });
        }
    EXPECT_EQ (painted, juce::Rectangle<int> (10, 20, 40, 20));

    // Nothing for a missing drawable or an empty outline.
    juce::Image blank (juce::Image::ARGB, 20, 20, true);
    {
        juce::Graphics g (blank);
        drawDrawableWithin (g, nullptr, { 0.0f, 0.0f, 20.0f, 20.0f }, juce::Colours::white, juce::RectanglePlacement::centred);
        // A composite without children has an empty outline, so there is nothing to scale into the
        // target area.
        juce::DrawableComposite empty;
        drawDrawableWithin (g, &empty, { 0.0f, 0.0f, 20.0f, 20.0f }, juce::Colours::white, juce::RectanglePlacement::centred);
    }
    EXPECT_EQ (opaquePixels (blank), 0);
}
