#pragma once
// The offers that selling notices carry: by a notice's template key or an announcement's slug,
// one to three buttons, each opening the purchase page at its entry.
#include <optional>
#include <string>

#include "services/checkout_action.h"

namespace quelvo {

// The button of a goal; a renewal keeps only a service id of ^[1-9][0-9]{0,18}$.
NoticeOfferButton noticeOfferButton(NoticeOfferGoal goal,
                                    const std::optional<std::string>& serviceId = std::nullopt);
// By template key (trimmed, lower case); none for an empty or unknown key.
std::optional<NoticeOffer> noticeOfferFor(const std::optional<std::string>& key,
                                          const std::optional<std::string>& serviceId);
// By slug: the first prefix equal to it or followed in it by "-"; template "announcement:<slug>".
std::optional<NoticeOffer> noticeOfferForAnnouncement(const std::string& slug);

}  // namespace quelvo
