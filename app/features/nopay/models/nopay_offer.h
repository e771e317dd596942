#pragma once
// What the trial offers and at which price: the offer answer with its refusal reason, audience
// and return window; the price hint of an offer or a start answer with its store products; and
// the price the user was shown, which the start request carries.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "features/nopay/models/door.h"
#include "features/nopay/models/nopay_json.h"
#include "features/nopay/models/trial_status.h"

namespace quelvo {

// A contract this client speaks: "nopay-1" or "nopay-1.<minor>".
bool nopayContractSupported(std::string_view contract);

enum class NopayOfferReason {
  control,
  used,
  disabled,
  country,
  minBuild,
  busy,
  platform,
  needKey,
  hasService,
};

template <>
struct NopayWire<NopayOfferReason> {
  static constexpr std::array<std::pair<NopayOfferReason, std::string_view>, 9> kNames{{
      {NopayOfferReason::control, "control"},
      {NopayOfferReason::used, "used"},
      {NopayOfferReason::disabled, "disabled"},
      {NopayOfferReason::country, "country"},
      {NopayOfferReason::minBuild, "min_build"},
      {NopayOfferReason::busy, "busy"},
      {NopayOfferReason::platform, "platform"},
      {NopayOfferReason::needKey, "need_key"},
      {NopayOfferReason::hasService, "has_service"},
  }};
};

// None gives none; an unknown text gives `disabled`.
std::optional<NopayOfferReason> nopayOfferReasonFromWire(const std::optional<std::string>& text);

enum class NopayAudience { guest, signedInNoService };

template <>
struct NopayWire<NopayAudience> {
  static constexpr std::array<std::pair<NopayAudience, std::string_view>, 2> kNames{{
      {NopayAudience::guest, "guest"},
      {NopayAudience::signedInNoService, "signed_in_no_service"},
  }};
};

// `unknown` is what an unrecognised route reads as; it is written back as "none" yet is not
// equal to `none`.
enum class NopayPriceRoute { gateway, store, none, unknown };

template <>
struct NopayWire<NopayPriceRoute> {
  static constexpr std::array<std::pair<NopayPriceRoute, std::string_view>, 4> kNames{{
      {NopayPriceRoute::gateway, "gateway"},
      {NopayPriceRoute::store, "store"},
      {NopayPriceRoute::none, "none"},
      {NopayPriceRoute::unknown, "none"},
  }};
};

struct NopayStoreProducts {
  std::string one;
  std::optional<std::string> oneTrialIos;
  std::optional<std::string> oneTrialAndroidOffer;
  std::optional<std::string> pair;

  // Fails unless "one" is a non-empty text.
  static NopayStoreProducts fromJson(const NopayJson& map);
  NopayOrderedJson toJson() const;
  bool operator==(const NopayStoreProducts&) const = default;
};

struct PriceHint {
  NopayPriceRoute route = NopayPriceRoute::unknown;
  std::string currency = "USD";
  std::string one;
  std::string pair;
  int64_t trialDays = 7;
  bool trialAvailable = false;
  bool pairAvailable = false;
  std::optional<NopayStoreProducts> storeProducts;

  // Fails where the store products fail.
  static PriceHint fromJson(const NopayJson& map);
  NopayOrderedJson toJson() const;
  bool operator==(const PriceHint&) const = default;
};

struct PriceHintHash {
  std::size_t operator()(const PriceHint& hint) const;
};

struct NopayReturnWindow {
  bool open = false;
  std::optional<NopayTime> endedAt;
  std::optional<int64_t> usedS;
  std::optional<NopayMode> mode;
  std::optional<NopayRouteNode> exit;
  std::optional<NopayRouteNode> entry;
  bool bonusAvailable = false;
  std::optional<NopayTime> closesAt;

  static NopayReturnWindow fromJson(const NopayJson& map);
  NopayOrderedJson toJson() const;
  // Open, with an exit that names something (a cid, a country, a city or a label).
  bool actionable() const;
  bool operator==(const NopayReturnWindow&) const = default;
};

struct NopayOffer {
  std::string contract;
  bool eligible = false;
  std::optional<NopayOfferReason> reason;
  std::optional<NopayFlow> flow;
  std::optional<std::string> arm;
  std::optional<NopayAudience> audience;
  std::optional<int64_t> minutes;
  std::optional<std::string> offerId;
  int64_t offerTtlS = 86400;
  std::optional<PriceHint> priceHint;
  NopayDoorsScope doorsScope = NopayDoorsScope::nopay;
  NopayReturnWindow returnWindow;
  std::optional<NopayTime> serverNow;

  // Fails only where the price hint fails.
  static NopayOffer fromJson(const NopayJson& map);
  NopayOrderedJson toJson() const;
  bool contractSupported() const { return nopayContractSupported(contract); }
  bool needsKey() const { return !eligible && reason == NopayOfferReason::needKey; }
  bool operator==(const NopayOffer&) const = default;
};

struct NopayPriceShown {
  std::string currency;
  std::string one;
  std::string pair;
  std::string route;
  bool trialAvailable = false;
  bool pairShown = false;
  std::optional<std::string> storePriceOne;
  std::optional<std::string> storePricePair;

  NopayOrderedJson toJson() const;
  bool operator==(const NopayPriceShown&) const = default;
};

}  // namespace quelvo
