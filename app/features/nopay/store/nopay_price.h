#pragma once
// The shared price records of the trial: the state a shown price is in, the home card state of an
// offer, the inputs a price sentence is made from and one price sentence with its built-in text.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "features/nopay/models/nopay_json.h"
#include "features/nopay/models/nopay_offer.h"
#include "localization/translations.h"

namespace quelvo {

enum class NopayPriceState { fresh, cached, skeleton, missing };

template <>
struct NopayWire<NopayPriceState> {
  static constexpr std::array<std::pair<NopayPriceState, std::string_view>, 4> kNames{{
      {NopayPriceState::fresh, "fresh"},
      {NopayPriceState::cached, "cached"},
      {NopayPriceState::skeleton, "skeleton"},
      {NopayPriceState::missing, "missing"},
  }};
};

enum class NopayCardState { hidden, offer, busy, returnWindow };

// What a price sentence is made from: the offer's hint and what the store said of it.
struct NopayPriceInputs {
  PriceHint hint;
  std::string store;  // the app store's display name
  std::optional<std::string> storeOne;
  std::optional<std::string> storePair;
  bool storeTrialAvailable = false;
  std::string countryCode;
  bool applePayAvailable = false;

  // Store route: the store's text trimmed (none when blank); else the hint's amount, a blank and
  // the currency (none when the amount is empty).
  std::optional<std::string> onePrice() const;
  std::optional<std::string> pairPrice() const;
  // The store's trial flag on the store route, else the hint's.
  bool trialAvailable() const;
  bool isStore() const { return hint.route == NopayPriceRoute::store; }
  // A gateway trial where the country is Russia or not known.
  bool showRubleNote() const;
  // A gateway that takes Russian cards and the fast payment system.
  bool isRuGateway() const;
  bool isApplePayGateway() const;
  static std::optional<std::string> _blankToNull(const std::optional<std::string>& text);
};

// One price sentence: its translation key, its built-in text with "{name}" placeholders and the
// named arguments.
struct NopayPriceLine {
  std::string key;
  std::string ru;
  TrNamedArgs args;

  // The built-in text with every placeholder filled.
  std::string textRu() const;
  // Arguments compare as a set: their order does not matter.
  bool operator==(const NopayPriceLine& other) const;
  // "NopayPriceLine(<key>: <textRu>)".
  std::string toString() const;
};

struct NopayPriceLineHash {
  size_t operator()(const NopayPriceLine& line) const;
};

// The price sentences of one offer; `home`: the pair's entry lies in the user's own country.
struct NopayPriceStrings {
  NopayPriceInputs inputs;
  bool home = true;

  std::optional<NopayPriceLine> trial() const;
  std::optional<NopayPriceLine> pairTrial() const;
  NopayPriceLine keepOne() const;
  NopayPriceLine keepPair() const;
  NopayPriceLine keepPairShort() const;
  std::optional<NopayPriceLine> afterTestOne() const;
  std::optional<NopayPriceLine> afterTestPair() const;
  std::optional<NopayPriceLine> perMonthOne() const;
  std::optional<NopayPriceLine> perMonthPair() const;
  std::optional<NopayPriceLine> pairFootnote() const;

 private:
  // Away from home: "_near" keys and "рядом с вами" for "в вашей стране".
  NopayPriceLine _entry(NopayPriceLine line) const;
};

}  // namespace quelvo
