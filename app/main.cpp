// The application library's entry: installs the start-up's neighbours, hands the launch arguments
// to the start-up and to the link reception, which follows later launches on "gtk/application".
#include <string>
#include <vector>

#include "channels/app_entry.h"
#include "composition/app_main.h"
#include "composition/neighbours.h"
#include "foundation/log.h"
#include "foundation/task.h"
#include "services/link_reception.h"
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
  LinkReception::instance().attach(*context->messenger, args);
  installNeighbours();
  spawn(appMain(std::move(args)), "entry");
  return 0;
}
