// The application library's entry, until the start-up sequence replaces it: it keeps the launch
// arguments, follows later launches on "gtk/application" and shows the product name as its root
// (the view keeps its own placeholder while no renderer hosts roots).
#include <string>
#include <vector>

#include "channels/app_entry.h"
#include "channels/channel_names.h"
#include "channels/method_channel.h"
#include "foundation/log.h"
#include "widgets/app_host.h"
#include "widgets/basic.h"
#include "widgets/text.h"

namespace quelvo {
namespace {
constexpr Logger kLog("STARTUP");

constexpr uint32_t kBackground = 0x0B1730;

std::vector<std::string>& entryArguments() {
  static std::vector<std::string> args;
  return args;
}
}  // namespace
}  // namespace quelvo

extern "C" QUELVO_APP_EXPORT int quelvo_app_main(const QuelvoAppEntryContext* context) {
  using namespace quelvo;
  for (int i = 0; i < context->argc; ++i) entryArguments().emplace_back(context->argv[i]);
  kLog.info("entry with {} argument(s)", entryArguments().size());
  MethodChannel(*context->messenger, kGtkApplicationChannel)
      .setMethodCallHandler([](const MethodCall& call) {
        if (call.method != kCommandLineMethod) return readyTask(MethodResult::notImplemented());
        const auto args = stringsOf(call.arguments);
        kLog.info("command line with {} argument(s)", args ? args->size() : 0);
        return readyTask(MethodResult::success());
      });
  TextStyle name;
  name.color = Color::rgb(0xFFFFFF);
  name.size = 20;
  runApp(Container({.color = Color::rgb(kBackground),
                    .child = Center(Text("QuelvoVPN", {.style = name}))}));
  return 0;
}
