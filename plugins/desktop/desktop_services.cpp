/*
 * Provides clipboard, network interface, file opening and process launching services to the
 * registrar. Clipboard reads are answered later by a GTK callback, while writes to the main
 * clipboard hand GTK a heap copy of the text that it serves on request. File opening turns plain
 * paths into file URIs, so both forms end in launchDefaultForUri.
 */
#include <gtk/gtk.h>

#include "channels/clipboard.h"
#include "desktop/network_interfaces_plugin.h"
#include "desktop/plugins.h"
#include "desktop/process_launcher_plugin.h"
#include "desktop/uri_launch.h"

namespace quelvo::desktop {
namespace {

class GtkTextClipboard : public Clipboard {
 public:
  Task<std::optional<std::string>> readText() override { return read(board()); }

  static Task<std::optional<std::string>> read(GtkClipboard* from) {
    Completer<std::optional<std::string>> answer;
    // GTK may call back after this function has returned, so the callback gets its own heap copy
    // and deletes it. The future comes from the original, which relies on copies of a Completer
    // sharing one state.
    auto* held = new Completer<std::optional<std::string>>(answer);
    gtk_clipboard_request_text(
        from,
        [](GtkClipboard*, const gchar* text, gpointer data) {
          auto* held = static_cast<Completer<std::optional<std::string>>*>(data);
          // Null means that no text could be had and becomes nullopt, which keeps it apart from an
          // empty string.
          held->complete(text ? std::optional<std::string>(text) : std::nullopt);
          delete held;
        },
        held);
    return answer.future();
  }

  // gtk_clipboard_set_text drops the answer of taking the selection; this keeps it.
  bool writeText(std::string text) override {
    static const GtkTargetEntry kTargets[] = {
        {const_cast<gchar*>("UTF8_STRING"), 0, 0},
        {const_cast<gchar*>("TEXT"), 0, 0},
        {const_cast<gchar*>("STRING"), 0, 0},
        {const_cast<gchar*>("text/plain;charset=utf-8"), 0, 0}};
    // Once the call succeeds GTK owns this string, and the clear callback deletes it when the
    // clipboard content is replaced. On failure GTK ignores both callbacks, so the string is
    // deleted by hand below.
    auto* held = new std::string(std::move(text));
    const gboolean taken = gtk_clipboard_set_with_data(
        board(), kTargets, G_N_ELEMENTS(kTargets),
        [](GtkClipboard*, GtkSelectionData* selection, guint, gpointer data) {
          const auto* value = static_cast<const std::string*>(data);
          gtk_selection_data_set_text(selection, value->data(), static_cast<gint>(value->size()));
        },
        [](GtkClipboard*, gpointer data) { delete static_cast<std::string*>(data); }, held);
    if (!taken) {
      delete held;
      return false;
    }
    // Null with a count of 0 marks all offered formats as storable. The store call then asks for
    // the text to stay available after the program ends.
    gtk_clipboard_set_can_store(board(), nullptr, 0);
    gtk_clipboard_store(board());
    return true;
  }

  Task<std::optional<std::string>> readPrimary() override { return read(primary()); }
  void writePrimary(std::string text) override {
    gtk_clipboard_set_text(primary(), text.data(), static_cast<gint>(text.size()));
  }

 private:
  static GtkClipboard* board() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }
  static GtkClipboard* primary() { return gtk_clipboard_get(GDK_SELECTION_PRIMARY); }
};

class DefaultFileOpener : public FileOpener {
 public:
  Task<bool> open(std::string pathOrUri) override {
    // A path such as /tmp/a.txt has no scheme and goes through GFile, which also escapes
    // characters that a URI cannot hold.
    gchar* scheme = g_uri_parse_scheme(pathOrUri.c_str());
    if (scheme) {
      g_free(scheme);
      return launchDefaultForUri(std::move(pathOrUri));
    }
    GFile* file = g_file_new_for_path(pathOrUri.c_str());
    gchar* uri = g_file_get_uri(file);
    std::string text = uri;
    g_free(uri);
    g_object_unref(file);
    return launchDefaultForUri(std::move(text));
  }
};

}  // namespace

void registerDesktopServices(PluginRegistrar& registrar) {
  registrar.provide<Clipboard>(std::make_shared<GtkTextClipboard>());
  registrar.provide<NetworkInterfaces>(std::make_shared<SystemNetworkInterfaces>());
  registrar.provide<FileOpener>(std::make_shared<DefaultFileOpener>());
  registrar.provide<ProcessLauncher>(std::make_shared<SubprocessLauncher>());
}

}  // namespace quelvo::desktop
