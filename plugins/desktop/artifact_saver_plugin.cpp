/*
 * Carries a method call through argument checks, a file chooser and a file write to a single
 * MethodResult. registerArtifactSaver() binds the channel to saveArtifactCall() and passes it a
 * chooser, either the caller's or one built on chooseSaveLocation(). The coroutine waits for the
 * chooser's task and goes on with a path or with nothing. As the chooser is a plain function, the
 * saving logic needs no GTK dialog when another one is supplied.
 */
#include "desktop/artifact_saver_plugin.h"

#include <memory>
#include <vector>

#include "channels/channel_names.h"
#include "channels/method_channel.h"
#include "desktop/plugins.h"
#include "desktop/view_ref.h"
#include "foundation/files.h"

namespace quelvo::desktop {
namespace {

constexpr const char* kArtifactSaverChannel = "artifact_export";

// Null stands both for arguments that are not a map and for an absent key, so one check covers the
// two. The pointer refers into `arguments` and must not outlive it.
const EncodableValue* artifactSaverArgument(const EncodableValue& arguments, const char* key) {
  const auto* map = arguments.getIf<EncodableMap>();
  if (!map) return nullptr;
  const auto it = map->find(EncodableValue(key));
  return it == map->end() ? nullptr : &it->second;
}

// Only a plain file name is suggested: the dialog decides the folder.
std::string artifactSaverPlainName(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  // "a/report.md" has become "report.md" by now, while "logs/" leaves nothing after the slash and
  // falls back to "export".
  if (base.empty() || base == "." || base == "..") base = "export";
  return base;
}

// State of one open dialog. It lives on the heap because chooseSaveLocation() returns before the
// user answers; the response handler deletes it.
struct ArtifactSaverDialog {
  Completer<std::optional<std::string>> answer;
};

}  // namespace

Task<std::optional<std::string>> chooseSaveLocation(GtkWindow* parent, std::string title,
                                                    std::string suggestedName) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_name(chooser, suggestedName.c_str());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  auto* state = new ArtifactSaverDialog();
  auto future = state->answer.future();
  g_signal_connect(dialog, "response",
                   G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                     auto* state = static_cast<ArtifactSaverDialog*>(data);
                     std::optional<std::string> path;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       // GTK returns null when the choice has no local path, which then counts as
                       // dismissed. The string belongs to the caller, hence the g_free().
                       if (gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
                         path = chosen;
                         g_free(chosen);
                       }
                     }
                     state->answer.complete(std::move(path));
                     delete state;
                     // No window list owns a native dialog, so the reference from its creation is
                     // held until the answer and dropped here.
                     g_object_unref(d);
                   }),
                   state);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return future;
}

Task<MethodResult> saveArtifactCall(MethodCall call, SaveLocationChooser choose) {
  if (call.method != "saveArtifact") co_return MethodResult::notImplemented();
  const EncodableValue* name = artifactSaverArgument(call.arguments, "fileName");
  const EncodableValue* bytes = artifactSaverArgument(call.arguments, "bytes");
  // Null when the bytes are missing or of another type, so the check below rejects both.
  const auto* data = bytes ? bytes->getIf<std::vector<uint8_t>>() : nullptr;
  if (!name || !name->asString() || !data)
    co_return MethodResult::error("bad_arguments", "fileName and bytes are required");
  const std::vector<uint8_t> content = *data;
  auto choosing = choose(artifactSaverPlainName(*name->asString()));
  const std::optional<std::string> path = co_await choosing;
  // Dismissing the dialog is a normal outcome: the caller gets a success holding "cancelled", and
  // nothing is written.
  if (!path) co_return MethodResult::success(EncodableValue("cancelled"));
  // The bytes are viewed as characters together with their length, so a zero byte inside the
  // content does not cut it short.
  const Status written = atomicReplace(
      *path, std::string_view(reinterpret_cast<const char*>(content.data()), content.size()),
      {.mode = kPrivateFileMode, .createDirectory = false});
  if (!written.ok()) co_return MethodResult::error("write_failed", written.error().message);
  co_return MethodResult::success(EncodableValue("completed"));
}

void registerArtifactSaver(PluginRegistrar& registrar, SaveLocationChooser chooser) {
  if (!chooser) {
    // Shared by the registrar and the chooser; the window is looked up at each save, not once at
    // registration.
    auto view = std::make_shared<ViewRef>(static_cast<GtkWidget*>(registrar.nativeView()));
    registrar.keepAlive(view);
    chooser = [view](const std::string& suggestedName) {
      return chooseSaveLocation(view->window(), "Save", suggestedName);
    };
  }
  MethodChannel(registrar.messenger(), appChannel(kArtifactSaverChannel))
      .setMethodCallHandler([chooser](const MethodCall& call) -> Task<MethodResult> {
        return saveArtifactCall(call, chooser);
      });
}

}  // namespace quelvo::desktop
