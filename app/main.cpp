// The application library's entry: installs the start-up's neighbours, hands the launch arguments
// to the start-up and follows later launches on "gtk/application" until the link dispatcher takes
// that channel over.
#include <string>
#include <vector>

#include "channels/app_entry.h"
#include "channels/channel_names.h"
#include "channels/method_channel.h"
#include "composition/app_main.h"
#include "composition/neighbours.h"
#include "foundation/log.h"
#include "foundation/task.h"
#include "services/links/launch_links.h"
#include "widgets/splash_screen.h"

namespace quelvo {
namespace {
constexpr Logger kMainLog("STARTUP");
}  // namespace
}  // namespace quelvo

extern "C" QUELVO_APP_EXPORT int quelvo_app_main(const QuelvoAppEntryContext* context) {
  using namespace quelvo;
  std::vector<std::string> args;
  for (int i = 0; i < context->argc; ++i) args.emplace_back(context->argv[i]);
  kMainLog.info("entry with {} argument(s)", args.size());
  SplashScreen::preload();  // decoded while the start's first steps run
  MethodChannel(*context->messenger, kGtkApplicationChannel)
      .setMethodCallHandler([](const MethodCall& call) {
        if (call.method != kCommandLineMethod) return readyTask(MethodResult::notImplemented());
        const auto later = stringsOf(call.arguments);
        kMainLog.info("command line with {} argument(s)", later ? later->size() : 0);
        if (later) spawn(offerLaunchLinks(*later, false), "launch arguments");
        return readyTask(MethodResult::success());
      });
  installNeighbours();
  spawn(offerLaunchLinks(args, true), "launch arguments");
  spawn(appMain(std::move(args)), "entry");
  return 0;
}
