#include "ui/pianoroll/KvUnitLane.h"

#include <algorithm>

namespace
{
constexpr double controllerColumnPercent = 8.011;
}

juce::String KvUnitLane::titleFor (KvMode mode)
{
    return mode == KvMode::Volume ? "VOLUME" : mode == KvMode::Bend ? "BEND" : "STUTTER";
}

juce::Colour KvUnitLane::stripColourFor (KvMode mode)
{
    return juce::Colour (mode == KvMode::Volume ? 0xff59edfd : mode == KvMode::Bend ? 0xff3b5b56 : 0xffdecbff);
}

KvUnitLane::KvUnitLane (KvManager& m, std::uint8_t r, KvMode md, KvRiffView* riffView) : manager (m), riff (r), mode (md)
{
    createControllers();

    strip = std::make_unique<KvUnitStrip> (manager, riff, mode, stripColourFor (mode));
    if (mode != KvMode::Bend)
        addAndMakeVisible (*strip);
    else
        addChildComponent (*strip);

    if (mode == KvMode::Bend && riffView != nullptr)
    {
        bendOverlay = std::make_unique<KvSequencerPitchBendOverlay> (riffView, manager, riff);
        bendOverlay->setInterceptsMouseClicks (true, true);
        addAndMakeVisible (*bendOverlay);
    }

    manager.listeners.add (this);
}

KvUnitLane::~KvUnitLane()
{
    manager.listeners.remove (this);
    bendOverlay.reset();
    strip.reset();
    controller.reset();
}

void KvUnitLane::createControllers()
{
    controller = std::make_unique<KvUnitController> (riff, manager, mode, titleFor (mode));
    addAndMakeVisible (*controller);
    controller->onHeaderClicked = [this] { toggleCollapsed(); };
}

void KvUnitLane::toggleCollapsed()
{
    collapsed = ! collapsed;
    if (controller != nullptr)
        controller->setCollapsed (collapsed);
    if (strip != nullptr)
    {
        strip->setCollapsed (collapsed);
        strip->setVisible (collapsed || mode != KvMode::Bend);
    }
    if (bendOverlay != nullptr)
        bendOverlay->setVisible (! collapsed);
    // The overlay's bounds are set while expanded only.
    if (! collapsed)
        resized();
    if (onCollapsedChanged)
        onCollapsedChanged();
    repaint();
}

void KvUnitLane::refresh (KvSequencer* sequencer)
{
    if (sequencer == nullptr)
        return;
    if (controller != nullptr)
        controller->refreshFromSequencer (*sequencer);
    if (strip != nullptr)
        strip->refreshFromSequencer (sequencer);
}

void KvUnitLane::setExpandedHeight (int height)
{
    if (height == expandedHeight)
        return;
    expandedHeight = height;
    if (collapsed)
        resized();
}

void KvUnitLane::resized()
{
    const int w = getWidth(), h = getHeight();
    const int cw = std::min (w, (int) (w * controllerColumnPercent / 100));
    const int sw = w - cw;

    if (controller != nullptr)
    {
        const int e = std::max (0, expandedHeight);
        controller->setExpandedHeight (std::max (0, e - 2 * (int) (e * 1.46 / 100)));
        const int mx = (int) (w * 0.0625 / 100), my = (int) (h * 1.46 / 100);
        controller->setBounds (mx, my, std::max (0, cw - 2 * mx), std::max (0, h - 2 * my));
    }
    if (strip != nullptr)
        strip->setBounds (cw, 0, sw, h);
    if (bendOverlay != nullptr && ! collapsed)
    {
        bendOverlay->setBounds (cw, 0, sw, h);
        bendOverlay->toFront (false);
    }
    if (strip != nullptr)
        if (auto* seq = riff < KvManager::numRiffs ? manager.sequencers[riff].get() : nullptr)
            strip->refreshFromSequencer (seq);
}

void KvUnitLane::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float cw = std::min (w, (float) (w * controllerColumnPercent / 100));

    g.setColour (juce::Colour (0xff383b4f));
    if (curvedBottomCorner)
    {
        const float rx = std::min (cw / 2, 9.0f), ry = std::min (h / 2, 9.0f);
        juce::Path p;
        p.startNewSubPath (0.0f, 0.0f);
        p.lineTo (cw, 0.0f);
        p.lineTo (cw, h);
        p.lineTo (rx, h);
        p.cubicTo (0.45f * rx, h, 0.0f, h - 0.45f * ry, 0.0f, h - ry);
        p.closeSubPath();
        g.fillPath (p);
    }
    else
    {
        g.fillRect (0.0f, 0.0f, cw, h);
    }

    auto* seq = riff < KvManager::numRiffs ? manager.sequencers[riff].get() : nullptr;
    if (mode != KvMode::Bend || collapsed || seq == nullptr)
        return;

    const int n = std::max (1, (int) seq->stepCount);
    const int q = (int) seq->quantization;
    const int group = q > 2 && q % 2 == 0 ? 3 : 4;
    const float sw = w - cw, stepWidth = sw / (float) n;
    for (int i = 0; i < n; ++i)
    {
        g.setColour (juce::Colour ((i / group) % 2 == 1 ? 0xff343648 : 0xff2e3142));
        g.fillRect (cw + (float) i * stepWidth, 0.0f, stepWidth, h);
    }
    g.setColour (juce::Colour (0xff242734));
    for (int i = 1; i < n; ++i)
    {
        const float x = cw + (float) i * stepWidth;
        g.fillRect (x - 0.5f, 0.0f, 1.0f, h);
        g.fillRect (x, 0.0f, 1.0f, h);
    }
}

void KvUnitLane::paintOverChildren (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float t = std::max (1.0f, h * 0.005f);
    g.setColour (juce::Colour (0xff242734));
    g.fillRect (0.0f, 0.0f, w, t);
    g.fillRect ((float) (w * controllerColumnPercent / 100), 0.0f, t, h);
}

void KvUnitLane::globalVolumesChanged()
{
    if (mode == KvMode::Volume && strip != nullptr)
        strip->repaint();
}

void KvUnitLane::riffContentChanged() { globalVolumesChanged(); }

void KvUnitLane::globalDensitiesChanged()
{
    if (mode == KvMode::Density && strip != nullptr)
        strip->repaint();
}

void KvUnitLane::globalBendsChanged()
{
    if (mode != KvMode::Bend)
        return;
    if (collapsed && strip != nullptr)
        strip->repaint();
    repaint();
}
