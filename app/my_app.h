#pragma once
// The root view, shown by the start gate once the start is over: the application frame
// (navigator, theme, the app-wide wrappers), the openers of links left pending, the reactions to
// the application's life cycle, the 840 s token refresh timer, and the tray after the first frame.
#include <chrono>

#include "utils/app_routes.h"
#include "widgets/element.h"

namespace quelvo {

inline constexpr auto kTokenRefreshPeriod = std::chrono::seconds(840);
inline constexpr double kBlockedSiteNoticeDelaySeconds = 3;

class MyApp : public StatefulWidget {
 public:
  std::unique_ptr<StateBase> createState() const override;
};
Widget MakeMyApp();

}  // namespace quelvo
