// A stand-in application library: it writes one JSON line per event to the file named by
// QUELVO_PROBE_LOG, so a test can see what the runner handed over and how the window looked.
#include <gtk/gtk.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "channels/app_entry.h"
#include "channels/channel_names.h"
#include "channels/method_channel.h"
#include "channels/plugin_registry.h"
#include "platform/window_manager.h"
#include "widgets/app_host.h"
#include "widgets/basic.h"

namespace {

void record(const nlohmann::json& event) {
  const char* path = g_getenv("QUELVO_PROBE_LOG");
  if (!path) return;
  std::ofstream out(path, std::ios::app);
  out << event.dump() << "\n";
}

nlohmann::json windowFacts() {
  nlohmann::json facts = nlohmann::json::object();
  auto wm = quelvo::platformService<quelvo::WindowManager>();
  if (!wm) return facts;
  facts["visible"] = wm->isVisible();
  facts["width"] = wm->size().width;
  facts["height"] = wm->size().height;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next) {
    if (!GTK_IS_APPLICATION_WINDOW(l->data)) continue;
    GtkWindow* w = GTK_WINDOW(l->data);
    facts["resizable"] = static_cast<bool>(gtk_window_get_resizable(w));
    const gchar* title = gtk_window_get_title(w);
    facts["title"] = title ? title : "";
    facts["header_bar"] = static_cast<bool>(GTK_IS_HEADER_BAR(gtk_window_get_titlebar(w)));
  }
  g_list_free(tops);
  return facts;
}

// The libraries of interest mapped into this process: the GL stack (GDK's GLX probe loads it when
// it opens the display) and the real application library (only this probe should have loaded).
std::vector<std::string> mappedLibraries() {
  std::vector<std::string> found;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const auto slash = line.rfind('/');
    if (slash == std::string::npos) continue;
    const std::string name = line.substr(slash + 1);
    const bool wanted = name.rfind("libGL", 0) == 0 || name.rfind("libEGL", 0) == 0 ||
                        name.find("_dri.so") != std::string::npos ||
                        name.rfind("libLLVM", 0) == 0 || name == "libquelvo_app.so";
    if (wanted && (found.empty() || found.back() != name)) found.push_back(name);
  }
  return found;
}

}  // namespace

extern "C" QUELVO_APP_EXPORT int quelvo_app_main(const QuelvoAppEntryContext* context) {
  using namespace quelvo;
  std::vector<std::string> args(context->argv, context->argv + context->argc);
  record({{"event", "entry"},
          {"args", args},
          {"plugins", context->registry->pluginNames()},
          {"current_registry", PluginRegistry::current() == context->registry},
          {"libraries", mappedLibraries()},
          {"gdk_gl", g_getenv("GDK_GL") ? nlohmann::json(g_getenv("GDK_GL")) : nlohmann::json()}});
  MethodChannel(*context->messenger, kGtkApplicationChannel)
      .setMethodCallHandler([](const MethodCall& call) {
        nlohmann::json event = windowFacts();
        event["event"] = call.method;
        event["args"] =
            stringsOf(call.arguments).value_or(std::vector<std::string>{"<not strings>"});
        record(event);
        for (const auto& a : event["args"]) {
          if (a == "--probe-quit") platformService<WindowManager>()->destroy();
        }
        return readyTask(MethodResult::success());
      });
  // With QUELVO_PROBE_MOUNT set, it also shows a root, as a real application does.
  if (g_getenv("QUELVO_PROBE_MOUNT")) {
    const bool hosted = runApp(Container({.color = Color::rgb(0x0B1730)}));
    record({{"event", "mounted"}, {"hosted", hosted}});
  }
  return 0;
}
