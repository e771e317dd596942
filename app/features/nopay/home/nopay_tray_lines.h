#pragma once
// What the tray's menu shows of a trial: its place, its protocol title, the minutes left while it
// runs connected, and its own turn-off while it runs.
#include <functional>
#include <optional>
#include <string>

#include "features/nopay/home/nopay_home_view.h"
#include "foundation/task.h"
#include "services/tray/desktop_tray.h"

namespace quelvo {

inline constexpr const char* kNopayTrayTitle = "QuelvoVPN KESTRIX";

struct NopayTrayLines {
  std::optional<std::string> status;
  std::string title;
  std::string location;
  std::function<Task<void>()> turnOff;
};

// None outside the stages picking, running and vpnOff.
std::optional<NopayTrayLines> nopayTrayLines(const NopayHomeView& view,
                                             std::function<Task<void>()> turnOff);
// The tray's record of the lines: location as its place, title as its protocol.
TrialTrayLines nopayTrialTrayLines(NopayTrayLines lines);

}  // namespace quelvo
