#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Puts a dialog inside the window that shows `owner`, above everything in it, instead of in a
// window of its own; call it before the dialog is shown. A dialog in a window of its own can end
// up behind the program's window: while a component inside that window is modal too (a browser
// panel), the framework restacks the modal windows whenever the program's window gets the focus
// or is mapped, and on X11 its "to behind" puts the other window under this one; window managers
// that keep no dialog above its owner (twm) leave it there, and the program seems to do nothing.
// Inside the owner's window nothing can cover it. Where the owner is on no window yet, the dialog
// keeps its own.
void kvPlaceDialogInOwnerWindow (juce::Component& owner, juce::TopLevelWindow& dialog);
