#include "desktop/plugins.h"
#include "desktop/uri_launch.h"
#include "platform/url_launcher.h"

namespace quelvo::desktop {
namespace {

class DefaultUrlLauncher : public UrlLauncher {
 public:
  Task<bool> launch(std::string url) override { return launchDefaultForUri(std::move(url)); }
};

}  // namespace

void registerUrlLauncher(PluginRegistrar& registrar) {
  registrar.provide<UrlLauncher>(std::make_shared<DefaultUrlLauncher>());
}

}  // namespace quelvo::desktop
