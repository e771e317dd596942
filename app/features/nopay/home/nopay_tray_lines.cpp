#include "features/nopay/home/nopay_tray_lines.h"

#include <utility>

#include "features/nopay/ui/nopay_tr.h"
#include "foundation/saturating.h"

namespace quelvo {

std::optional<NopayTrayLines> nopayTrayLines(const NopayHomeView& view,
                                             std::function<Task<void>()> turnOff) {
  const NopayHomeStage stage = view.stage;
  if (stage != NopayHomeStage::picking && stage != NopayHomeStage::running &&
      stage != NopayHomeStage::vpnOff) {
    return std::nullopt;
  }
  const bool running = stage == NopayHomeStage::running;
  NopayTrayLines lines;
  const int64_t left = view.remainingSeconds.value_or(0);
  if (running && view.tunnelLook == NopayTunnelLook::connected && left >= 1) {
    lines.status = npTr("tray_status", {{"minutes", std::to_string(divideRoundingUp(left, 60))}});
  }
  std::string location = view.exitPlace.isEmpty() ? std::string() : view.exitPlace.label();
  if (view.entryPlace && !view.entryPlace->isEmpty()) {
    const NopayPlace& entry = *view.entryPlace;
    const std::string entryLine =
        npTr("row_entry", {{"city", entry.cityName.empty() ? entry.countryName : entry.cityName}});
    location = location.empty() ? entryLine : location + " \u00b7 " + entryLine;
  }
  lines.location = std::move(location);
  lines.title = kNopayTrayTitle;
  if (running) lines.turnOff = std::move(turnOff);
  return lines;
}

TrialTrayLines nopayTrialTrayLines(NopayTrayLines lines) {
  TrialTrayLines out;
  // An empty line leaves the tray its own.
  if (!lines.location.empty()) out.place = std::move(lines.location);
  if (!lines.title.empty()) out.protocol = std::move(lines.title);
  out.status = std::move(lines.status);
  out.turnOff = std::move(lines.turnOff);
  return out;
}

}  // namespace quelvo
