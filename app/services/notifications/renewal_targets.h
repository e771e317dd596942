#pragma once
// The renewal grammar of reminders and notices: "service_renewal:<id>" (optionally
// ":autorenew"), and "renew:<id>" for a gift. An id is a decimal number without a leading zero,
// 1 to 19 digits.
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace quelvo {

// A notice's data: "payload", "category", "action", "service_id", "renewal_offer", "template".
using RenewalNoticeData = std::map<std::string, std::string>;

std::optional<std::string> renewalServiceId(const std::optional<std::string>& payload);
std::string renewalPayload(const std::string& id);
std::string renewalAutorenewPayload(const std::string& id);
bool renewalWantsAutorenew(const RenewalNoticeData& data);
bool isGiftRenewal(const RenewalNoticeData& data);
std::optional<std::string> renewalTargetFromData(const RenewalNoticeData& data);
// The "gift_renew_clicked" properties for a gift renewal ("service_id" an integer when it is
// one), nothing for any other renewal.
std::optional<nlohmann::ordered_json> giftRenewTapProps(const RenewalNoticeData& data,
                                                        const std::string& serviceId);
void reportGiftRenewTap(const RenewalNoticeData& data, const std::string& serviceId);
// The same with the id as the data carries it (also when it is no valid id).
void reportGiftRenewTapFromData(const RenewalNoticeData& data);

}  // namespace quelvo
