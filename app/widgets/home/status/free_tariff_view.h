#pragma once
// The fields of the free tariff's records that the home strips and the caption read. The free
// tariff's own records convert into these.
#include <optional>
#include <string>

namespace quelvo {

struct FreeTariffLimitsView {
  std::optional<int> rateMbps, maxClients;
  std::optional<int> freeDaysLeft, periodDays;
  bool freeUnlockedByPaid = false;
  std::optional<std::string> firstHourPromoCode;
  std::optional<int> firstHourDiscountPct;
};

struct FreeUpsellView {
  std::string currency;
  std::string sharedMonth;  // the monthly shared price as text
  // None when empty, or in RUB when the text holds "$".
  std::optional<std::string> sharedMonthSum() const;
};

struct FreeCapabilitiesView {
  bool ready = true;
  std::optional<FreeTariffLimitsView> limits;
  std::string blockedReason;  // e.g. "free_period_expired"
  std::string blockedText;    // the blocked reason described for the user
};

}  // namespace quelvo
