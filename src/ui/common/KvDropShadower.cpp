/*
 * Keeps four strip components around an owner and has each paint its share of one common shadow.
 * Listener callbacks from the owner, its parent and its other ancestors lead to updateShadows,
 * which creates, places and stacks the strips, or deletes them when the owner isn't showing.
 * Changing the strips can itself raise such callbacks, so the reentrant flag is held during that
 * work. Owner, parent and targets are held by weak references, since none of them belongs to this
 * object.
 */
#include "ui/common/KvDropShadower.h"

#include <map>

// Watches the owner and every ancestor, so that hiding or showing any of them re-evaluates the
// shadow.
class KvDropShadower::ParentVisibilityChangedListener : public juce::ComponentListener
{
public:
    ParentVisibilityChangedListener (juce::Component& r, KvDropShadower& s) : root (&r), shadower (s) { updateObserved(); }

    ~ParentVisibilityChangedListener() override
    {
        // An ancestor may already be gone, so the weak reference is asked before the listener is
        // removed; the map's key serves only to identify it.
        for (auto& [address, ref] : observed)
            if (auto* c = ref.get())
                c->removeComponentListener (this);
    }

    void componentVisibilityChanged (juce::Component& c) override
    {
        // The shadower listens to the owner directly, so the owner's own change is skipped here.
        // An ancestor's change is passed on under the owner's name because the shadower ignores
        // visibility changes of anything else.
        if (root != &c)
            if (auto* r = root.get())
                shadower.componentVisibilityChanged (*r);
    }

    void componentParentHierarchyChanged (juce::Component& c) override
    {
        // The framework reports a move at any level to all the descendants, so hearing it from the
        // owner is enough.
        if (root == &c)
            updateObserved();
    }

private:
    void updateObserved()
    {
        std::map<juce::Component*, juce::WeakReference<juce::Component>> chain;
        for (auto* c = root.get(); c != nullptr; c = c->getParentComponent())
            chain.emplace (c, c);

        // Only the differences are touched. If the chain owner, A, B becomes owner, C, B, the
        // listener leaves A and joins C, while the other two keep theirs.
        for (auto& [address, ref] : observed)
            if (chain.count (address) == 0)
                if (auto* c = ref.get())
                    c->removeComponentListener (this);
        for (auto& [address, ref] : chain)
            if (observed.count (address) == 0)
                address->addComponentListener (this);

        observed = std::move (chain);
    }

    juce::WeakReference<juce::Component> root;
    KvDropShadower& shadower;
    std::map<juce::Component*, juce::WeakReference<juce::Component>> observed;
};

//==================================================================================================
KvDropShadower::ShadowWindow::ShadowWindow (juce::Component* ownerToFollow, const juce::DropShadow& s, std::function<float()> radius)
    : target (ownerToFollow), shadow (s), cornerRadius (std::move (radius))
{
    setVisible (true);
    setAccessible (false);
    setInterceptsMouseClicks (false, false);
    // Adding the strip as a child leaves its visible flag as set above. An owner without a parent
    // leaves the strip unattached, and so unseen.
    if (ownerToFollow != nullptr)
        if (auto* parent = ownerToFollow->getParentComponent())
            parent->addChildComponent (this);
}

KvDropShadower::ShadowWindow::~ShadowWindow() = default;

float KvDropShadower::ShadowWindow::getDesktopScaleFactor() const
{
    if (auto* t = target.get())
        return t->getDesktopScaleFactor();
    return juce::Desktop::getInstance().getGlobalScaleFactor();
}

void KvDropShadower::ShadowWindow::paint (juce::Graphics& g)
{
    auto* t = target.get();
    if (t == nullptr)
        return;

    // Each strip draws the shadow of the whole outline in its own coordinates and clipping keeps
    // only its part, so the four pieces join without seams.
    const auto area = getLocalArea (t, t->getLocalBounds()).toFloat();
    if (cornerRadius)
    {
        const float r = cornerRadius();
        juce::Path path;
        // The radius is limited per axis: 30 on a 100 x 20 owner becomes 30 across and 10 down.
        path.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), juce::jmin (r, area.getWidth() / 2.0f),
                                  juce::jmin (r, area.getHeight() / 2.0f), true, true, true, true);
        shadow.drawForPath (g, path);
    }
    else
    {
        shadow.drawForRectangle (g, area.toNearestInt());
    }
}

void KvDropShadower::ShadowWindow::resized()
{
    repaint();
}

//==================================================================================================
KvDropShadower::KvDropShadower (const juce::DropShadow& s) : shadow (s) {}

KvDropShadower::~KvDropShadower()
{
    if (auto* o = owner.get())
        o->removeComponentListener (this);
    // Clearing the owner first makes updateParent detach from the old parent without attaching to
    // another.
    owner = nullptr;
    updateParent();
    visibilityChangedListener.reset();

    const juce::ScopedValueSetter<bool> guard (reentrant, true);
    shadowWindows.clear();
}

void KvDropShadower::setOwner (juce::Component* newOwner, std::function<float()> radius)
{
    if (newOwner == owner.get())
        return;

    if (auto* o = owner.get())
        o->removeComponentListener (this);

    owner = newOwner;
    updateParent();
    visibilityChangedListener.reset();
    if (newOwner != nullptr)
    {
        newOwner->addComponentListener (this);
        visibilityChangedListener = std::make_unique<ParentVisibilityChangedListener> (*newOwner, *this);
    }
    // Strips copy the callback when they are built, so it must be stored before updateShadows
    // makes new ones.
    cornerRadius = std::move (radius);
    {
        // Strips made for the previous owner would keep painting its outline.
        const juce::ScopedValueSetter<bool> guard (reentrant, true);
        shadowWindows.clear();
    }
    updateShadows();
}

void KvDropShadower::updateParent()
{
    // The parent is observed because it reports siblings being added or reordered, and its own
    // deletion.
    if (auto* p = lastParentComp.get())
        p->removeComponentListener (this);

    lastParentComp = owner != nullptr ? owner->getParentComponent() : nullptr;
    if (auto* p = lastParentComp.get())
        p->addComponentListener (this);
}

void KvDropShadower::componentMovedOrResized (juce::Component& c, bool, bool)
{
    if (&c == owner.get())
        updateShadows();
}

void KvDropShadower::componentBroughtToFront (juce::Component& c)
{
    if (&c == owner.get())
        updateShadows();
}

void KvDropShadower::componentChildrenChanged (juce::Component&)
{
    // Not filtered by component: a sibling may have come between the owner and its strips, and the
    // update puts them back directly behind it.
    updateShadows();
}

void KvDropShadower::componentParentHierarchyChanged (juce::Component& c)
{
    if (&c == owner.get())
    {
        updateParent();
        // The strips are children of the old parent: new ones are made under the new one.
        {
            const juce::ScopedValueSetter<bool> guard (reentrant, true);
            shadowWindows.clear();
        }
        updateShadows();
    }
}

void KvDropShadower::componentVisibilityChanged (juce::Component& c)
{
    if (&c == owner.get())
        updateShadows();
}

void KvDropShadower::componentBeingDeleted (juce::Component& c)
{
    // The strips go with their owner rather than at the next update, which may never come.
    if (&c == owner.get())
    {
        c.removeComponentListener (this);
        owner = nullptr;
        visibilityChangedListener.reset();
        const juce::ScopedValueSetter<bool> guard (reentrant, true);
        shadowWindows.clear();
    }
    else if (&c == lastParentComp.get())
    {
        const juce::ScopedValueSetter<bool> guard (reentrant, true);
        shadowWindows.clear();
    }
}

void KvDropShadower::updateShadows()
{
    // Adding, restacking or deleting a strip changes the parent's children, which calls back into
    // this method. Without the flag it would recurse, or refill the vector while it is being
    // cleared.
    if (reentrant)
        return;
    const juce::ScopedValueSetter<bool> guard (reentrant, true);

    auto* o = owner.get();
    // isShowing is also false when an ancestor is hidden or the owner isn't on screen.
    const bool shown = o != nullptr && o->isShowing() && o->getWidth() > 0 && o->getHeight() > 0;
    if (! shown)
    {
        shadowWindows.clear();
        return;
    }

    while (shadowWindows.size() < 4)
        shadowWindows.push_back (std::make_unique<ShadowWindow> (o, shadow, cornerRadius));

    // An offset of (2, 4) with radius 10 gives an edge of 14. For an owner at (100, 50) sized 200
    // x 80, the left strip is (86, 36, 14, 108) and the top one (100, 36, 200, 14). The side
    // strips take the corners, so no area is shaded twice.
    const int edge = juce::jmax (shadow.offset.x, shadow.offset.y) + shadow.radius;
    const auto b = o->getBounds();
    const juce::Rectangle<int> areas[] = {
        { b.getX() - edge, b.getY() - edge, edge, b.getHeight() + 2 * edge },
        { b.getRight(), b.getY() - edge, edge, b.getHeight() + 2 * edge },
        { b.getX(), b.getY() - edge, b.getWidth(), edge },
        { b.getX(), b.getBottom(), b.getWidth(), edge },
    };

    // Runs backwards because each strip goes behind the one placed before it: bottom behind the
    // owner, then top, right and left.
    for (int i = 3; i >= 0; --i)
    {
        // The calls below can run other listeners that delete the strip, so the pointer is checked
        // again after each one.
        juce::Component::SafePointer<ShadowWindow> strip (shadowWindows[(size_t) i].get());
        if (strip == nullptr)
            continue;
        strip->setAlwaysOnTop (o->isAlwaysOnTop());
        if (strip == nullptr)
            return;
        strip->setBounds (areas[i]);
        if (strip == nullptr)
            return;
        // Stacking works only between siblings, so the strip must share the owner's parent.
        if (strip->getParentComponent() != nullptr && strip->getParentComponent() == o->getParentComponent())
            strip->toBehind (i == 3 ? o : shadowWindows[(size_t) i + 1].get());
    }
}
