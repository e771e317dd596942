// The referral programme's records as the backend sends them: the summary, people, rewards and
// payouts. Any JSON gives a record or none without failing, and what the records promise holds.
// A "price" with a "promo" percent formats as the invite sheet's price, and the same text read
// as the stored invite frequency counts on and answers whether it is due.
#include <string>

#include "foundation/json_util.h"
#include "fuzz_input.h"
#include "models/referral.h"
#include "services/invite_after_payment.h"
#include "services/my_api/referral_api.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  const nlohmann::json value = parseJsonBounded(text);
  if (value.is_discarded()) return 0;

  const nlohmann::json* price = jsonMember(value, "price");
  if (price != nullptr && price->is_number()) {
    const InviteTariffPrices prices{std::nullopt, std::nullopt, "USD"};
    const auto promo = jsonMember(value, "promo");
    const int64_t percent = promo ? jsonInteger(*promo).value_or(0) : 0;
    if (const auto shown = prices.format(price->get<double>(), percent))
      FUZZ_CHECK(shown->starts_with("$"));
  }
  const InviteFrequency frequency = InviteFrequency::decode(text);
  const auto now = std::chrono::system_clock::time_point(std::chrono::hours(493000));
  (void)frequency.due(now, "personal");
  FUZZ_CHECK(frequency.shown(now, "personal").shows >= frequency.shows);
  (void)frequency.closed(false);

  if (auto s = ReferralSummary::fromJson(value)) {
    FUZZ_CHECK(!s->code.empty());
    for (const auto& tier : s->tiers) FUZZ_CHECK(tier.level > 0 && tier.rateBps > 0);
    for (const auto& option : s->invitePlans) FUZZ_CHECK(!option.plan.empty());
    if (s->inviteePromo)
      FUZZ_CHECK(!s->inviteePromo->code.empty() && s->inviteePromo->percent >= 1 &&
                 s->inviteePromo->percent <= 99);
    if (s->weeklyPayout) {
      FUZZ_CHECK(s->weeklyPayout->threshold > 0);
      FUZZ_CHECK(s->weeklyPayout->walletShort().has_value() ==
                 s->weeklyPayout->walletAddress.has_value());
    }
    if (s->invitePlan)
      FUZZ_CHECK(InvitePlan::fromLink(jsonMember(value, "invite_plan")) == s->invitePlan);
    (void)s->ratePercent();
  }
  const std::optional<nlohmann::json> body = value;
  for (const auto& reward : ReferralApi::_referralList<ReferralReward>(body))
    FUZZ_CHECK(!reward.kind || *reward.kind == "first" || *reward.kind == "repeat");
  (void)ReferralApi::_referralList<ReferralPerson>(body);
  for (const auto& payout : ReferralApi::_referralList<ReferralPayout>(body))
    FUZZ_CHECK(payout.isOpen() == (payout.status == "requested"));
  if (value.is_number()) {
    if (auto text = ReferralApi::_payoutAmountText(value.get<double>())) {
      const nlohmann::json back = nlohmann::json::parse(*text, nullptr, false);
      FUZZ_CHECK(back.is_number() && back.get<double>() == value.get<double>());
    }
  }
  return 0;
}
