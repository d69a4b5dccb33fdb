#pragma once

// What a component really draws as text, read off the graphics calls its painting makes.
//
// TextRecorder is a graphics context that draws nothing: it follows origins, transforms and clips
// and keeps every glyph drawn through it with its font and the box its ink covers (from the
// glyph's outline, so a squeezed or smaller font shows as such). Glyphs are grouped into texts:
// the framework's text calls (drawText, drawFittedText, drawSingleLineText) ask the context
// whether their area meets the clip before they lay out glyphs, so each such call starts a new
// text and that area is the one the text was meant to fit; any other drawing ends a text.
//
// recordTexts paints each showing component of a window on its own (its paint and
// paintOverChildren, not its children), so every text is known with the component that drew it.
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>
#include <map>
#include <typeinfo>
#include <vector>

namespace lurvex::test
{
struct DrawnText
{
    juce::Component* component = nullptr;
    int paintOrder = 0; // position of the component in painting order
    juce::String text;  // read back from the glyphs ("..." where an ellipsis was put)
    juce::Font font;
    juce::Rectangle<float> ink;    // in the window's coordinates
    juce::Rectangle<float> area;   // the area the text was drawn into (the clip when none was given)
    juce::Rectangle<float> clip;   // what of the window the component could paint
    juce::Rectangle<float> bounds; // the component's own bounds in the window, seen or not
};

class TextRecorder : public juce::LowLevelGraphicsContext
{
public:
    TextRecorder (juce::Rectangle<float> clipArea, juce::Point<int> origin)
    {
        state.clip = clipArea;
        state.transform = juce::AffineTransform::translation (origin.toFloat());
    }

    std::vector<DrawnText> texts;

    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int> o) override { addTransform (juce::AffineTransform::translation (o.toFloat())); }
    void addTransform (const juce::AffineTransform& t) override
    {
        endText();
        state.transform = t.followedBy (state.transform);
    }
    float getPhysicalPixelScaleFactor() override { return std::sqrt (std::abs (state.transform.getDeterminant())); }

    bool clipToRectangle (const juce::Rectangle<int>& r) override { return clipTo (r.toFloat().transformedBy (state.transform)); }
    bool clipToRectangleList (const juce::RectangleList<int>& r) override { return clipTo (r.getBounds().toFloat().transformedBy (state.transform)); }
    void excludeClipRectangle (const juce::Rectangle<int>&) override { endText(); }
    void clipToPath (const juce::Path& p, const juce::AffineTransform& t) override { clipTo (p.getBoundsTransformed (t.followedBy (state.transform))); }
    void clipToImageAlpha (const juce::Image& i, const juce::AffineTransform& t) override { clipTo (i.getBounds().toFloat().transformedBy (t.followedBy (state.transform))); }

    bool clipRegionIntersects (const juce::Rectangle<int>& r) override
    {
        endText();
        pendingArea = r.toFloat().transformedBy (state.transform);
        return pendingArea.intersects (state.clip);
    }

    juce::Rectangle<int> getClipBounds() const override
    {
        return state.clip.transformedBy (state.transform.inverted()).getSmallestIntegerContainer();
    }

    bool isClipEmpty() const override { return state.clip.isEmpty(); }

    void saveState() override { stack.push_back (state); }
    void restoreState() override
    {
        if (! stack.empty())
        {
            state = stack.back();
            stack.pop_back();
        }
    }
    void beginTransparencyLayer (float) override
    {
        endText();
        saveState();
    }
    void endTransparencyLayer() override
    {
        endText();
        restoreState();
    }

    void setFill (const juce::FillType&) override { endText(); }
    void setOpacity (float) override { endText(); }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}

    void fillRect (const juce::Rectangle<int>&, bool) override { endText(); }
    void fillRect (const juce::Rectangle<float>&) override { endText(); }
    void fillRectList (const juce::RectangleList<float>&) override { endText(); }
    void fillPath (const juce::Path&, const juce::AffineTransform&) override { endText(); }
    void drawImage (const juce::Image&, const juce::AffineTransform&) override { endText(); }
    void drawLine (const juce::Line<float>&) override { endText(); }

    void setFont (const juce::Font& f) override { state.font = f; }
    const juce::Font& getFont() override { return state.font; }

    void drawGlyph (int glyph, const juce::AffineTransform& t) override
    {
        if (state.clip.isEmpty())
            return;
        auto typeface = state.font.getTypefacePtr();
        if (typeface == nullptr)
            return;

        juce::Path outline;
        typeface->getOutlineForGlyph (glyph, outline);
        const float h = state.font.getHeight();
        const auto toWindow = juce::AffineTransform::scale (h * state.font.getHorizontalScale(), h).followedBy (t).followedBy (state.transform);
        const auto ink = outline.isEmpty() ? juce::Rectangle<float>() : outline.getBoundsTransformed (toWindow);
        const auto character = characterOf (*typeface, glyph);

        if (! inText)
        {
            DrawnText d;
            d.component = component;
            d.paintOrder = paintOrder;
            d.font = state.font;
            d.area = pendingArea.isEmpty() ? state.clip : pendingArea;
            d.clip = state.clip;
            d.bounds = bounds;
            d.ink = ink;
            texts.push_back (d);
            inText = true;
        }
        auto& d = texts.back();
        d.text << juce::String::charToString (character);
        if (! ink.isEmpty())
            d.ink = d.ink.isEmpty() ? ink : d.ink.getUnion (ink);
    }

    juce::Component* component = nullptr;
    juce::Rectangle<float> bounds;
    int paintOrder = 0;

private:
    struct State
    {
        juce::AffineTransform transform;
        juce::Rectangle<float> clip;
        juce::Font font;
    };

    bool clipTo (juce::Rectangle<float> r)
    {
        endText();
        state.clip = state.clip.getIntersection (r);
        return ! state.clip.isEmpty();
    }

    void endText()
    {
        inText = false;
        pendingArea = {};
    }

    // The character a glyph stands for, from the printable ASCII set and a few marks; '?' for others.
    static juce::juce_wchar characterOf (juce::Typeface& typeface, int glyph)
    {
        static std::map<juce::Typeface*, std::map<int, juce::juce_wchar>> maps;
        auto& m = maps[&typeface];
        if (m.empty())
        {
            juce::String all;
            for (juce::juce_wchar c = 33; c < 127; ++c)
                all << juce::String::charToString (c);
            all << juce::String::charToString ((juce::juce_wchar) 0x2026) << juce::String::charToString ((juce::juce_wchar) 0x00b0);
            juce::Array<int> glyphs;
            juce::Array<float> xs;
            typeface.getGlyphPositions (all, glyphs, xs);
            for (int i = 0; i < glyphs.size() && i < all.length(); ++i)
                m.emplace (glyphs[i], all[i]);
        }
        const auto found = m.find (glyph);
        return found != m.end() ? found->second : (juce::juce_wchar) '?';
    }

    State state;
    std::vector<State> stack;
    bool inText = false;
    juce::Rectangle<float> pendingArea;
};

// Every showing component under (and including) top, in painting order (parents before their
// children, children in z-order).
inline std::vector<juce::Component*> showingComponentsInPaintOrder (juce::Component& top)
{
    std::vector<juce::Component*> out;
    const std::function<void (juce::Component&)> visit = [&] (juce::Component& c) {
        if (! c.isVisible() || c.getWidth() <= 0 || c.getHeight() <= 0)
            return;
        out.push_back (&c);
        for (int i = 0; i < c.getNumChildComponents(); ++i)
            visit (*c.getChildComponent (i));
    };
    visit (top);
    return out;
}

// The part of the window in which c can paint: its bounds cut by every parent's.
inline juce::Rectangle<float> visibleAreaOf (juce::Component& top, juce::Component& c)
{
    auto area = top.getLocalArea (&c, c.getLocalBounds()).toFloat();
    for (auto* p = c.getParentComponent(); p != nullptr && p != top.getParentComponent(); p = p->getParentComponent())
        area = area.getIntersection (top.getLocalArea (p, p->getLocalBounds()).toFloat());
    return area;
}

// The texts of every showing component of top, in painting order. A text that a later painted,
// opaque component covers whole is left out (it cannot be seen); `covers` names components that
// hide what lies under them without being marked opaque.
inline std::vector<DrawnText> recordTexts (juce::Component& top, const std::function<bool (juce::Component&)>& covers = {})
{
    const auto components = showingComponentsInPaintOrder (top);
    std::vector<DrawnText> all;
    for (size_t i = 0; i < components.size(); ++i)
    {
        auto& c = *components[i];
        const auto clip = visibleAreaOf (top, c);
        if (clip.isEmpty())
            continue;
        TextRecorder recorder (clip, top.getLocalPoint (&c, juce::Point<int>()));
        recorder.component = &c;
        recorder.bounds = top.getLocalArea (&c, c.getLocalBounds()).toFloat();
        recorder.paintOrder = (int) i;
        {
            juce::Graphics g (recorder);
            c.paint (g);
        }
        {
            // Painted over the children: after the last of them in painting order.
            size_t last = i;
            while (last + 1 < components.size() && c.isParentOf (components[last + 1]))
                ++last;
            recorder.paintOrder = (int) last;
            juce::Graphics g (recorder);
            c.paintOverChildren (g);
        }
        for (auto& t : recorder.texts)
            if (! t.ink.isEmpty())
                all.push_back (t);
    }

    const auto isAncestorOf = [] (juce::Component* a, juce::Component* b) { return a == b || a->isParentOf (b); };
    std::vector<DrawnText> seen;
    for (auto& t : all)
    {
        bool hidden = false;
        for (size_t j = (size_t) t.paintOrder + 1; j < components.size() && ! hidden; ++j)
        {
            auto* later = components[j];
            if (isAncestorOf (later, t.component) || ! (later->isOpaque() || (covers && covers (*later))))
                continue;
            hidden = visibleAreaOf (top, *later).contains (t.ink.getIntersection (t.clip));
        }
        if (! hidden)
            seen.push_back (t);
    }
    return seen;
}

// A readable name of a component for messages: its class, and its name, ID or text when it has one.
inline juce::String describeComponent (juce::Component& c)
{
    juce::String s (typeid (c).name());
    if (auto* b = dynamic_cast<juce::Button*> (&c))
        s << " \"" << b->getButtonText() << "\"";
    if (auto* l = dynamic_cast<juce::Label*> (&c))
        s << " \"" << l->getText() << "\"";
    if (c.getComponentID().isNotEmpty())
        s << " #" << c.getComponentID();
    else if (c.getName().isNotEmpty())
        s << " '" << c.getName() << "'";
    if (auto* p = c.getParentComponent())
        s << " in " << typeid (*p).name();
    return s;
}

// What is wrong with the texts seen: an ellipsis put in place of letters, ink outside the area the
// text was drawn into or outside the component, ink in the area another component drew its text
// into, and two texts whose ink overlaps. One line each.
inline juce::StringArray findTextFaults (const std::vector<DrawnText>& texts, float tolerance = 1.0f)
{
    juce::StringArray faults;
    const auto where = [] (const DrawnText& t) {
        return "\"" + t.text + "\" (" + describeComponent (*t.component) + ", font " + juce::String (t.font.getHeight(), 1)
            + ", ink " + t.ink.toString() + ")";
    };
    for (const auto& t : texts)
    {
        const bool ownEllipsis = [&] {
            if (auto* b = dynamic_cast<juce::Button*> (t.component))
                return b->getButtonText().endsWith ("...") || b->getButtonText().endsWithChar ((juce::juce_wchar) 0x2026);
            if (auto* l = dynamic_cast<juce::Label*> (t.component))
                return l->getText().endsWith ("...") || l->getText().endsWithChar ((juce::juce_wchar) 0x2026);
            return false;
        }();
        if (! ownEllipsis && t.text.length() > 3 && t.text.endsWith ("..."))
            faults.add ("cut short with an ellipsis: " + where (t));
        if (t.ink.getX() < t.area.getX() - tolerance || t.ink.getRight() > t.area.getRight() + tolerance)
            faults.add ("wider than its area " + t.area.toString() + ": " + where (t));
        // Against the component's own bounds: a row scrolled half out of its list is not a fault.
        if (! t.bounds.expanded (tolerance).contains (t.ink))
            faults.add ("cut off by its component's bounds " + t.bounds.toString() + ": " + where (t));
    }
    // A text whose ink runs into the area another component fitted its own text into.
    const auto related = [] (juce::Component* a, juce::Component* b) { return a == b || a->isParentOf (b) || b->isParentOf (a); };
    for (const auto& t : texts)
        for (const auto& other : texts)
            if (! related (t.component, other.component))
            {
                const auto into = t.ink.getIntersection (t.clip).getIntersection (other.area.getIntersection (other.clip));
                if (into.getWidth() > tolerance && into.getHeight() > tolerance)
                    faults.addIfNotAlreadyThere ("runs into the text area " + other.area.toString() + " of \"" + other.text + "\" ("
                                                 + describeComponent (*other.component) + "): " + where (t));
            }
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = i + 1; j < texts.size(); ++j)
        {
            const auto a = texts[i].ink.getIntersection (texts[i].clip), b = texts[j].ink.getIntersection (texts[j].clip);
            const auto both = a.getIntersection (b);
            if (both.getWidth() > tolerance && both.getHeight() > tolerance)
                faults.add ("overlapping texts: " + where (texts[i]) + " and " + where (texts[j]));
        }
    return faults;
}
} // namespace lurvex::test
