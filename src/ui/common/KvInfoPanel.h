#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

// The info view: the program's name and version, an invitation to learn more, a row of six link
// buttons, the developers and a logo. The panel is itself a button, so that a click outside the
// links reaches the editor, which leaves the view open. It paints its whole area.
class KvInfoPanel : public juce::Button
{
public:
    // An icon with its caption below that opens a web address in the default browser. Both turn
    // blue while the pointer is over the button.
    class KvHyperlinkButton : public juce::Button
    {
    public:
        using UrlOpener = std::function<void (const juce::URL&)>;

        KvHyperlinkButton (const juce::String& text, const juce::URL& url, juce::Drawable* normalImage, juce::Drawable* hoverImage);
        ~KvHyperlinkButton() override;

        void clicked() override;
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        // Where every link opens its address: the default browser, unless replaced (the tests
        // replace it so that no browser starts).
        static UrlOpener& urlOpener();

        juce::String text;
        juce::URL url;
        juce::Drawable* normalImage = nullptr;
        juce::Drawable* hoverImage = nullptr;
    };

    static const juce::String helpCentreAddress, videoChannelAddress, websiteAddress, forumAddress, newsletterAddress;
    static const juce::String paragraphText;
    static const juce::String developersText;

    KvInfoPanel();
    ~KvInfoPanel() override;

    void resized() override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // The link row, in panel coordinates.
    juce::Rectangle<float> getLinkRowBounds() const;

    // A text as drawn with the embedded faces, which have no tab glyph: each tab becomes a space.
    static juce::String withTabsAsSpaces (const juce::String& text);

    std::array<std::unique_ptr<KvHyperlinkButton>, 6> links;
};
