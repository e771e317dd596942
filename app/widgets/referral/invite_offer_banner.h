#pragma once
// On home, for a person who came through a friend's invite naming a plan: the offered plan with
// its discount or promo code, until it is bought or the banner is closed.
#include <functional>
#include <optional>
#include <string>

#include "foundation/notifier.h"
#include "widgets/element.h"

namespace quelvo {

struct PendingInvite;

// "SHARED", "PERSONAL / SHARED", "FREE", else "PERSONAL" (never translated).
std::string inviteOfferPlanLabel(const std::string& plan);
// "invite_offer_shared", "invite_offer_choice", "invite_offer_free", else "invite_offer_personal".
std::string inviteOfferPlanKey(const std::string& plan);
// The chip's text: the discount with a percent, else the code; none without a promo code.
std::optional<std::string> inviteOfferChip(const PendingInvite& invite);

class InviteOfferBanner : public StatefulWidget {
 public:
  explicit InviteOfferBanner(std::function<void(BuildContext&)> order)
      : onOrder(std::move(order)) {}
  std::function<void(BuildContext&)> onOrder;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "InviteOfferBanner"; }

  // The account's "invite_banner_enabled" switch (on until an account says otherwise).
  static ValueNotifier<bool>& serverEnabled();
};

}  // namespace quelvo
