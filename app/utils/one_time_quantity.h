#pragma once
// The slots of a one-time order of several VPNs: how many there are, which still lack a place,
// the places sent with the order, the extras that still fit a new quantity, and the largest
// quantity a store offers. Generic over whatever the host names a place with.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace quelvo {

// One entry per VPN, in slot order; an absent entry has no place yet. Empty when the order has no
// slot rows (a quantity of 1 or less, or nothing to start from).
template <class Place>
std::vector<std::optional<Place>> oneTimeSlotPlaces(const std::vector<Place>& primary, int quantity,
                                                    const std::vector<std::optional<Place>>& extras,
                                                    const std::optional<Place>& fallback) {
  std::vector<Place> base = primary;
  if (base.empty() && fallback) base.push_back(*fallback);
  if (quantity <= 1 || base.empty()) return {};
  const auto count = static_cast<size_t>(quantity);
  std::vector<std::optional<Place>> slots;
  for (size_t i = 0; i < base.size() && i < count; ++i) slots.emplace_back(base[i]);
  for (size_t added = 0; slots.size() < count; ++added) {
    slots.push_back(added < extras.size() ? extras[added] : std::nullopt);
  }
  return slots;
}

template <class Place>
int oneTimeSlotsMissing(const std::vector<std::optional<Place>>& slots) {
  return static_cast<int>(
      std::count_if(slots.begin(), slots.end(), [](const std::optional<Place>& p) { return !p; }));
}

// The complete slot list, or empty while a slot has no place.
template <class Place>
std::vector<Place> oneTimeOrderLocations(const std::vector<Place>& primary, int quantity,
                                         const std::vector<std::optional<Place>>& extras,
                                         const std::optional<Place>& fallback) {
  const auto slots = oneTimeSlotPlaces(primary, quantity, extras, fallback);
  if (slots.empty() || oneTimeSlotsMissing(slots) > 0) return {};
  std::vector<Place> out;
  for (const auto& p : slots) out.push_back(*p);
  return out;
}

// The extras that still fit the quantity, counting at least one primary location.
template <class Extra>
std::vector<Extra> oneTimeExtrasFor(const std::vector<Extra>& extras, int primaryCount,
                                    int quantity) {
  const int room = quantity - std::max(primaryCount, 1);
  if (room < 1) return {};
  if (static_cast<size_t>(room) < extras.size()) {
    return std::vector<Extra>(extras.begin(), extras.begin() + room);
  }
  return extras;
}

// The largest quantity from limit down to 2 that the store offers, else 1.
inline int storeOneTimeMaxQuantity(int limit, const std::function<bool(int)>& offered) {
  for (int quantity = limit; quantity >= 2; --quantity) {
    if (offered && offered(quantity)) return quantity;
  }
  return 1;
}

}  // namespace quelvo
