/*
 * Reads and writes the payload texts that name a service to renew, and reports taps on gift
 * renewals. Payload parsing has two stages: renewalRawId() strips the known prefix and suffix,
 * then renewalIdShape() checks what is left. Navigation uses the checked id, while the gift report
 * takes the raw one.
 */
#include "services/notifications/renewal_targets.h"

#include <charconv>
#include <string_view>

#include "services/telemetry/app_action_events.h"
#include "utils/whole_decimal.h"

namespace quelvo {
namespace {

constexpr std::string_view kServiceRenewalPrefix = "service_renewal:";
constexpr std::string_view kGiftRenewalPrefix = "renew:";
constexpr std::string_view kAutorenewSuffix = ":autorenew";

bool renewalIdShape(std::string_view id) {
  // "0" and "007" are refused. Nineteen digits can still exceed a signed 64-bit integer, whose
  // maximum is 9223372036854775807, so a valid id need not fit one.
  if (id.empty() || id.size() > 19 || id[0] < '1' || id[0] > '9') return false;
  for (char c : id) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string renewalDataText(const RenewalNoticeData& data, const char* key) {
  const auto it = data.find(key);
  // A missing key and an empty value look the same to the callers.
  return it == data.end() ? std::string() : it->second;
}

// The id part of a renewal payload before its check; nothing for another payload.
std::optional<std::string> renewalRawId(std::string_view payload) {
  if (payload.starts_with(kServiceRenewalPrefix)) {
    std::string_view rest = payload.substr(kServiceRenewalPrefix.size());
    // Only this form loses the suffix: "service_renewal:42:autorenew" gives "42", but
    // "renew:42:autorenew" gives "42:autorenew", which then fails the id check.
    if (rest.ends_with(kAutorenewSuffix)) rest.remove_suffix(kAutorenewSuffix.size());
    return std::string(rest);
  }
  if (payload.starts_with(kGiftRenewalPrefix))
    return std::string(payload.substr(kGiftRenewalPrefix.size()));
  return std::nullopt;
}

}  // namespace

std::optional<std::string> renewalServiceId(const std::optional<std::string>& payload) {
  if (!payload) return std::nullopt;
  auto id = renewalRawId(*payload);
  if (!id || !renewalIdShape(*id)) return std::nullopt;
  return id;
}

std::string renewalPayload(const std::string& id) {
  // The id is not checked here; renewalServiceId() does that when the payload is read back.
  return std::string(kServiceRenewalPrefix) + id;
}

std::string renewalAutorenewPayload(const std::string& id) {
  return renewalPayload(id) + std::string(kAutorenewSuffix);
}

bool renewalWantsAutorenew(const RenewalNoticeData& data) {
  if (renewalDataText(data, "renewal_offer") == "autorenew") return true;
  const std::string payload = renewalDataText(data, "payload");
  // Both ends are tested but not the id between them, so a true answer does not promise a usable
  // target.
  return payload.starts_with(kServiceRenewalPrefix) && payload.ends_with(kAutorenewSuffix);
}

bool isGiftRenewal(const RenewalNoticeData& data) {
  if (renewalDataText(data, "payload").starts_with(kGiftRenewalPrefix)) return true;
  const std::string templ = renewalDataText(data, "template");
  return templ == "gift_ending" || templ.starts_with("notif_gift_ending");
}

std::optional<std::string> renewalTargetFromData(const RenewalNoticeData& data) {
  // A valid id in the payload wins over the separate "service_id" field.
  if (auto id = renewalServiceId(renewalDataText(data, "payload"))) return id;
  if (renewalDataText(data, "category") == "renewal" ||
      renewalDataText(data, "action") == "service_renewal") {
    // Wrapping the field as a payload sends it through the same id check; a missing "service_id"
    // becomes "service_renewal:" and yields nothing.
    return renewalServiceId(renewalPayload(renewalDataText(data, "service_id")));
  }
  return std::nullopt;
}

std::optional<nlohmann::ordered_json> giftRenewTapProps(const RenewalNoticeData& data,
                                                        const std::string& serviceId) {
  if (!isGiftRenewal(data)) return std::nullopt;
  nlohmann::ordered_json props = nlohmann::ordered_json::object();
  if (const std::optional<int64_t> number = wholeDecimal<int64_t>(serviceId)) {
    props["service_id"] = *number;
  } else {
    // An id that does not read as a whole number is still reported, as text.
    props["service_id"] = serviceId;
  }
  return props;
}

void reportGiftRenewTap(const RenewalNoticeData& data, const std::string& serviceId) {
  if (auto props = giftRenewTapProps(data, serviceId))
    AppActionEvents::send("gift_renew_clicked", *props);
}

void reportGiftRenewTapFromData(const RenewalNoticeData& data) {
  const std::string payload = renewalDataText(data, "payload");
  // The fallback applies only when the payload has neither prefix. A bare "renew:" gives an empty
  // id and does not fall back to "service_id".
  const std::string id = renewalRawId(payload).value_or(renewalDataText(data, "service_id"));
  reportGiftRenewTap(data, id);
}

}  // namespace quelvo
