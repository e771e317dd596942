/*
 * Turns one offer's price inputs into sentences, each with a translation key, a built-in Russian
 * text and the arguments for its placeholders. The price comes from onePrice or pairPrice, and its
 * absence steers each method: some return no sentence, others switch to wording without an amount.
 * Trial sentences also pick a variant by payment route, and those naming the entry country pass
 * through _entry. A placeholder in a text needs an argument of the same name, or textRu shows it
 * with its braces.
 */
#include <string>
#include <utility>

#include "features/nopay/store/nopay_price.h"
#include "models/lenient_text.h"

namespace quelvo {

namespace {

NopayPriceLine nopayLine(std::string key, std::string ru, TrNamedArgs args = {}) {
  return NopayPriceLine{std::move(key), std::move(ru), std::move(args)};
}

// A gateway trial's sentence (its key and built-in text) for each way the gateway takes the
// payment.
struct NopayGatewayLines {
  // In each pair the first part is the key and the second the text, so the two are always chosen
  // together.
  std::pair<const char*, const char*> applePay;
  std::pair<const char*, const char*> ruGateway;
  std::pair<const char*, const char*> card;
};

// Meant for gateway offers: on the store route both checks are false and the card wording would
// come out, so callers deal with the store first.
NopayPriceLine nopayGatewayLine(const NopayPriceInputs& inputs, const std::string& price,
                                const NopayGatewayLines& lines) {
  // The Apple Pay check already excludes the Russian gateway, so a Russian user with Apple Pay
  // gets the ruGateway wording. Card is what remains.
  const auto& [key, ru] = inputs.isApplePayGateway() ? lines.applePay
                          : inputs.isRuGateway()     ? lines.ruGateway
                                                     : lines.card;
  return nopayLine(key, ru, {{"price", price}});
}

}  // namespace

NopayPriceLine NopayPriceStrings::_entry(NopayPriceLine line) const {
  if (home) return line;
  // Key and text change together, so a translation and the built-in text say the same thing.
  // "nopay.a1.price_keep_pair" becomes "nopay.a1.price_keep_pair_near".
  line.key += "_near";
  line.ru = replaceAllText(std::move(line.ru), "в вашей стране", "рядом с вами");
  return line;
}

std::optional<NopayPriceLine> NopayPriceStrings::trial() const {
  const auto price = inputs.onePrice();
  // A trial without a known price is not offered, because the sentence has to state what is
  // charged after the 7 days.
  if (!inputs.trialAvailable() || !price) return std::nullopt;
  // Returning here keeps store offers out of the gateway wording below, and this is the one trial
  // sentence that needs the store's name.
  if (inputs.isStore()) {
    return nopayLine("nopay.a1.price_trial_store",
                     "Или 7 дней без оплаты в {store}, потом {price} в месяц. Отменить можно в "
                     "любой момент.",
                     {{"store", inputs.store}, {"price", *price}});
  }
  return nopayGatewayLine(
      inputs, *price,
      {.applePay = {"nopay.a1.price_trial_apple_pay",
                    "Или 7 дней без оплаты: оформите подписку в Apple Pay, первое списание через "
                    "7 дней — {price} в месяц. Отменить можно в любой момент."},
       .ruGateway = {"nopay.a1.price_trial_gateway",
                     "Или 7 дней без оплаты: привяжете карту или СБП, первое списание через 7 "
                     "дней — {price} в месяц. Отменить можно в любой момент."},
       .card = {"nopay.a1.price_trial_gateway_card",
                "Или 7 дней без оплаты: привяжете карту, первое списание через 7 дней — {price} "
                "в месяц. Отменить можно в любой момент."}});
}

std::optional<NopayPriceLine> NopayPriceStrings::pairTrial() const {
  const auto price = inputs.pairPrice();
  // The pair trial exists only on a gateway, so the store route gives none even when the store has
  // a pair price. With the store ruled out, the hint's own trial flag is the one that counts.
  if (inputs.isStore() || !inputs.hint.pairAvailable || !inputs.hint.trialAvailable || !price) {
    return std::nullopt;
  }
  return nopayGatewayLine(
      inputs, *price,
      {.applePay = {"nopay.a1.price_pair_trial_apple_pay",
                    "Или 7 дней без оплаты — на оба VPN: оформите подписку в Apple Pay, первое "
                    "списание через 7 дней — {price} в месяц. Отменить можно в любой момент."},
       .ruGateway = {"nopay.a1.price_pair_trial",
                     "Или 7 дней без оплаты — на оба VPN: привяжете карту или СБП, первое "
                     "списание через 7 дней — {price} в месяц. Отменить можно в любой момент."},
       .card = {"nopay.a1.price_pair_trial_card",
                "Или 7 дней без оплаты — на оба VPN: привяжете карту, первое списание через 7 "
                "дней — {price} в месяц. Отменить можно в любой момент."}});
}

// Always gives a sentence, so a caller need not handle an empty result; without a price the text
// points to {store} for it.
NopayPriceLine NopayPriceStrings::keepOne() const {
  if (const auto price = inputs.onePrice()) {
    return nopayLine("nopay.a1.price_keep_one", "Личный VPN в той же стране · {price} в месяц",
                     {{"price", *price}});
  }
  return nopayLine("nopay.a1.price_keep_one_missing",
                   "Личный VPN в той же стране · цену покажет {store} перед оплатой",
                   {{"store", inputs.store}});
}

NopayPriceLine NopayPriceStrings::keepPair() const {
  if (const auto price = inputs.pairPrice()) {
    return _entry(nopayLine("nopay.a1.price_keep_pair",
                            "Вход в вашей стране и выход · 2 VPN · {price} в месяц",
                            {{"price", *price}}));
  }
  // The text has no placeholder, so no arguments are passed. It still goes through _entry, since
  // it names the entry country as well.
  return _entry(nopayLine("nopay.a1.price_keep_pair_unknown",
                          "Вход в вашей стране и выход · 2 VPN · цену покажем до оплаты"));
}

// Does not use _entry: neither text mentions the country, so there is no "_near" form of these
// keys.
NopayPriceLine NopayPriceStrings::keepPairShort() const {
  if (const auto price = inputs.pairPrice()) {
    return nopayLine("nopay.a1.price_keep_pair_short", "2 VPN · {price} в месяц",
                     {{"price", *price}});
  }
  return nopayLine("nopay.a1.price_keep_pair_short_unknown", "2 VPN · цену покажем до оплаты");
}

std::optional<NopayPriceLine> NopayPriceStrings::afterTestOne() const {
  const auto price = inputs.onePrice();
  // Unlike the keep sentences, this one has no wording without an amount, so a missing price means
  // no sentence.
  if (!price) return std::nullopt;
  return nopayLine("nopay.a1.price_after_test_one", "После теста — 1 VPN, {price} в месяц.",
                   {{"price", *price}});
}

std::optional<NopayPriceLine> NopayPriceStrings::afterTestPair() const {
  const auto price = inputs.pairPrice();
  if (!price) return std::nullopt;
  return nopayLine("nopay.a1.price_after_test_pair", "После теста — 2 VPN, {price} в месяц.",
                   {{"price", *price}});
}

std::optional<NopayPriceLine> NopayPriceStrings::perMonthOne() const {
  const auto price = inputs.onePrice();
  if (!price) return std::nullopt;
  // With "299 RUB" this reads "299 RUB/мес". The pair's text is identical, but its key differs, so
  // the two lines never compare equal.
  return nopayLine("nopay.a1.price_per_month_one", "{price}/мес", {{"price", *price}});
}

std::optional<NopayPriceLine> NopayPriceStrings::perMonthPair() const {
  const auto price = inputs.pairPrice();
  if (!price) return std::nullopt;
  return nopayLine("nopay.a1.price_per_month_pair", "{price}/мес", {{"price", *price}});
}

std::optional<NopayPriceLine> NopayPriceStrings::pairFootnote() const {
  // Three outcomes: no pair on offer gives nothing, a pair with a price names it, and a pair
  // without one promises to show it before payment. Checking the offer first keeps that promise
  // from appearing where no pair can be bought.
  if (!inputs.hint.pairAvailable) return std::nullopt;
  if (const auto price = inputs.pairPrice()) {
    return _entry(nopayLine("nopay.a1.price_pair_footnote",
                            "Через вход в вашей стране — это 2 VPN: вход и выход. Если решите "
                            "оставить, {price} в месяц — покажем до оплаты",
                            {{"price", *price}}));
  }
  return _entry(nopayLine("nopay.a1.price_pair_footnote_unknown",
                          "Через вход в вашей стране — это 2 VPN: вход и выход. Если решите "
                          "оставить, цену покажем до оплаты"));
}

}  // namespace quelvo
