// The slot rules of a one-time order of several VPNs, as tables.
#include "utils/one_time_quantity.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quelvo {
namespace {

using Slot = std::optional<std::string>;
using Slots = std::vector<Slot>;

// Fills the slots of an order from the chosen places, counts the gaps and derives the locations to
// send, with each table row passed through all three functions. A second test covers trimming the
// extras and finding the largest quantity a store offers.
TEST(OneTimeQuantity, SlotListsMissingSlotsAndOrderLocations) {
  struct Case {
    std::vector<std::string> primary;
    int quantity;
    Slots extras;
    Slot fallback;
    Slots slots;
    int missing;
    std::vector<std::string> order;
  };
  // Primaries come first and are cut at the quantity, then extras, then empty slots. The fallback
  // fills the first slot when there is no primary. A quantity of 1 gives no slots, and one gap is
  // enough to leave the order list empty.
  const std::vector<Case> cases = {
      {{"A"}, 3, {"P", std::nullopt}, std::nullopt, {"A", "P", std::nullopt}, 1, {}},
      {{"A"}, 3, {}, std::nullopt, {"A", std::nullopt, std::nullopt}, 2, {}},
      {{"A", "B", "C"}, 2, {}, std::nullopt, {"A", "B"}, 0, {"A", "B"}},
      {{"A", "B"}, 1, {"P"}, "F", {}, 0, {}},
      {{}, 2, {}, std::nullopt, {}, 0, {}},
      {{}, 2, {}, "F", {"F", std::nullopt}, 1, {}},
      {{"A"}, 2, {"P"}, std::nullopt, {"A", "P"}, 0, {"A", "P"}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    const Slots slots = oneTimeSlotPlaces(c.primary, c.quantity, c.extras, c.fallback);
    EXPECT_EQ(slots, c.slots) << i;
    EXPECT_EQ(oneTimeSlotsMissing(slots), c.missing) << i;
    EXPECT_EQ(oneTimeOrderLocations(c.primary, c.quantity, c.extras, c.fallback), c.order) << i;
  }
}

TEST(OneTimeQuantity, ExtrasThatFitAndTheStoreMaximum) {
  const std::vector<std::string> extras = {"X", "Y", "Z"};
  // The room is the quantity minus the primaries, counted as at least one.
  const std::vector<std::tuple<int, int, std::vector<std::string>>> fits = {
      {1, 2, {"X"}},    // 4 → 2 with one primary keeps the first extra
      {0, 2, {"X"}},    // no primary counts as one
      {0, 1, {}},       // no room
      {1, 10, extras},  // everything fits
  };
  for (const auto& [primary, quantity, kept] : fits) {
    EXPECT_EQ(oneTimeExtrasFor(extras, primary, quantity), kept) << primary << " " << quantity;
  }
  const std::set<int> offers = {5, 10};
  // The largest offered quantity within the limit wins; when none is offered the answer is 1.
  EXPECT_EQ(storeOneTimeMaxQuantity(20, [&](int q) { return offers.contains(q); }), 10);
  EXPECT_EQ(storeOneTimeMaxQuantity(20, [](int) { return false; }), 1);
  EXPECT_EQ(storeOneTimeMaxQuantity(1, [](int) { return true; }), 1);
}

}  // namespace
}  // namespace quelvo
