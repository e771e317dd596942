// The application library's entry, until the start-up sequence replaces it: it keeps the launch
// arguments and follows later launches on "gtk/application"; the view shows its placeholder.
#include <string>
#include <vector>

#include "channels/app_entry.h"
#include "channels/channel_names.h"
#include "channels/method_channel.h"
#include "foundation/log.h"

namespace quelvo {
namespace {
constexpr Logger kLog("STARTUP");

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
  return 0;
}
