/*
 * Turns caps, limits and states into translated display texts, and maps a failure text back to a
 * fixed code. speedLimitSummary hands limits in limit mode to speedLimitValueText, which joins the
 * directions that have a cap.
 */
#include "widgets/speed_limit/speed_limit_texts.h"

#include "localization/translations.h"

namespace quelvo {

std::string speedLimitValueText(std::optional<int64_t> downloadKbps,
                                std::optional<int64_t> uploadKbps) {
  std::string parts;
  if (downloadKbps) parts = "↓ " + speedLimitKbpsToMbps(*downloadKbps);
  if (uploadKbps) {
    // The separator needs a download part before it: an upload cap alone starts directly with its
    // arrow.
    if (!parts.empty()) parts += " · ";
    parts += "↑ " + speedLimitKbpsToMbps(*uploadKbps);
  }
  if (parts.empty()) return tr("speed_limit_mode_unlimited");
  return parts + " " + tr("speed_unit");
}

std::string speedLimitSummary(const SpeedLimit& limit,
                              const std::optional<std::string>& inheritLabel) {
  switch (limit.mode) {
    case SpeedLimitMode::limit:
      return speedLimitValueText(limit.downloadKbps, limit.uploadKbps);
    case SpeedLimitMode::unlimited:
      return tr("speed_limit_mode_unlimited");
    case SpeedLimitMode::inherit:
      break;
  }
  // A label that is set but empty is returned as it is; only an unset one falls back.
  return inheritLabel ? *inheritLabel : tr("speed_limit_mode_unlimited");
}

std::string speedLimitStateText(SpeedLimitState state) {
  // One key per state: speed_limit_state_applied, _pending, _unsupported, _failed, _none.
  const std::string key = "speed_limit_state_" + std::string(speedLimitStateName(state));
  return tr(key);
}

// Works by comparing translations, so a text made in another language than the current one ends as
// "request_failed".
std::string speedLimitErrorCode(const std::optional<std::string>& failureText) {
  if (!failureText) return "unknown";
  if (*failureText == tr("speed_limit_unavailable")) return "speed_limit_unavailable";
  if (*failureText == tr("speed_limit_share_gone")) return "not_found";
  if (*failureText == tr("speed_limit_invalid")) return "invalid";
  return "request_failed";
}

}  // namespace quelvo
