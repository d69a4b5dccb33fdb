// The drop shadower's strips around an owner inside a window: their rectangles and stacking,
// and how they follow the owner through resizing, hiding (of the owner or an ancestor),
// re-parenting and deletion.
#include "support/UiHarness.h"

#include "ui/common/KvDropShadower.h"

#include <gtest/gtest.h>

using namespace lurvex::test;
using R = juce::Rectangle<int>;

namespace
{
// The shadower is the last member, so it is destroyed first, while the owner, the panel and the
// window still exist. It starts without an owner; each test calls setOwner itself once the tree is
// built.
struct Scene
{
    Scene()
    {
        top.setSize (400, 300);
        panel.setBounds (0, 0, 400, 300);
        owner.setBounds (100, 80, 120, 60);
        top.addAndMakeVisible (panel);
        panel.addAndMakeVisible (owner);
        window = std::make_unique<DesktopWindow> (top);
    }

    std::vector<R> stripBounds() const
    {
        std::vector<R> result;
        for (auto& s : shadower.getShadowWindows())
            result.push_back (s->getBounds());
        return result;
    }

    juce::Component top, panel, owner;
    std::unique_ptr<DesktopWindow> window;
    // edge = max(offset x, offset y) + radius = 4 + 6 = 10
    KvDropShadower shadower { juce::DropShadow (juce::Colours::black.withAlpha (0.5f), 6, { 2, 4 }) };
};
} // namespace

TEST (DropShadower, FourClickThroughStripsBehindTheOwner)
{
    Scene s;
    s.shadower.setOwner (&s.owner, {});
    ASSERT_EQ (s.shadower.getShadowWindows().size(), 4u);
    // The order is left, right, top, bottom. With edge 10 the owner (100, 80, 120, 60) grows to
    // (90, 70, 140, 80). The side strips take the full height, 60 + 2 * 10 = 80, and so hold the
    // corners; the top and bottom strips are as wide as the owner, so no two strips overlap.
    EXPECT_EQ (s.stripBounds(), std::vector<R> ({ { 90, 70, 10, 80 }, { 220, 70, 10, 80 }, { 100, 70, 120, 10 }, { 100, 140, 120, 10 } }));

    // Front to back: owner, bottom, top, right, left.
    const auto& strips = s.shadower.getShadowWindows();
    // A higher child index is nearer the front. The owner was the panel's one child, so four
    // strips behind it put it at index 4 and the left strip at 0.
    const int ownerIndex = s.panel.getIndexOfChildComponent (&s.owner);
    EXPECT_EQ (s.panel.getIndexOfChildComponent (strips[3].get()), ownerIndex - 1);
    EXPECT_EQ (s.panel.getIndexOfChildComponent (strips[2].get()), ownerIndex - 2);
    EXPECT_EQ (s.panel.getIndexOfChildComponent (strips[1].get()), ownerIndex - 3);
    EXPECT_EQ (s.panel.getIndexOfChildComponent (strips[0].get()), ownerIndex - 4);
    for (auto& strip : strips)
    {
        bool self = true, children = true;
        strip->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self || children);
        EXPECT_EQ (strip->getParentComponent(), &s.panel);
    }
    // x = 95 lies in the left strip, 90 to 99, and outside the owner, which starts at 100.
    EXPECT_EQ (s.panel.getComponentAt (95, 100), &s.panel) << "clicks pass through the strips";

    // The shadow shows beside the owner and not far away.
    const auto shot = saveScreenshot (s.top, "drop-shadower");
    // The plain components paint nothing, so any alpha comes from the shadow: y = 143 is inside
    // the bottom strip, 140 to 149, and y = 200 is well past it.
    EXPECT_GT (shot.getPixelAt (160, 143).getAlpha(), 0);
    EXPECT_EQ (shot.getPixelAt (160, 200).getAlpha(), 0);

    s.owner.setBounds (50, 50, 10, 20);
    EXPECT_EQ (s.stripBounds(), std::vector<R> ({ { 40, 40, 10, 40 }, { 60, 40, 10, 40 }, { 50, 40, 10, 10 }, { 50, 70, 10, 10 } }));

    s.owner.setSize (0, 20);
    EXPECT_TRUE (s.shadower.getShadowWindows().empty()) << "no strips for an empty owner";
    s.owner.setSize (10, 20);
    EXPECT_EQ (s.shadower.getShadowWindows().size(), 4u);
}

TEST (DropShadower, FollowsHidingReparentingAndDeletion)
{
    Scene s;
    s.shadower.setOwner (&s.owner, {});
    ASSERT_EQ (s.shadower.getShadowWindows().size(), 4u);

    s.owner.setVisible (false);
    EXPECT_TRUE (s.shadower.getShadowWindows().empty());
    s.owner.setVisible (true);
    EXPECT_EQ (s.shadower.getShadowWindows().size(), 4u);

    // The owner's own visible flag stays true here, so the shadower has to react to its ancestors
    // as well.
    s.panel.setVisible (false);
    EXPECT_TRUE (s.shadower.getShadowWindows().empty()) << "an ancestor hidden";
    s.panel.setVisible (true);
    EXPECT_EQ (s.shadower.getShadowWindows().size(), 4u);

    juce::Component other;
    other.setBounds (0, 0, 400, 300);
    s.top.addAndMakeVisible (other);
    other.addAndMakeVisible (s.owner);
    ASSERT_EQ (s.shadower.getShadowWindows().size(), 4u);
    for (auto& strip : s.shadower.getShadowWindows())
        EXPECT_EQ (strip->getParentComponent(), &other) << "the strips move with their owner";
    // Zero shows that the four strips left the panel too, not just the owner.
    EXPECT_EQ (s.panel.getNumChildComponents(), 0);

    // Hiding the new ancestor now counts, the old one no longer.
    s.panel.setVisible (false);
    EXPECT_EQ (s.shadower.getShadowWindows().size(), 4u);
    other.setVisible (false);
    EXPECT_TRUE (s.shadower.getShadowWindows().empty());
    other.setVisible (true);

    {
        auto doomed = std::make_unique<juce::Component>();
        doomed->setBounds (10, 10, 30, 30);
        other.addAndMakeVisible (*doomed);
        s.shadower.setOwner (doomed.get(), {});
        ASSERT_EQ (s.shadower.getShadowWindows().size(), 4u);
        // The first owner, doomed and four new strips make 6; strips left over from the first
        // owner would make it 10.
        EXPECT_EQ (other.getNumChildComponents(), 6) << "the old owner's strips went when the owner changed";
        for (auto& strip : s.shadower.getShadowWindows())
            EXPECT_EQ (strip->target.get(), doomed.get());
    }
    EXPECT_TRUE (s.shadower.getShadowWindows().empty()) << "the strips never outlive their owner";
    EXPECT_EQ (other.getNumChildComponents(), 1);
}

TEST (DropShadower, CornerCallbackIsReadAtEveryPaintAndKeptOnTheSameOwner)
{
    Scene s;
    int calls = 0;
    s.shadower.setOwner (&s.owner, [&] { ++calls; return 1000.0f; });             // cut to half the sides
    s.shadower.setOwner (&s.owner, [] { return 0.0f; }); // same owner: ignored
    ASSERT_EQ (s.shadower.getShadowWindows().size(), 4u);

    const auto first = snapshotOf (s.top);
    // Four strips read the callback at least once each. Had the second setOwner replaced it, calls
    // would still be 0.
    EXPECT_GE (calls, 4);
    const int before = calls;
    snapshotOf (s.top);
    EXPECT_GE (calls, before + 4) << "read again at each paint";

    // A stadium shadow leaves the owner's corner region lighter than a rectangular one would.
    KvDropShadower square (juce::DropShadow (juce::Colours::black.withAlpha (0.5f), 6, { 2, 4 }));
    juce::Component twin;
    twin.setBounds (100, 80, 120, 60);
    s.panel.addAndMakeVisible (twin);
    // Hiding the owner removes its rounded strips, so the second picture holds the square shadow
    // alone, cast from the same rectangle.
    s.owner.setVisible (false);
    square.setOwner (&twin, {});
    const auto squareShot = snapshotOf (s.top);
    // (101, 141) lies in the bottom strip, just outside the owner's corner at (100, 140), where
    // the two shapes differ.
    EXPECT_LT (first.getPixelAt (101, 141).getAlpha(), squareShot.getPixelAt (101, 141).getAlpha());
}
