#include <gtk/gtk.h>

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

class GtkAlertDialogs : public AlertDialogs {
 public:
  explicit GtkAlertDialogs(GtkWidget* view) : view_(view) {}

  Task<std::optional<size_t>> show(AlertRequest request) override {
    GtkWindow* parent = view_.window();
    const bool hasButtons = !request.buttons.empty();
    GtkWidget* dialog = gtk_message_dialog_new(
        parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        messageType(request.style), hasButtons ? GTK_BUTTONS_NONE : GTK_BUTTONS_OK, "%s",
        request.title.c_str());
    if (!request.message.empty()) {
      gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                               request.message.c_str());
    }
    for (size_t i = 0; i < request.buttons.size(); ++i) {
      gtk_dialog_add_button(GTK_DIALOG(dialog), request.buttons[i].label.c_str(),
                            static_cast<gint>(i));
      if (request.buttons[i].isDefault) {
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), static_cast<gint>(i));
      }
    }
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
                         answer->complete(std::nullopt);
                       }
                       gtk_widget_destroy(GTK_WIDGET(d));
                     }),
                     answer);
    // A dialog destroyed with its parent answers "dismissed".
    g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                       auto* answer = static_cast<Completer<std::optional<size_t>>*>(data);
                       answer->complete(std::nullopt);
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
