/*
 * Works out what a server notification leads to by passing its fields through a fixed chain of
 * recognisers and returning at the first match. The payload is trimmed once and drives the chain,
 * while the offer rule reads the template key and service id, and the renewal rule also gets the
 * category. The payload parsers share bellRestAfter and can be called on their own to fetch the
 * token, id or slug behind an action.
 */
#include "services/notifications/bell_actions.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "localization/ascii_trim.h"
#include "localization/text_case.h"
#include "services/notifications/notice_offer.h"
#include "services/notifications/push_target.h"
#include "services/notifications/reminder_plan.h"
#include "services/notifications/renewal_targets.h"
#include "services/startup/startup_seams.h"
#include "services/support_tickets.h"
#include "utils/whole_decimal.h"

namespace quelvo {
namespace {

std::optional<std::string> bellRestAfter(const std::string& payload, std::string_view prefix) {
  const std::string trimmed = bellTrim(payload);
  // A missing prefix gives nullopt, while a prefix with nothing behind it gives an empty text, so
  // callers can tell the two apart.
  if (!trimmed.starts_with(prefix)) return std::nullopt;
  return bellTrim(trimmed.substr(prefix.size()));
}

bool bellCheckoutKey(const std::string& key) {
  static constexpr std::array<std::string_view, 6> kKeys = {
      "order_nudge",     "order_unpaid_day2", "payment_failed",
      "payfail_winback", "first_hour_store",  "conversion_payment_alternative"};
  const std::string k = lowerAscii(bellTrim(key));
  return std::find(kKeys.begin(), kKeys.end(), k) != kKeys.end();
}

}  // namespace

std::string bellTrim(const std::string& text) { return trimAscii(text); }

std::optional<std::string> bellAgentConfirmToken(const std::string& payload) {
  auto rest = bellRestAfter(payload, "agent_confirm:");
  if (!rest || rest->size() < 32 || rest->size() > 64) return std::nullopt;
  return rest;
}

std::optional<int64_t> bellAgentConfirmProposalId(const std::string& payload) {
  // The colon keeps the two confirm forms apart: "agent_confirm_id:7" does not start with
  // "agent_confirm:", so only this parser takes it, and yields 7.
  const auto rest = bellRestAfter(payload, "agent_confirm_id:");
  if (!rest) return std::nullopt;
  const std::optional<int64_t> id = wholeDecimal<int64_t>(*rest);
  if (!id || *id <= 0) return std::nullopt;
  return id;
}

bool bellIsAgentConfirm(const std::string& payload) {
  return bellAgentConfirmToken(payload) || bellAgentConfirmProposalId(payload);
}

std::optional<std::string> bellAnnouncementSlug(const std::string& payload) {
  auto rest = bellRestAfter(payload, "announcement:");
  if (!rest || rest->empty()) return std::nullopt;
  return rest;
}

BellAction bellActionFor(const std::string& category, const std::string& key,
                         const std::string& payload, const std::optional<std::string>& serviceId) {
  const std::string p = bellTrim(payload);
  if (vpnOpenServiceId(p)) return BellAction::openVpn;
  RenewalNoticeData data{{"payload", p}, {"category", category}};
  if (serviceId) data["service_id"] = *serviceId;
  if (renewalTargetFromData(data)) return BellAction::renewal;
  if (noticeOfferFor(key, serviceId)) return BellAction::offer;
  if (changeIpServiceId(p)) return BellAction::changeIp;
  if (bellIsAgentConfirm(p)) return BellAction::agentConfirm;
  if (SupportTickets::ticketFromPayload(p)) return BellAction::support;
  if (!p.empty() && reminderPayloadIsActionable(p)) return BellAction::checkout;
  // Only with an empty payload does the key decide: " Payment_Failed " is trimmed and lowercased,
  // found in the list, and gives checkout.
  if (p.empty() && bellCheckoutKey(key)) return BellAction::checkout;
  if (bellAnnouncementSlug(p)) return BellAction::announcement;
  return BellAction::text;
}

}  // namespace quelvo
