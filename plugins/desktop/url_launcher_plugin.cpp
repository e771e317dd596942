#include <gio/gio.h>

#include "desktop/plugins.h"
#include "desktop/uri_launch.h"
#include "platform/link_schemes.h"
#include "platform/url_launcher.h"

namespace quelvo::desktop {
namespace {

// Callers inside the app check the scheme too; the launcher checks again so that no caller can
// hand the desktop a scheme outside the list.
class DefaultUrlLauncher : public UrlLauncher {
 public:
  Task<bool> launch(std::string url) override {
    if (!isOpenableLink(url)) return readyTask(false);
    return launchDefaultForUri(std::move(url));
  }
  // An application of its own and the platform's default are the same handler here.
  Task<bool> launchIn(std::string url, UrlLaunchMode mode) override {
    if (mode == UrlLaunchMode::inAppWebView) return readyTask(false);
    return launch(std::move(url));
  }
  Task<bool> canLaunch(std::string url) override {
    if (!isOpenableLink(url)) return readyTask(false);
    gchar* scheme = g_uri_parse_scheme(url.c_str());
    if (!scheme) return readyTask(false);
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme(scheme);
    g_free(scheme);
    if (!handler) return readyTask(false);
    g_object_unref(handler);
    return readyTask(true);
  }
};

}  // namespace

void registerUrlLauncher(PluginRegistrar& registrar) {
  registrar.provide<UrlLauncher>(std::make_shared<DefaultUrlLauncher>());
}

}  // namespace quelvo::desktop
