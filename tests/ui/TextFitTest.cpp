// Every text of every view fits where it is drawn, at the design size and at twice it, with each
// font size the settings offer: no letters given up for an ellipsis, no ink outside the area or
// component it was drawn into, no two texts on top of each other. The texts are read off the
// painting itself (support/TextRecorder.h). Screenshots of the piano roll at both sizes and of
// the settings at the largest font are saved. The labels of the MIDI-learn boxes are readable:
// their size, their contrast, and beside a box too small for them.
#include "support/TextRecorder.h"
#include "support/UiHarness.h"

#include "resources/KvFonts.h"
#include "engine/KvGlobalSettingsManager.h"
#include "ui/common/KvFontSizeSelector.h"
#include "ui/common/KvSettingsPanel.h"
#include "ui/controls/KvControlPanel.h"
#include "ui/controls/KvGenrePanel.h"
#include "ui/controls/KvHeaderPanel.h"
#include "ui/controls/KvMidiMappingBox.h"
#include "ui/controls/KvMidiMappingPanel.h"
#include "ui/pianoroll/KvRiffViewOverlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

using namespace lurvex::test;

namespace
{
// The fonts follow the font-size setting, as the application makes them do, until the test ends;
// then the setting is back at the default and the fonts no longer follow it.
struct FontSizeGuard
{
    FontSizeGuard()
    {
        setExtraFontHeightSource ([] { return KvGlobalSettingsManager::getInstance()->getExtraFontHeight(); });
    }
    ~FontSizeGuard()
    {
        KvGlobalSettingsManager::getInstance()->setExtraFontHeight (0);
        setExtraFontHeightSource (nullptr);
    }
};

struct View
{
    const char* name;
    std::function<void (EditorFixture&)> open, close;
};

std::vector<View> views()
{
    const auto viaHeader = [] (auto pick, int view) {
        return [pick, view] (EditorFixture& f) {
            f.input->click (pick (*f.editor->headerPanel));
            pumpMessagesUntil ([&] { return f.editor->currentView == view; });
            pumpMessages (20);
        };
    };
    const auto backToMain = [] (auto pick) {
        return [pick] (EditorFixture& f) {
            f.input->click (pick (*f.editor->headerPanel));
            pumpMessagesUntil ([&] { return f.editor->currentView == KvEditor::Main; });
            pumpMessages (20);
        };
    };
    const auto settings = [] (KvHeaderPanel& h) -> juce::Component& { return h.settingsButton; };
    const auto library = [] (KvHeaderPanel& h) -> juce::Component& { return h.presetBar.presetButton; };
    const auto info = [] (KvHeaderPanel& h) -> juce::Component& { return h.logoButton; };
    const auto styles = [] (KvHeaderPanel& h) -> juce::Component& { return h.styleSelector; };
    return {
        { "main", [] (EditorFixture&) {}, [] (EditorFixture&) {} },
        { "settings", viaHeader (settings, KvEditor::Settings), backToMain (settings) },
        { "library", viaHeader (library, KvEditor::Library), backToMain (library) },
        { "info", viaHeader (info, KvEditor::Info), backToMain (info) },
        { "styles", viaHeader (styles, KvEditor::Styles), backToMain (styles) },
        { "piano roll",
          [] (EditorFixture& f) {
              f.input->click (f.editor->controlPanel->editButton);
              pumpMessagesUntil ([&] { return f.editor->riffViewOverlay->isVisible(); });
              pumpMessages (20);
          },
          [] (EditorFixture& f) {
              f.input->click (f.editor->riffViewOverlay->closeButton);
              pumpMessagesUntil ([&] { return ! f.editor->riffViewOverlay->isVisible(); });
          } },
    };
}

// The font size chosen as a user does: the settings view's selector, clicked.
void chooseFontSize (EditorFixture& f, int index)
{
    const auto all = views();
    const auto& settings = all[1];
    settings.open (f);
    f.input->click (f.editor->settingsPanel->fontSizeSelector.buttons[(size_t) index]);
    pumpMessages (20);
    settings.close (f);
}

// The overlay and the styles view hide what lies under them without being marked opaque.
bool coversWhatIsBelow (juce::Component& c)
{
    return dynamic_cast<KvRiffViewOverlay*> (&c) != nullptr || dynamic_cast<KvGenrePanel*> (&c) != nullptr;
}
} // namespace

TEST (TextFit, EveryViewAtBothSizesAndEveryFontSize)
{
    FontSizeGuard guard;
    const char* fontNames[] = { "default", "+10%", "+20%" };
    for (const auto size : { juce::Point<int> (1024, 768), juce::Point<int> (2048, 1536) })
    {
        EditorFixture f (size);
        ASSERT_EQ (f.editor->getWidth(), size.x);
        for (int font = 0; font < 3; ++font)
        {
            chooseFontSize (f, font);
            ASSERT_EQ (getExtraFontHeight(), font * 10);
            for (const auto& view : views())
            {
                const auto where = size.toString() + ", font " + fontNames[font] + ", " + view.name;
                SCOPED_TRACE (where);
                view.open (f);
                const auto texts = recordTexts (*f.editor, coversWhatIsBelow);
                EXPECT_GT (texts.size(), 5u) << "texts are read off the painting";
                const auto faults = findTextFaults (texts);
                EXPECT_TRUE (faults.isEmpty()) << faults.size() << " faults:\n"
                                               << faults.joinIntoString ("\n");

                if (juce::String (view.name) == "piano roll" && font == 0)
                    saveScreenshot (*f.editor, "text-fit-piano-roll-" + juce::String (size.x));
                if (juce::String (view.name) == "settings" && font == 2)
                    saveScreenshot (*f.editor, "text-fit-settings-font-20-" + juce::String (size.x));
                view.close (f);
            }
        }
    }
}

namespace
{
// WCAG relative luminance and contrast ratio.
double relativeLuminance (juce::Colour c)
{
    const auto channel = [] (juce::uint8 v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
}

double contrastRatio (juce::Colour a, juce::Colour b)
{
    const double la = relativeLuminance (a), lb = relativeLuminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

// The contrast of a text as painted: its background is the most common colour of the area just
// around its ink, its colour the pixel within the ink that stands out most from that.
double paintedContrast (const juce::Image& image, juce::Rectangle<float> ink)
{
    const auto inkArea = ink.getSmallestIntegerContainer().getIntersection (image.getBounds());
    const auto around = inkArea.expanded (1).getIntersection (image.getBounds());
    std::map<juce::uint32, int> counts;
    for (int y = around.getY(); y < around.getBottom(); ++y)
        for (int x = around.getX(); x < around.getRight(); ++x)
            if (! inkArea.reduced (1).contains (x, y))
                ++counts[image.getPixelAt (x, y).getARGB()];
    if (counts.empty())
        return 0.0;
    const auto background = juce::Colour (std::max_element (counts.begin(), counts.end(), [] (auto& a, auto& b) { return a.second < b.second; })->first);
    double best = 1.0;
    for (int y = inkArea.getY(); y < inkArea.getBottom(); ++y)
        for (int x = inkArea.getX(); x < inkArea.getRight(); ++x)
            best = std::max (best, contrastRatio (image.getPixelAt (x, y), background));
    return best;
}

struct LearnLabelCheck
{
    int labels = 0;
    juce::StringArray faults;
};

// Every learn box label drawn in the editor: the whole label, no smaller than the smallest text
// elsewhere, inside the window and at a contrast of 4.5:1 or more against what is behind it.
LearnLabelCheck checkLearnLabels (KvEditor& editor, const juce::StringArray& expectedLabels, float smallestFont)
{
    LearnLabelCheck check;
    const auto image = snapshotOf (editor);
    std::vector<DrawnText> labels;
    for (const auto& t : recordTexts (editor))
    {
        // Boxes draw their labels; the two owners draw nothing but the labels beside boxes.
        const bool isBoxLabel = dynamic_cast<KvMidiMappingBox*> (t.component) != nullptr
            || dynamic_cast<KvMidiMappingPanel*> (t.component) != nullptr
            || dynamic_cast<KvRiffViewOverlay*> (t.component) != nullptr;
        if (! isBoxLabel)
            continue;
        ++check.labels;
        const auto where = "\"" + t.text + "\" at " + t.ink.toString();
        if (! expectedLabels.contains (t.text))
            check.faults.add ("not a whole label: " + where);
        if (t.font.getHeight() < smallestFont - 0.01f)
            check.faults.add ("font " + juce::String (t.font.getHeight(), 1) + " below " + juce::String (smallestFont, 1) + ": " + where);
        if (! t.clip.expanded (1.0f).contains (t.ink) || ! editor.getLocalBounds().toFloat().contains (t.ink))
            check.faults.add ("cut off: " + where);
        const double contrast = paintedContrast (image, t.ink);
        if (contrast < 4.5)
            check.faults.add ("contrast " + juce::String (contrast, 2) + ": " + where);
        labels.push_back (t);
    }
    // No label lies over another's letters.
    for (const auto& a : labels)
        for (const auto& b : labels)
            if (&a != &b && a.ink.intersects (b.area))
                check.faults.add ("\"" + a.text + "\" at " + a.ink.toString() + " lies in the area of \"" + b.text + "\" " + b.area.toString());
    return check;
}

// Maps every command that has a box to its own controller (the synth volume to CC74, the rest in
// order), and returns the labels.
juce::StringArray mapEveryBox (KvMidiMapping& mapping, std::vector<KvMidiCommandId> ids)
{
    const auto volume = kvMidiCommandId ("synth-volume");
    std::sort (ids.begin(), ids.end());
    ids.erase (std::unique (ids.begin(), ids.end()), ids.end());
    juce::StringArray labels;
    int next = 0;
    for (auto id : ids)
    {
        if (id == volume)
            continue;
        if (next == 74)
            ++next;
        if (next < 128)
            mapping.assignController (id, (std::uint8_t) next);
        else
            mapping.assignNote (id, (std::uint8_t) (next - 128));
        ++next;
    }
    mapping.assignController (volume, 74);
    for (auto id : ids)
        labels.addIfNotAlreadyThere (KvMidiMappingBox::labelFor (mapping.getMapping (id)));
    return labels;
}
} // namespace

TEST (TextFit, LearnLabelsReadableAtTheDesignSize)
{
    FontSizeGuard guard;
    EditorFixture f;
    auto& e = *f.editor;
    auto& mapping = e.midiMappingPanel->mapping;

    float smallest = 1.0e6f;
    for (const auto& t : recordTexts (e))
        smallest = std::min (smallest, t.font.getHeight());
    ASSERT_LT (smallest, 100.0f);

    std::vector<KvMidiCommandId> ids;
    for (auto& [id, box] : e.midiMappingPanel->mappingBoxes)
        ids.push_back (id);
    for (auto& [id, box] : e.riffViewOverlay->mappingBoxes)
        ids.push_back (id);
    const auto labels = mapEveryBox (mapping, ids);
    ASSERT_TRUE (labels.contains ("CC74"));

    // The learn view over the main panels.
    f.input->click (e.headerPanel->midiLearnButton);
    pumpMessagesUntil ([&] { return e.currentView == KvEditor::MidiLearn; });
    pumpMessages (20);
    int showing = 0;
    juce::String volumeBox;
    for (auto& [id, box] : e.midiMappingPanel->mappingBoxes)
        if (box.isShowing() && ! box.getBounds().isEmpty())
        {
            ++showing;
            if (id == kvMidiCommandId ("synth-volume"))
                volumeBox = box.getBounds().toString();
        }
    EXPECT_FALSE (volumeBox.isEmpty()) << "the instrument volume knob has a box";
    {
        const auto check = checkLearnLabels (e, labels, smallest);
        EXPECT_EQ (check.labels, showing) << "one label a box";
        EXPECT_TRUE (check.faults.isEmpty()) << check.faults.joinIntoString ("\n");
        saveScreenshot (e, "text-fit-midi-learn-1024");
    }
    f.input->click (e.headerPanel->midiLearnButton);
    pumpMessagesUntil ([&] { return e.currentView == KvEditor::Main; });

    // The piano roll's own boxes.
    f.input->click (e.controlPanel->editButton);
    pumpMessagesUntil ([&] { return e.riffViewOverlay->isVisible(); });
    e.headerPanel->midiLearnButton.triggerClick(); // the overlay lies over the header
    pumpMessagesUntil ([&] { return e.riffViewOverlay->midiLearnMode; });
    pumpMessages (20);
    showing = 0;
    for (auto& [id, box] : e.riffViewOverlay->mappingBoxes)
        if (box->isShowing() && ! box->getBounds().isEmpty())
            ++showing;
    ASSERT_GT (showing, 10);
    {
        const auto check = checkLearnLabels (e, labels, smallest);
        EXPECT_EQ (check.labels, showing) << "one label a box";
        EXPECT_TRUE (check.faults.isEmpty()) << check.faults.joinIntoString ("\n");
        saveScreenshot (e, "text-fit-piano-roll-midi-learn-1024");
    }
    e.headerPanel->midiLearnButton.triggerClick();
    pumpMessages (10);
}
