#pragma once
// The input method's pre-edit for the focused field: GtkIMContext's preedit signals become
// "Preedit" keys (the field shows the text underlined at the caret), and after each frame the
// candidate window is placed beside the caret.
#include <gtk/gtk.h>

namespace quelvo {

class RenderHost;

// Connects with host as the signal data, so disconnecting by that data ends them.
void connectComposing(GtkIMContext* im, RenderHost* host);
void placeComposingCursor(GtkIMContext* im, RenderHost& host);

}  // namespace quelvo
