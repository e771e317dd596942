#pragma once
// Paying part of a checkout from the referral balance: the rule and the check-box row with its
// breakdown (from the balance, by the gateway, left on the balance).
#include <functional>
#include <string>

#include "widgets/basic.h"

namespace quelvo {

// The part of the total paid from the balance, in dollars and whole cents: all of it when the
// balance covers it, else at most the total less 1.00 (never below 0); 0 when not in use.
double referralBonusAmount(bool use, double balance, double total);
// "$" and two decimals, a minus after the "$" ("$-5.00").
std::string referralBonusMoney(double amount);

struct ReferralBonusPaymentOptions {
  Key key;
  double balance = 0;
  double total = 0;
  bool use = false;
  bool disabled = false;
  std::function<void(bool)> onChanged;
};

class ReferralBonusPayment : public StatelessWidget {
 public:
  ReferralBonusPaymentOptions o;
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "ReferralBonusPayment"; }
};
Widget MakeReferralBonusPayment(ReferralBonusPaymentOptions options);

}  // namespace quelvo
