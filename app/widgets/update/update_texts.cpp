/*
 * Turns an update's state, failure, byte counts and version strings into the wording and numbers
 * that the update views show. The functions keep no state and only read their arguments, so they
 * can be called in any order.
 */
#include "widgets/update/update_texts.h"

#include <fmt/core.h>

#include <algorithm>

#include "localization/translations.h"

namespace quelvo {

std::string updateFailureTitle(const UpdateState& state) {
  if (state.failedStep == "check") return tr("update_error_check");
  if (state.failedStep == "install") return tr("update_error_install");
  return tr("update_error_download");
}

std::string updateFailureText(const std::optional<UpdateFailure>& failure) {
  // The reason is tested before the kind, so "uac_declined" gets its own text whatever kind the
  // failure has.
  if (failure && failure->reason() == "uac_declined") return tr("update_error_uac");
  if (!failure) return tr("update_error_network");
  switch (failure->kind()) {
    case UpdateFailureKind::integrity:
      return tr("update_error_integrity");
    case UpdateFailureKind::disk:
      return tr("update_error_disk");
    case UpdateFailureKind::install:
      return tr("update_error_install");
    case UpdateFailureKind::network:
      break;
  }
  return tr("update_error_network");
}

std::string updateMb(int64_t bytes) {
  const double mb = double(bytes) / 1048576.0;
  // 1572864 bytes give "1.5" and 157286400 give "150".
  const std::string value = mb < 100 ? fmt::format("{:.1f}", mb) : fmt::format("{:.0f}", mb);
  return tr("update_mb", {{"value", value}});
}

std::string updateVersionLabel(const std::string& v) {
  const auto plus = v.find('+');
  // A plus at either end would leave one half empty, so "+120" and "1.4.0+" come back as they are.
  if (plus == std::string::npos || plus == 0 || plus == v.size() - 1) return v;
  return v.substr(0, plus) + " (" + v.substr(plus + 1) + ")";
}

std::string updateOfferLabel(const UpdateState& state, const std::string& runningVersion) {
  return state.offer ? state.offer->label(runningVersion) : std::string();
}

int updatePercent(const UpdateState& state) {
  // From the byte counts: 0.29 * 100 in floating point is 28.999...
  if (state.total < 1) return 0;
  // The clamp keeps the result within 0 to 100 even when more than the total was received. The
  // integer division drops the remainder: 999 of 1000 gives 99.
  const int64_t received = std::clamp<int64_t>(state.received, 0, state.total);
  return int(received * 100 / state.total);
}

}  // namespace quelvo
