/*
 * Turns an AlertRequest into a modal GTK message dialog and hands back a task that finishes once
 * the user has answered. show() builds the dialog, limits its text width with fitToParent() and
 * returns without waiting; two signal handlers deliver the result later. Both share one
 * heap-allocated completer: the response handler maps the GTK response to a button index and
 * destroys the dialog, and the destroy handler then frees the completer.
 */
#include <gtk/gtk.h>

#include <algorithm>

#include "desktop/plugins.h"
#include "desktop/view_ref.h"
#include "platform/alert_dialogs.h"

namespace quelvo::desktop {
namespace {

GtkMessageType messageType(AlertStyle style) {
  switch (style) {
    case AlertStyle::warning:
      return GTK_MESSAGE_WARNING;
    case AlertStyle::error:
      return GTK_MESSAGE_ERROR;
    case AlertStyle::question:
      return GTK_MESSAGE_QUESTION;
    case AlertStyle::info:
      break;
  }
  return GTK_MESSAGE_INFO;
}

// The dialog's own padding around its texts, beside them.
constexpr int kAlertChrome = 128;
// Lower bound of the wrap width; it also catches parents narrower than the padding, where the
// subtraction goes negative.
constexpr int kAlertMinChars = 16;

// No wider than the window it belongs to: its texts wrap within that width, as a long warning
// would otherwise stretch the dialog past a narrow window.
void fitToParent(GtkWidget* dialog, GtkWindow* parent) {
  if (!parent) return;
  int width = 0, height = 0;
  gtk_window_get_size(parent, &width, &height);
  if (width <= 0) return;
  PangoFontMetrics* metrics =
      pango_context_get_metrics(gtk_widget_get_pango_context(dialog), nullptr, nullptr);
  // Pango measures in 1024ths of a pixel, so the value is rounded to pixels; the minimum of 1
  // keeps the division below from dividing by zero.
  const int charWidth =
      std::max(1, PANGO_PIXELS(pango_font_metrics_get_approximate_char_width(metrics)));
  pango_font_metrics_unref(metrics);
  // A 600 pixel parent with 8 pixel characters gives (600 - 128) / 8 = 59 characters; a 200 pixel
  // one gives 9, which is raised to 16.
  const int chars = std::max(kAlertMinChars, (width - kAlertChrome) / charWidth);
  GList* texts = gtk_container_get_children(
      GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))));
  for (GList* l = texts; l; l = l->next) {
    if (!GTK_IS_LABEL(l->data)) continue;
    gtk_label_set_line_wrap(GTK_LABEL(l->data), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(l->data), chars);
  }
  // Only the list is freed: the labels in it still belong to the dialog.
  g_list_free(texts);
}

class GtkAlertDialogs : public AlertDialogs {
 public:
  explicit GtkAlertDialogs(GtkWidget* view) : view_(view) {}

  Task<std::optional<size_t>> show(AlertRequest request) override {
    GtkWindow* parent = view_.window();
    const bool hasButtons = !request.buttons.empty();
    // The title goes in through "%s", so a percent sign in it is shown and not read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(
        parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        messageType(request.style), hasButtons ? GTK_BUTTONS_NONE : GTK_BUTTONS_OK, "%s",
        request.title.c_str());
    if (!request.message.empty()) {
      gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                               request.message.c_str());
    }
    // The index doubles as the response id. GTK's own ids are negative, so the two ranges cannot
    // collide. With several buttons marked default, the last one wins.
    for (size_t i = 0; i < request.buttons.size(); ++i) {
      gtk_dialog_add_button(GTK_DIALOG(dialog), request.buttons[i].label.c_str(),
                            static_cast<gint>(i));
      if (request.buttons[i].isDefault) {
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), static_cast<gint>(i));
      }
    }
    fitToParent(dialog, parent);
    auto* answer = new Completer<std::optional<size_t>>();
    auto future = answer->future();
    g_signal_connect(dialog, "response",
                     G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                       auto* answer = static_cast<Completer<std::optional<size_t>>*>(data);
                       // Without own buttons the platform's OK is the one button, index 0.
                       if (response >= 0) {
                         answer->complete(static_cast<size_t>(response));
                       } else if (response == GTK_RESPONSE_OK) {
                         answer->complete(size_t{0});
                       } else {
                         // Closing the dialog or pressing Escape ends up here, as another negative
                         // id.
                         answer->complete(std::nullopt);
                       }
                       gtk_widget_destroy(GTK_WIDGET(d));
                     }),
                     answer);
    // A dialog destroyed with its parent answers "dismissed".
    g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                       auto* answer = static_cast<Completer<std::optional<size_t>>*>(data);
                       answer->complete(std::nullopt);
                       // Freed in this handler alone, since an answer and the loss of the parent
                       // both end in the dialog's destruction; a delete in the response handler as
                       // well would free it twice.
                       delete answer;
                     }),
                     answer);
    gtk_widget_show(dialog);
    return future;
  }

 private:
  ViewRef view_;
};

}  // namespace

void registerAlertDialogs(PluginRegistrar& registrar) {
  registrar.provide<AlertDialogs>(
      std::make_shared<GtkAlertDialogs>(static_cast<GtkWidget*>(registrar.nativeView())));
}

}  // namespace quelvo::desktop
