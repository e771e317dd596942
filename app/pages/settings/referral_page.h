#pragma once
// The referral programme: level and rates, the invitation (link, code, QR, share, the tariff it
// offers and the invitee discount), the money (balance, pending, reserved payments, spending on
// services, payouts) and the lists of invited people, rewards and payouts.
#include <optional>
#include <string>
#include <vector>

#include "models/referral.h"
#include "models/vpn_package_model.h"
#include "pages/settings/settings_seams.h"  // kReferralPageRoute
#include "widgets/element.h"

namespace quelvo {

class ReferralPage : public StatefulWidget {
 public:
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "ReferralPage"; }
};
Widget MakeReferralPage();

// "$" and the amount with two decimals.
std::string referralMoney(double amount);
// The link without a leading "http://" or "https://".
std::string referralLinkWithoutScheme(const std::string& link);
// The tab area's height for the longest list: 160 when empty, else min(74 × n + 16, 460).
double referralTabHeight(size_t longest);
// One source per price of every package, in catalogue order: "term" as an integer (1 when it
// does not parse), × 12 for a period beginning with "year".
std::vector<VpnPricingSource> referralPricingSources(const std::vector<VpnCountry>& catalog);
// A reserved payment's URL may be resumed: it parses with the scheme https (in any case).
bool referralResumable(const std::string& url);
// A payout amount as typed: trimmed, every "," read as ".", then a decimal number (sign and
// exponent allowed); anything else, "nan" and "inf" included, is 0.
double referralPayoutAmount(const std::string& text);

}  // namespace quelvo
