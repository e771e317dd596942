#pragma once
// After a paid checkout: the sheet that states the referral rates, shows the referral link, copies
// it and passes it on, and tells its presenter how it was left.
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "services/invite_after_payment.h"
#include "widgets/element.h"

namespace quelvo {

using InviteEventSender = std::function<void(const std::string& name, nlohmann::ordered_json)>;

// A rate in basis points as the sheet writes it: 500 "5", 750 "7.5", 333 "3.3".
std::string inviteRateText(int64_t bps);
// The highest of the summary's rate and its tiers' rates.
int64_t inviteTopRate(const ReferralSummary& summary);
// The body's key by the first-payment rate and the invitee promo.
std::string inviteBodyKey(const ReferralSummary& summary);
// The tiers line's key, or none when the summary's rate is already the top one.
std::optional<std::string> inviteTiersKey(const ReferralSummary& summary);

// Opens the sheet over the navigator; none when it was dismissed without an exit.
Task<std::optional<InviteSheetExit>> showInviteFriendSheet(
    NavigatorState* navigator, InviteOffer offer, std::shared_ptr<InviteSheetSession> session,
    InviteEventSender send = {});

}  // namespace quelvo
