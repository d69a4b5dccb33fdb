#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <tuple>
#include <vector>

// A row of owned child components on a rounded background. Each child has a weight (its share of
// the row) and a spacer weight (the share of the gap after it); the row sits inside an inner
// margin. Corner and margin sizes are a percentage of a basis length: 0 the width, 1 the height,
// 2 the smaller side, 3 the larger side; any other basis gives 0.
class KvAggregateComponentBase : public juce::Component
{
public:
    struct Item
    {
        juce::Component* child = nullptr;
        float weight = 1.0f;
        float spacerWeight = 0.0f;
    };

    static float basisLength (int basis, float width, float height)
    {
        switch (basis)
        {
            case 0: return width;
            case 1: return height;
            case 2: return juce::jmin (width, height);
            case 3: return juce::jmax (width, height);
            default: return 0.0f;
        }
    }

    void setBackgroundColour (juce::Colour c)
    {
        backgroundColour = c;
        repaint();
    }

    void setCorner (int basis, float percent)
    {
        cornerBasis = basis;
        cornerPercent = percent;
        repaint();
    }

    void setInnerMargin (int basis, float percent)
    {
        marginBasis = basis;
        marginPercent = percent;
        resized();
    }

    void setWeights (size_t index, float weight, float spacerWeight)
    {
        if (index < items.size())
        {
            items[index].weight = weight;
            items[index].spacerWeight = spacerWeight;
            resized();
        }
    }

    const std::vector<Item>& getItems() const noexcept { return items; }
    juce::Colour getBackgroundColour() const noexcept { return backgroundColour; }

    float cornerSize() const
    {
        return basisLength (cornerBasis, (float) getWidth(), (float) getHeight()) * cornerPercent / 100.0f;
    }

    int innerMargin() const
    {
        return (int) (basisLength (marginBasis, (float) getWidth(), (float) getHeight()) * marginPercent / 100.0f);
    }

    void paint (juce::Graphics& g) override
    {
        g.setColour (backgroundColour);
        g.fillRoundedRectangle (getLocalBounds().toFloat(), cornerSize());
    }

    void resized() override
    {
        const int m = innerMargin();
        juce::FlexBox row;
        row.flexDirection = juce::FlexBox::Direction::row;
        for (auto& item : items)
        {
            row.items.add (juce::FlexItem (*item.child).withFlex (item.weight));
            row.items.add (juce::FlexItem().withFlex (item.spacerWeight));
        }
        row.performLayout (juce::Rectangle<int> (m, m, juce::jmax (0, getWidth() - 2 * m), juce::jmax (0, getHeight() - 2 * m)));
    }

protected:
    void addItem (juce::Component& child)
    {
        items.push_back ({ &child, 1.0f, 0.0f });
        addAndMakeVisible (child);
    }

    std::vector<Item> items;
    juce::Colour backgroundColour { 0x00000000 };
    int cornerBasis = 1;
    float cornerPercent = 0.0f;
    int marginBasis = 1;
    float marginPercent = 0.0f;
};

// Names a number of children of one type: KvAggregateComponent<KvRepeated<T, N>>.
template <typename T, size_t N>
struct KvRepeated
{
};

// One default-constructed child of each listed type, in order.
template <typename... Types>
class KvAggregateComponent : public KvAggregateComponentBase
{
public:
    KvAggregateComponent()
    {
        std::apply ([this] (auto&... c) { (addItem (c), ...); }, children);
    }

    template <size_t I>
    auto& getChild() noexcept
    {
        return std::get<I> (children);
    }

private:
    std::tuple<Types...> children;
};

// N default-constructed children of one type, in order.
template <typename T, size_t N>
class KvAggregateComponent<KvRepeated<T, N>> : public KvAggregateComponentBase
{
public:
    KvAggregateComponent()
    {
        for (auto& c : children)
            addItem (c);
    }

    T& getChild (size_t i) noexcept { return children[i]; }
    static constexpr size_t size() noexcept { return N; }

private:
    std::array<T, N> children;
};
