/*
 * Shows the scales as radio buttons and reports the user's choice to the owner through two
 * callbacks. The constructor makes the built-in buttons once, while refresh matches the user
 * buttons to the current list, sets the toggles from the selected riff and lays everything out.
 * User button k stands for list entry k, so refresh must run after the list changes. The grid is
 * also the look that its child buttons draw with, which is why the destructor detaches it and
 * deletes the buttons first.
 */
#include "ui/sequencer/KvScaleGrid.h"

#include "resources/KvFonts.h"
#include "model/manager/KvManager.h"
#include "model/core/KvScale.h"
#include "ui/common/KvPalette.h"
#include "ui/common/KvUiHelpers.h"

//==================================================================================================
void ScaleButton::mouseUp (const juce::MouseEvent& e)
{
    // A press that travelled was a drag of the list, not a choice.
    const int limit = getHeight() * 10 / 100;
    // The limit is a tenth of the button's height in whole pixels: a button 45 px high allows 4 px
    // of travel.
    if (e.getDistanceFromDragStart() > limit)
    {
        // The base class's mouseUp is skipped here, so the pressed state has to be cleared by
        // hand.
        setState (isMouseOver() ? buttonOver : buttonNormal);
        return;
    }

    juce::TextButton::mouseUp (e);
}

void ScaleButton::mouseDoubleClick (const juce::MouseEvent&)
{
    if (onDoubleClick)
        onDoubleClick();
}

//==================================================================================================
ScaleGrid::ScaleGrid (KvManager& m, ClickCallback clicked, DoubleClickCallback doubleClicked)
    : ScaleGrid (m, std::move (clicked), std::move (doubleClicked), 2, [] { return std::make_unique<ScaleButton>(); })
{
}

// The buttons are made inside this constructor, where a virtual call would not yet reach a derived
// class. The factory is passed in so that a derived grid can still choose its button type.
ScaleGrid::ScaleGrid (KvManager& m, ClickCallback clicked, DoubleClickCallback doubleClicked, int lines,
                      std::function<std::unique_ptr<ScaleButton>()> factory)
    : manager (m),
      onScaleClicked (std::move (clicked)),
      onScaleDoubleClicked (std::move (doubleClicked)),
      maxTextLines (lines),
      createButton (std::move (factory))
{
    setLookAndFeel (this);

    for (std::size_t i = 0; i < builtInButtons.size(); ++i)
    {
        builtInButtons[i] = createButton();
        builtInButtons[i]->setButtonText (builtInScaleTable[i].name);
        setUpButton (*builtInButtons[i], true, builtInScaleTable[i].id);
    }

    refresh();
}

ScaleGrid::~ScaleGrid()
{
    // The buttons must not outlive the look they point at.
    setLookAndFeel (nullptr);
    userButtons.clear();
    for (auto& b : builtInButtons)
        b.reset();
}

void ScaleGrid::setUpButton (ScaleButton& button, bool isBuiltIn, std::uint16_t scaleId)
{
    // The captured reference stays valid when the vector of user buttons grows, because each
    // button lives on the heap and only its pointer moves.
    button.onClick = [this, &button, isBuiltIn, scaleId] {
        // Switching a radio button off reports a click too: only the button that is on counts.
        if (button.getToggleState() && onScaleClicked)
            onScaleClicked (isBuiltIn, scaleId);
    };
    button.onDoubleClick = [this, scaleId] {
        if (onScaleDoubleClicked)
            onScaleDoubleClicked (scaleId);
    };
    button.setClickingTogglesState (true);
    button.setRadioGroupId (radioGroup);
    addAndMakeVisible (button);
}

void ScaleGrid::refresh()
{
    const auto& list = userScales();

    // Buttons go from the end whichever scale was removed. With A, B and C, removing B deletes the
    // third button and the second one becomes C.
    while (userButtons.size() > list.size())
        userButtons.pop_back();

    while (userButtons.size() < list.size())
        userButtons.push_back (createButton());

    for (std::size_t k = 0; k < list.size(); ++k)
    {
        auto& button = *userButtons[k];
        if (button.getButtonText() != list[k].name)
            button.setButtonText (list[k].name);
        // Setting up a reused button again is needed even if its label is unchanged, since its
        // callbacks hold the scale id they were given. Adding a button that is already a child
        // changes nothing.
        setUpButton (button, false, list[k].id);
    }

    const auto selected = manager.sequencers[manager.selectedRiff.load()] != nullptr
        ? manager.sequencers[manager.selectedRiff.load()]->scale.getScaleType()
        : (std::uint16_t) 0;

    // No notification is sent, so that showing the riff's scale is not reported as a click by the
    // user.
    for (std::size_t i = 0; i < builtInButtons.size(); ++i)
        builtInButtons[i]->setToggleState (builtInScaleTable[i].id == selected, juce::dontSendNotification);

    for (std::size_t k = 0; k < list.size(); ++k)
        userButtons[k]->setToggleState (list[k].id == selected, juce::dontSendNotification);

    // A changed number of buttons does not alter the grid's own bounds, so the layout has to be
    // asked for here.
    resized();
}

juce::Point<int> ScaleGrid::cellOfPosition (int position)
{
    // x is the column and y the row: position 8 is column 2 of row 1.
    return { position % columns, position / columns };
}

juce::Point<int> ScaleGrid::cellOfBuiltIn (int tableRow)
{
    // Table rows 1, 2 and 3 go to positions 3, 1 and 2. The mapping must stay one-to-one, or two
    // buttons would share a cell.
    const int position = tableRow == 1 ? 3 : tableRow == 2 ? 1
        : tableRow == 3                                    ? 2
                                                           : tableRow;
    return cellOfPosition (position);
}

int ScaleGrid::rowsFor (std::size_t numUserScales)
{
    // Adding columns - 1 rounds the division up: 67 built-in scales with 5 user scales fill 12
    // rows, and a sixth user scale starts row 13.
    return (int) ((numUserScales + kvNumBuiltInScales + columns - 1) / columns);
}

void ScaleGrid::resized()
{
    auto grid = makeStretchedGrid (getWidth() / 100);
    grid.autoColumns = juce::Grid::TrackInfo (juce::Grid::Fr (1));
    grid.autoRows = juce::Grid::TrackInfo (juce::Grid::Fr (1));

    const auto place = [&grid] (juce::Component& c, juce::Point<int> cell) {
        // Grid lines count from 1 and the row comes first, hence the added ones and y before x.
        grid.items.add (juce::GridItem (c).withArea (cell.y + 1, cell.x + 1));
    };

    for (std::size_t i = 0; i < builtInButtons.size(); ++i)
        place (*builtInButtons[i], cellOfBuiltIn ((int) i));

    // The first user scale takes position 67, which is column 1 of row 11, right after the last
    // built-in scale.
    for (std::size_t k = 0; k < userButtons.size(); ++k)
        place (*userButtons[k], cellOfPosition (kvNumBuiltInScales + (int) k));

    grid.performLayout (getLocalBounds());
}

ScaleButton* ScaleGrid::getSelectedButton()
{
    for (auto& b : builtInButtons)
        if (b->getToggleState())
            return b.get();
    for (auto& b : userButtons)
        if (b->getToggleState())
            return b.get();
    return nullptr;
}

ScaleButton* ScaleGrid::findButton (std::uint16_t scaleId)
{
    // Relies on the built-in ids running from 1 in table order. The result is the table row, not
    // the place on screen: id 3 is row 2, shown at position 1.
    if (scaleId >= 1 && scaleId <= kvNumBuiltInScales)
        return builtInButtons[(std::size_t) scaleId - 1].get();

    const auto& list = userScales();
    // Stops at the shorter of the two, as the user list may have grown since the last refresh.
    for (std::size_t k = 0; k < list.size() && k < userButtons.size(); ++k)
        if (list[k].id == scaleId)
            return userButtons[k].get();

    return nullptr;
}

void ScaleGrid::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool highlighted, bool)
{
    const auto colour = isButtonOn (b) ? juce::Colour (0xff4c526b) : highlighted ? juce::Colour (0xff373b4e)
                                                                                 : juce::Colour (0xff323647);
    const auto h = (float) b.getHeight();
    g.setColour (colour);
    g.fillRoundedRectangle (b.getLocalBounds().toFloat(), h * 0.07f);
}

void ScaleGrid::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    g.setColour (isButtonOn (b) ? paleText : mutedText);
    g.setFont (getMainFont ((float) b.getHeight() * 0.33f, 0.1f));
    // A minimum scale of 1 forbids squeezing the letters, so a long name wraps up to maxTextLines
    // and is then cut short.
    g.drawFittedText (b.getButtonText(), b.getLocalBounds(), juce::Justification::centred, maxTextLines, 1.0f);
}

//==================================================================================================
GenreScaleGrid::GenreScaleGrid (KvManager& m, ClickCallback clicked, DoubleClickCallback doubleClicked)
    : ScaleGrid (m, std::move (clicked), std::move (doubleClicked), 1, [] { return std::make_unique<GenreScaleButton>(); })
{
}
