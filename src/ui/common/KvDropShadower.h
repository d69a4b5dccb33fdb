#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

// A soft drop shadow for a component floating over the editor (a popup menu shown inside it):
// four click-through strips, siblings of the owner directly behind it, paint the shadow of the
// owner's outline, rectangular or with the corner radius a callback supplies at every paint.
// The strips follow the owner as it moves, resizes, hides (itself or any ancestor), changes
// parent or goes: they never outlive it.
class KvDropShadower : private juce::ComponentListener
{
public:
    explicit KvDropShadower (const juce::DropShadow& shadow);
    ~KvDropShadower() override;

    // Follows the owner; the same owner again keeps its first corner callback.
    void setOwner (juce::Component* owner, std::function<float()> cornerRadius);

    class ShadowWindow : public juce::Component
    {
    public:
        ShadowWindow (juce::Component* owner, const juce::DropShadow& shadow, std::function<float()> cornerRadius);
        ~ShadowWindow() override;

        float getDesktopScaleFactor() const override;
        void paint (juce::Graphics&) override;
        void resized() override;

        juce::WeakReference<juce::Component> target;
        juce::DropShadow shadow;
        std::function<float()> cornerRadius;
    };

    // The strips: none, or left, right, top and bottom.
    const std::vector<std::unique_ptr<ShadowWindow>>& getShadowWindows() const noexcept { return shadowWindows; }

private:
    class ParentVisibilityChangedListener;

    void componentMovedOrResized (juce::Component&, bool, bool) override;
    void componentBroughtToFront (juce::Component&) override;
    void componentChildrenChanged (juce::Component&) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;

    void updateParent();
    void updateShadows();

    juce::DropShadow shadow;
    juce::WeakReference<juce::Component> owner;
    std::function<float()> cornerRadius;
    std::vector<std::unique_ptr<ShadowWindow>> shadowWindows;
    bool reentrant = false;
    juce::WeakReference<juce::Component> lastParentComp;
    std::unique_ptr<ParentVisibilityChangedListener> visibilityChangedListener;

    JUCE_DECLARE_NON_COPYABLE (KvDropShadower)
};
