#include "ui/plugins/KvPluginWindow.h"

#include "ui/common/KvNativeFrame.h"

#include "engine/KvAppFolders.h"
#include "files/KvUntrustedXml.h"
#include "files/KvUserFileReader.h"

namespace
{
// Behind a plug-in's own editor.
const juce::Colour pluginWindowBackground (0xffd3d3d3);
const char* const rootTag = "PluginWindowBounds";
const char* const pluginTag = "Plugin";

// One element per plug-in ever opened, each well under a hundred bytes.
constexpr std::size_t maxBoundsFileBytes = 4 * 1024 * 1024;

juce::Rectangle<int> mainUserArea()
{
    if (auto* d = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return d->userArea;
    return {};
}

juce::BorderSize<int> frameSizeOf (const juce::Component& c)
{
    if (auto* peer = c.getPeer())
        if (auto frame = peer->getFrameSizeIfPresent())
            return *frame;
    return {}; // unknown on some Linux window managers: placed without it
}
} // namespace

std::vector<KvDisplayArea> getDesktopDisplayAreas()
{
    std::vector<KvDisplayArea> result;
    for (const auto& d : juce::Desktop::getInstance().getDisplays().displays)
        result.push_back ({ d.totalArea, d.userArea });

    if (result.empty())
        if (auto* d = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            result.push_back ({ d->totalArea, d->userArea });
    return result;
}

juce::String getPluginWindowId (juce::AudioPluginInstance& plugin)
{
    const auto id = plugin.getPluginDescription().createIdentifierString();
    return id.isNotEmpty() ? id : plugin.getName();
}

juce::File getPluginWindowBoundsFile()
{
    const auto folder = getApplicationFolders().appDataFolder;
    return folder == juce::File() ? juce::File() : folder.getChildFile ("plugin-window-bounds.kvx");
}

std::unique_ptr<juce::XmlElement> loadPluginWindowBounds (const juce::File& file)
{
    // Read whenever a plug-in window opens: whatever is at the path costs a bounded read at most.
    if (const auto contents = readUserFile (file, maxBoundsFileBytes); contents.ok())
        if (auto xml = parseUntrustedXml (contents.data); xml != nullptr && xml->hasTagName (rootTag))
            return xml;
    return std::make_unique<juce::XmlElement> (rootTag);
}

juce::Rectangle<int> findPluginWindowBounds (const juce::String& id, const juce::File& file)
{
    if (id.isEmpty())
        return {};

    const auto root = loadPluginWindowBounds (file);
    for (auto* e : root->getChildWithTagNameIterator (pluginTag))
    {
        if (e->getStringAttribute ("id") != id)
            continue;
        const juce::Rectangle<int> r (e->getIntAttribute ("x"), e->getIntAttribute ("y"), e->getIntAttribute ("w"),
                                      e->getIntAttribute ("h"));
        if (r.getWidth() >= 1 && r.getHeight() > 0)
            return r;
    }
    return {};
}

void savePluginWindowBounds (const juce::String& id, juce::Rectangle<int> r, const juce::File& file)
{
    if (id.isEmpty() || r.getWidth() < 1 || r.getHeight() < 1 || file == juce::File())
        return;

    auto root = loadPluginWindowBounds (file);
    juce::XmlElement* element = nullptr;
    for (auto* e : root->getChildWithTagNameIterator (pluginTag))
        if (e->getStringAttribute ("id") == id)
        {
            element = e;
            break;
        }
    if (element == nullptr)
        element = root->createNewChildElement (pluginTag);

    element->setAttribute ("id", id);
    element->setAttribute ("x", r.getX());
    element->setAttribute ("y", r.getY());
    element->setAttribute ("w", r.getWidth());
    element->setAttribute ("h", r.getHeight());

    // Written through a temporary file that then replaces the old one; a failure is ignored.
    file.getParentDirectory().createDirectory();
    juce::TemporaryFile temp (file);
    if (root->writeTo (temp.getFile()))
        temp.overwriteTargetFileWithTemporary();
}

int findDisplayOverlapping (juce::Rectangle<int> r, const std::vector<KvDisplayArea>& displays)
{
    int best = -1;
    juce::int64 bestArea = -1;
    for (int i = 0; i < (int) displays.size(); ++i)
    {
        const auto overlap = displays[(size_t) i].totalArea.getIntersection (r);
        const auto area = (juce::int64) overlap.getWidth() * overlap.getHeight();
        if (area >= bestArea)
        {
            bestArea = area;
            best = i;
        }
    }
    return best;
}

namespace
{
juce::Rectangle<int> userAreaFor (juce::Rectangle<int> r, const std::vector<KvDisplayArea>& displays)
{
    const auto index = findDisplayOverlapping (r, displays);
    return index >= 0 ? displays[(size_t) index].userArea : mainUserArea();
}

// Keeps one axis of a window inside the work area: the leading edge wins when it does not fit.
int clampAxis (int pos, int size, int areaPos, int areaSize)
{
    if (size > areaSize || pos < areaPos)
        return areaPos;
    return juce::jmin (pos, areaPos + areaSize - size);
}
} // namespace

juce::Rectangle<int> constrainToDisplay (juce::Rectangle<int> r, const std::vector<KvDisplayArea>& displays)
{
    const auto u = userAreaFor (r, displays);
    const int w = juce::jmin (r.getWidth(), u.getWidth());
    const int h = juce::jmin (r.getHeight(), u.getHeight());
    return { clampAxis (r.getX(), w, u.getX(), u.getWidth()), clampAxis (r.getY(), h, u.getY(), u.getHeight()), w, h };
}

juce::Rectangle<int> constrainToDisplay (juce::Rectangle<int> r)
{
    return constrainToDisplay (r, getDesktopDisplayAreas());
}

juce::Rectangle<int> centreOnReference (int w, int h, juce::Rectangle<int> ref, const std::vector<KvDisplayArea>& displays)
{
    const auto u = userAreaFor (ref, displays);
    const int x = ref.getX() + ref.getWidth() / 2 - w / 2;
    const int y = ref.getY() + ref.getHeight() / 2 - h / 2;
    return { clampAxis (x, w, u.getX(), u.getWidth()), clampAxis (y, h, u.getY(), u.getHeight()), w, h };
}

//==================================================================================================
class KvPluginWindow::SpaceBarListener : public juce::KeyListener
{
public:
    explicit SpaceBarListener (KvPluginWindow& w) : window (w) {}

    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        if (key.getKeyCode() != juce::KeyPress::spaceKey || key.getModifiers().isAnyModifierKeyDown())
            return false;
        if (window.spaceBar.handle (true) && window.onSpaceBarPressed)
            juce::MessageManager::callAsync (window.onSpaceBarPressed);
        return true;
    }

    bool keyStateChanged (bool, juce::Component*) override
    {
        if (window.spaceBar.down && ! juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::spaceKey))
            window.spaceBar.handle (false);
        return false;
    }

    KvPluginWindow& window;
};

//==================================================================================================
juce::ComponentBoundsConstrainer* KvPluginWindow::DecoratorConstrainer::getWrappedConstrainer() const
{
    return window.pluginEditor != nullptr ? window.pluginEditor->getConstrainer() : nullptr;
}

juce::BorderSize<int> KvPluginWindow::DecoratorConstrainer::getAdditionalBorder() const
{
    const auto frame = frameSizeOf (window);
    const auto content = window.getContentComponentBorder();
    return { frame.getTop() + content.getTop(), frame.getLeft() + content.getLeft(),
             frame.getBottom() + content.getBottom(), frame.getRight() + content.getRight() };
}

void KvPluginWindow::DecoratorConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                                        const juce::Rectangle<int>& limits, bool stretchingTop,
                                                        bool stretchingLeft, bool stretchingBottom, bool stretchingRight)
{
    auto* wrapped = getWrappedConstrainer();
    if (wrapped == nullptr)
        return;

    const auto border = getAdditionalBorder();
    auto inner = border.subtractedFrom (bounds);
    wrapped->checkBounds (inner, border.subtractedFrom (previous), limits, stretchingTop, stretchingLeft,
                          stretchingBottom, stretchingRight);
    bounds = border.addedTo (inner);
}

//==================================================================================================
KvPluginWindow::KvPluginWindow (juce::AudioProcessorEditor* mainEditorToUse)
    : juce::DocumentWindow ("Plugin", pluginWindowBackground,
                            juce::DocumentWindow::maximiseButton | juce::DocumentWindow::closeButton, false),
      mainEditor (mainEditorToUse)
{
    setUsingNativeTitleBar (true);
    setAlwaysOnTop (true);
    setWantsKeyboardFocus (false);
    setResizable (true, false);
    setConstrainer (&decoratorConstrainer);
    addComponentListener (this);

    spaceBarListener = std::make_unique<SpaceBarListener> (*this);
    addKeyListener (spaceBarListener.get());
}

KvPluginWindow::~KvPluginWindow()
{
    saveBoundsIfShown();
    takeOffDesktop();
    removeComponentListener (this);
    removeKeyListener (spaceBarListener.get());
    clearPlugin();
}

void KvPluginWindow::saveBoundsIfShown()
{
    if (! isPlacing && pluginId.isNotEmpty() && isVisible())
        savePluginWindowBounds (pluginId, getBounds());
}

// The native window lives only while the window shows. The framework maps a native window at
// once whenever it makes one anew for a window on the desktop (a change of resizability or
// constrainer does), before its place is set; a window manager that places such a window by hand
// then holds the whole display until someone clicks. So everything is set up off the desktop, and
// the native window is made, with its place, right before it is shown.
void KvPluginWindow::takeOffDesktop()
{
    placementPending = placementNudging = false;
    stopTimer();
    setVisible (false);
    if (isOnDesktop())
        removeFromDesktop();
}

void KvPluginWindow::showPluginWindow (juce::AudioPluginInstance* plugin)
{
    if (plugin == nullptr)
    {
        saveBoundsIfShown();
        takeOffDesktop();
        clearPlugin();
        restoreLurvexKeyboardFocus();
        return;
    }

    const bool switching = plugin != currentPlugin;
    if (switching)
        saveBoundsIfShown();
    takeOffDesktop();
    if (switching)
        clearPlugin();

    currentPlugin = plugin;
    pluginId = getPluginWindowId (*plugin);

    if (pluginEditor == nullptr)
        pluginEditor = plugin->createEditorIfNeeded();
    if (pluginEditor == nullptr)
        return;

    setName (plugin->getName());
    isPlacing = true;

    setResizable (pluginEditor->isResizable(), false);
    setConstrainer (&decoratorConstrainer);
    setContentNonOwned (pluginEditor, true);

    const int w = juce::jmax (pluginEditor->getWidth(), 1);
    const int h = juce::jmax (pluginEditor->getHeight(), 1);
    const auto border = getContentComponentBorder();
    const int outerW = w + border.getLeftAndRight(), outerH = h + border.getTopAndBottom();
    setSize (outerW, outerH);

    const auto reference = mainEditor != nullptr ? mainEditor->getScreenBounds() : mainUserArea();
    const auto displays = getDesktopDisplayAreas();
    const auto saved = findPluginWindowBounds (pluginId);
    const bool centred = ! (saved.getWidth() >= 1 && saved.getHeight() > 0);

    const auto target = centred ? centreOnReference (outerW, outerH, reference, displays) : constrainToDisplay (saved, displays);
    addToDesktop();
    if (auto* peer = getPeer())
        peer->setConstrainer (&decoratorConstrainer);
    // Set with the native window there (still unmapped): a hosted editor hears of its new size
    // only once it has a window to sit in, and takes its own size again when shown otherwise.
    setBounds (target - frameOffset);
    setVisible (true);

    if (centred)
    {
        // Once the native frame is known the outer rectangle is centred instead; on window managers
        // that never report it the client area stays centred.
        const auto frame = frameSizeOf (*this);
        if (! frame.isEmpty())
        {
            const auto outer = centreOnReference (outerW + frame.getLeftAndRight(), outerH + frame.getTopAndBottom(),
                                                  reference, displays);
            setTopLeftPosition (outer.getX() + frame.getLeft(), outer.getY() + frame.getTop());
        }
    }

    isPlacing = false;
    placementAsked = placementSeen = getPosition();
    placementPending = true;
    placementSettled = placementNudging = false;
    placementStableTicks = 0;
    placementDeadline = juce::Time::getMillisecondCounter() + placementCheckMs;
    startTimer (placementTickMs);
    toFront (false);

    juce::Component::SafePointer<KvPluginWindow> safe (this);
    juce::MessageManager::callAsync ([safe] { if (safe != nullptr) safe->refreshWindowFocus(); });
    juce::Timer::callAfterDelay (75, [safe] { if (safe != nullptr) safe->refreshWindowFocus(); });
}

void KvPluginWindow::clearPlugin()
{
    saveBoundsIfShown();

    if (pluginEditor != nullptr)
    {
        if (getContentComponent() == pluginEditor)
            clearContentComponent();
        if (currentPlugin != nullptr)
            currentPlugin->editorBeingDeleted (pluginEditor);
        delete pluginEditor;
    }

    pluginEditor = nullptr;
    currentPlugin = nullptr;
    pluginId.clear();
    spaceBar.down = false;
    setConstrainer (nullptr);
}

// The place asked for is the client area's. A window manager that does not report its frame (twm)
// puts its frame's corner there, and the client area lands lower by the title bar; while it takes
// on a new window, the framework may ask again with a place only just reported, which moves it
// further still, and what the framework believes can lag behind. So once the window's place has
// settled after showing, it asks once more for the place asked first, with a size change the
// window manager must answer; the places it reports then give the offset of its frame. That
// offset is kept, and every later showing asks for the wanted place less it: the client area
// comes back where it was instead of creeping down by a title bar each time. Where the window
// manager places windows as asked the offset stays nought.
void KvPluginWindow::timerCallback()
{
    if (! isVisible())
    {
        placementPending = placementNudging = false;
        stopTimer();
        return;
    }

    // A window manager's notice of where it put the window can reach the framework before the
    // move it tells of (seen under twm on a loaded machine after a reopening, the window then
    // believing itself a title bar higher than it is): compared with the server while the window
    // shows, and corrected, as the main window does. Not before the placement below has settled:
    // a correction would restart its wait for a still place and so delay its nudge, which sets the
    // size it saw, past a resize made meanwhile.
    if (auto* peer = getPeer(); peer != nullptr && isOnDesktop() && (placementSettled || ! placementPending))
        refreshFrameworkPlacement (*peer);

    const auto now = getPosition();
    if (! placementPending || juce::Time::getMillisecondCounter() > placementDeadline)
    {
        if (placementPending)
        {
            placementPending = placementNudging = false;
            startTimer (placementCheckAfterMs);
        }
        return;
    }
    if (placementSettled)
        return;
    if (now != placementSeen)
    {
        placementSeen = now;
        placementStableTicks = 0;
        return;
    }
    if (++placementStableTicks < placementStableNeeded)
        return;

    placementSettled = placementNudging = true;
    const auto wanted = getBounds().withPosition (placementAsked);
    placementSize = { wanted.getWidth(), wanted.getHeight() };
    isPlacing = true;
    setBounds (wanted.withHeight (wanted.getHeight() + 1));
    setBounds (wanted);
    isPlacing = false;
}

void KvPluginWindow::closeButtonPressed()
{
    saveBoundsIfShown();
    takeOffDesktop();
    clearPlugin();
    restoreLurvexKeyboardFocus();
}

void KvPluginWindow::componentMovedOrResized (juce::Component& c, bool wasMoved, bool wasResized)
{
    if (&c != this)
        return;

    if (isPlacing || ! (wasMoved || wasResized))
        return;

    // While the window manager settles a new window its reports are counted; once the settled
    // request has gone out (see timerCallback), each report until the check ends gives the offset
    // of its frame, the latest counting, and one farther than any frame is a move of the user's.
    // The request's own size change is no resize of the user's, and saves nothing.
    if (placementPending)
    {
        const auto offset = getPosition() - placementAsked;
        if (placementSettled && std::abs (offset.x) <= maxFrameOffset && std::abs (offset.y) <= maxFrameOffset)
            frameOffset = offset;
    }
    if (placementNudging)
    {
        const juce::Point<int> size (getWidth(), getHeight());
        if (size == placementSize || size == placementSize + juce::Point<int> (0, 1))
            return;
        placementNudging = false;
    }

    if (wasResized)
        saveBoundsIfShown();
}

int KvPluginWindow::getDesktopWindowStyleFlags() const
{
    int flags = juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowIgnoresKeyPresses;
    if (isDropShadowEnabled())
        flags |= juce::ComponentPeer::windowHasDropShadow;
    if (isUsingNativeTitleBar())
        flags |= juce::ComponentPeer::windowHasTitleBar;
    if (isResizable())
        flags |= juce::ComponentPeer::windowIsResizable;
    if (getMaximiseButton() != nullptr || isUsingNativeTitleBar())
        flags |= juce::ComponentPeer::windowHasMaximiseButton;
    flags |= juce::ComponentPeer::windowHasCloseButton;
#if ! JUCE_LINUX
    // A temporary window on Linux loses its title bar and cannot be moved.
    flags |= juce::ComponentPeer::windowIsTemporary;
#endif
    return flags;
}

void KvPluginWindow::refreshWindowFocus()
{
    if (! isVisible() || ! isShowing())
        return;
    toFront (false);
    if (mainEditor != nullptr && mainEditor->isShowing())
        mainEditor->grabKeyboardFocus();
}

void KvPluginWindow::restoreLurvexKeyboardFocus()
{
    if (mainEditor == nullptr)
        return;

    if (mainEditor->isShowing())
        mainEditor->grabKeyboardFocus();

    juce::Component::SafePointer<juce::Component> safe (mainEditor);
    juce::MessageManager::callAsync ([safe] {
        if (safe != nullptr && safe->isVisible() && safe->isShowing())
            safe->grabKeyboardFocus();
    });
}
