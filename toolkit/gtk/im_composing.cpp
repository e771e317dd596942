/*
 * Passes the input method's pre-edit text to the view as "Preedit" key events, an empty text
 * meaning that nothing is being composed, and tells the input method where the focused field's
 * caret is.
 */
#include "gtk/im_composing.h"

#include <cmath>

#include "gtk/render_host.h"
#include "widgets/text_field.h"

namespace quelvo {
namespace {

void preeditChanged(GtkIMContext* im, gpointer data) {
  gchar* text = nullptr;
  // GTK returns a newly allocated string, freed below once the event has been dispatched.
  gtk_im_context_get_preedit_string(im, &text, nullptr, nullptr);
  static_cast<RenderHost*>(data)->view().dispatchKey(
      KeyEvent{.key = "Preedit", .text = text ? text : ""});
  g_free(text);
}

// Ended without a commit (cancelled): the composed text goes; after a commit there is none left.
void preeditEnd(GtkIMContext*, gpointer data) {
  static_cast<RenderHost*>(data)->view().dispatchKey(KeyEvent{.key = "Preedit"});
}

}  // namespace

void connectComposing(GtkIMContext* im, RenderHost* host) {
  g_signal_connect(im, "preedit-start", G_CALLBACK(preeditChanged), host);
  g_signal_connect(im, "preedit-changed", G_CALLBACK(preeditChanged), host);
  g_signal_connect(im, "preedit-end", G_CALLBACK(preeditEnd), host);
}

void placeComposingCursor(GtkIMContext* im, RenderHost& host) {
  TextInputTarget* field = focusedTextInput(host.view());
  auto caret = field ? field->caretRect() : std::nullopt;
  if (!caret) return;
  // Rounded to whole pixels and at least 1 wide and high: x 10.6 with width 0.5 becomes x 10,
  // width 1.
  GdkRectangle r{static_cast<int>(std::floor(caret->x)), static_cast<int>(std::floor(caret->y)),
                 std::max(1, static_cast<int>(std::ceil(caret->width))),
                 std::max(1, static_cast<int>(std::ceil(caret->height)))};
  gtk_im_context_set_cursor_location(im, &r);
}

}  // namespace quelvo
