#pragma once
// What a caller wants the user to buy, as one value: which offer, the term, a promo code, an unpaid
// order to resume, a service to renew, a preselected exit. Links, notices, home and the free
// tariff describe their request this way; the router decides where it really lands.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "models/free_vpn_capabilities.h"

namespace quelvo {

enum class PurchaseTab { personal, shared, free };
std::string_view purchaseTabName(PurchaseTab tab);

struct PurchaseEntry {
  PurchaseTab tab = PurchaseTab::personal;
  bool trial = false;
  std::optional<int> term;
  std::optional<std::string> promo;
  std::optional<std::string> invoice;
  bool resumeUnpaid = false;
  bool renew = false;
  std::optional<std::string> service;
  std::optional<std::string> exitCountry;
  std::optional<std::string> exitCity;
  bool freeRoute = false;
  // Shown on the purchase pages; not part of the entry's identity.
  FreeUpsellPtr upsell;

  PurchaseEntry withExit(std::optional<std::string> country, std::optional<std::string> city) const;
  // For logs only.
  std::string toString() const;
  bool operator==(const PurchaseEntry& other) const;
};

// The free tab without the trial, as the free tariff's own link asks for it.
inline const PurchaseEntry kFreeTabEntry{.tab = PurchaseTab::free};

enum class UpsellAlt { trial, personal };

// Longer texts are refused before they are parsed.
inline constexpr size_t kPurchaseLinkMaxLength = 2048;

// The alternative named by the link's "alt" key, if any.
std::optional<UpsellAlt> upsellAltOf(const std::optional<std::string>& link);
// The purchase request of a purchase, renewal or resume link; none for any other text.
std::optional<PurchaseEntry> purchaseEntryFromUri(const std::optional<std::string>& link);

}  // namespace quelvo

template <>
struct std::hash<quelvo::PurchaseEntry> {
  size_t operator()(const quelvo::PurchaseEntry& entry) const;
};
