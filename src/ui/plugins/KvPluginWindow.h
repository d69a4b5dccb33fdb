#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

// One display as placement sees it: its whole area and its work area (without task bars).
struct KvDisplayArea
{
    juce::Rectangle<int> totalArea, userArea;
};

// The desktop's displays in the framework's order; the main display alone when it reports none.
std::vector<KvDisplayArea> getDesktopDisplayAreas();

// The key of a plug-in in the bounds file: the description's identifier string, else its name.
juce::String getPluginWindowId (juce::AudioPluginInstance& plugin);

// "plugin-window-bounds.kvx" in the application data folder. The file is read anew for every lookup
// and every save; a damaged or foreign file counts as empty and is replaced by the next save.
juce::File getPluginWindowBoundsFile();
std::unique_ptr<juce::XmlElement> loadPluginWindowBounds (const juce::File& file = getPluginWindowBoundsFile());
juce::Rectangle<int> findPluginWindowBounds (const juce::String& id, const juce::File& file = getPluginWindowBoundsFile());
void savePluginWindowBounds (const juce::String& id, juce::Rectangle<int> bounds,
                             const juce::File& file = getPluginWindowBoundsFile());

// The display whose whole area overlaps r most (the later one on a tie); -1 without displays.
int findDisplayOverlapping (juce::Rectangle<int> r, const std::vector<KvDisplayArea>& displays);
// r shrunk to fit the work area of the display it overlaps most and moved inside it.
juce::Rectangle<int> constrainToDisplay (juce::Rectangle<int> r, const std::vector<KvDisplayArea>& displays);
juce::Rectangle<int> constrainToDisplay (juce::Rectangle<int> r);
// A window of the given size centred on the reference rectangle, kept inside the work area of the
// display under the reference.
juce::Rectangle<int> centreOnReference (int width, int height, juce::Rectangle<int> reference,
                                        const std::vector<KvDisplayArea>& displays);

// The space bar while the plug-in window is in front: one press gives one action, key repeat none,
// and a release ends the held state.
struct KvSpaceBarState
{
    // True when this event should start the action.
    bool handle (bool isDown)
    {
        if (! isDown)
        {
            down = false;
            return false;
        }
        if (down)
            return false;
        down = true;
        return true;
    }

    bool down = false;
};

// The separate window that shows the hosted plug-in's own editor. Its place and size are remembered
// per plug-in; a plug-in seen for the first time opens centred on the program's editor. It floats
// above the program without taking the keyboard focus, and gives the focus back to the editor.
class KvPluginWindow : public juce::DocumentWindow,
                       public juce::ComponentListener,
                       private juce::Timer
{
public:
    explicit KvPluginWindow (juce::AudioProcessorEditor* mainEditorToUse);
    ~KvPluginWindow() override;

    // Shows the plug-in's editor; null empties and hides the window.
    void showPluginWindow (juce::AudioPluginInstance* plugin);

    int getDesktopWindowStyleFlags() const override;
    void closeButtonPressed() override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    // Posted when the space bar is pressed while this window is in front.
    std::function<void()> onSpaceBarPressed;

    // Applies the plug-in editor's own limits to the window's bounds less its frame and border.
    class DecoratorConstrainer : public juce::ComponentBoundsConstrainer
    {
    public:
        explicit DecoratorConstrainer (KvPluginWindow& w) : window (w) {}

        juce::ComponentBoundsConstrainer* getWrappedConstrainer() const;
        juce::BorderSize<int> getAdditionalBorder() const;

        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                          const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                          bool isStretchingBottom, bool isStretchingRight) override;

        KvPluginWindow& window;
    };

    juce::AudioProcessorEditor* mainEditor = nullptr;
    juce::AudioPluginInstance* currentPlugin = nullptr;
    juce::AudioProcessorEditor* pluginEditor = nullptr;
    juce::String pluginId;
    bool isPlacing = false;
    // What the window manager adds to the place asked for (its frame, when it does not report
    // it), learnt once its reports after a showing have settled (see timerCallback).
    juce::Point<int> frameOffset, placementAsked, placementSeen, placementSize;
    bool placementPending = false, placementSettled = false, placementNudging = false;
    int placementStableTicks = 0;
    juce::uint32 placementDeadline = 0;
    static constexpr int placementTickMs = 30, placementStableNeeded = 5;
    static constexpr juce::uint32 placementCheckMs = 3000;
    // Once placed, how often the window compares its place with the display server's.
    static constexpr int placementCheckAfterMs = 1000;
    static constexpr int maxFrameOffset = 64;
    KvSpaceBarState spaceBar;
    DecoratorConstrainer decoratorConstrainer { *this };

private:
    // Listens to key events in this window only (never the whole desktop): the space bar that
    // reaches a framework component here becomes onSpaceBarPressed.
    class SpaceBarListener;
    std::unique_ptr<SpaceBarListener> spaceBarListener;

    void clearPlugin();
    void takeOffDesktop();
    void timerCallback() override;
    void saveBoundsIfShown();
    void restoreLurvexKeyboardFocus();
    void refreshWindowFocus();

    JUCE_DECLARE_NON_COPYABLE (KvPluginWindow)
};
