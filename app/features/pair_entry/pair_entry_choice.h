#pragma once
// What the entry choice shows and does, apart from its view: the texts of refusals and periods,
// the shown price, the operation id of a free order, the package a paid entry is bought as, and
// the choice's state (the chosen kind, the free order under way, its error).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/notifier.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "models/pair_entry.h"
#include "models/vpn_package_model.h"

namespace quelvo {

// The text key of an unavailable option's reason ("pe_unavail_generic" for any other or none).
std::string pairEntryUnavailableText(const std::optional<std::string>& reason);
// The refusal's own unavailable text for "kind_unavailable" with a reason, else "pe_order_error".
std::string pairEntryOrderError(const EntryOrderResult* result);
// "pe_per_year", "pe_per_months" with the term above 1, else "pe_per_month"; translated.
std::string pairEntryPeriodLabel(const EntryOption& option);
// The applied promotion's own price, else the list price.
std::optional<EntryMoney> pairEntryShownPrice(const EntryOption& option);
bool pairEntryPriceIsFree(const std::optional<EntryMoney>& price);
// The first available region, or none.
const EntryRegion* pairEntryFirstAvailableRegion(const EntryOption& option);

// Below 2^30; libsodium's uniform draw unless a test puts its own.
using PairEntryRandom = std::function<uint32_t(uint32_t upperBound)>;
PairEntryRandom& pairEntryRandom();
// "pe-" + microseconds since the epoch + "-" + a random integer below 2^30.
std::string newEntryOperationId(WallTime now);

// The package a paid entry is bought as: the order's group id (else "RU"), the chosen region's
// names (else Russia's), one pricing of the order and the list price.
VpnPackage pairEntryPackage(const EntryOption& option, const std::optional<std::string>& region);

// The choice of one exit's entry kind. Made once per page: its operation id stays for every try.
class PairEntryChoiceState : public ChangeNotifier {
 public:
  explicit PairEntryChoiceState(EntryOptions options);
  ~PairEntryChoiceState() override { *alive_ = false; }

  const EntryOptions& options() const { return options_; }
  EntryKind kind() const { return kind_; }
  bool busy() const { return busy_; }
  const std::optional<std::string>& errorKey() const { return errorKey_; }
  const std::string& operationId() const { return operationId_; }
  const EntryOption* chosen() const { return options_.option(kind_); }
  // Only an available option's kind can be chosen; it clears the error.
  void select(EntryKind kind);
  bool canSubmit() const;
  // The button's label, translated.
  std::string actionLabel(bool store) const;
  // The free order: true once the entry is on and the exit's options were refreshed. Nothing
  // while one runs or the choice is not an available free option.
  Task<bool> orderFree();

 private:
  EntryOptions options_;
  EntryKind kind_;
  bool busy_ = false;
  std::optional<std::string> errorKey_;
  std::string operationId_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quelvo
