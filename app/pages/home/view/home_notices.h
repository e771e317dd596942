#pragma once
// Home's notices and dialogs about a failed connect or a service: the split-exit notice, the
// split-needs-Kestrix dialog, the free problem sheet; and the dismissals of the window trial offer,
// the split-exit card and the jump to the suspended services in the sheet.
#include <optional>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "models/active_service.h"
#include "models/vpn_protocol_type.h"
#include "pages/home/home_context.h"
#include "widgets/draggable_sheet.h"
#include "widgets/key.h"

namespace quelvo {

// The answers of the free problem sheet.
inline constexpr const char* kFreeProblemAnswers[] = {"takeover", "retry", "shared", "compare",
                                                      "settings"};

class HomeNotices {
 public:
  explicit HomeNotices(HomeContext& context);
  ~HomeNotices();
  HomeNotices(const HomeNotices&) = delete;
  HomeNotices& operator=(const HomeNotices&) = delete;
  // The home page's notices while one is shown (one home at a time).
  static HomeNotices* current();

  // Shown once per service and set of unavailable exits while connected.
  void _showSplitExitNotice();
  Task<void> _showSplitNeedsKestrixNotice(VPNProtocolType picked);
  // reason: the free tariff's error reason; message its text (may be empty).
  Task<void> _showFreeProblem(std::string reason, std::string message, ActiveServicePtr service);
  void _dismissTrial(const std::string& reason);
  void _dismissSplitExits(const std::vector<std::string>& serviceIds);

  const std::optional<std::string>& splitExitNoticeKey() const { return _splitExitNoticeKey; }

 private:
  static Task<void> kestrixDialog(HomeNotices* self, Alive alive, VPNProtocolType picked);
  static Task<void> freeProblem(HomeNotices* self, Alive alive, std::string reason,
                                std::string message, ActiveServicePtr service);

  HomeContext& ctx_;
  std::optional<std::string> _splitExitNoticeKey;
  LifetimeGuard guard_;
};

// The sheet's stops as the jump needs them.
struct SuspendedJumpStops {
  std::optional<double> minStop, midStop;
  double maxStop = 1;
};
// Opens a collapsed sheet to the middle stop (280 ms), then scrolls the section into view
// (300 ms) while alive holds.
Task<void> _showSuspendedSection(DraggableSheetController* sheet, SuspendedJumpStops stops,
                                 const GlobalKey* section, Alive alive);

}  // namespace quelvo
