#pragma once
// The sheet of an order of shared VPNs that asked for more places than the location has: take
// fewer, another city, wait while more capacity is prepared, or give up.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "models/shared_capacity.h"
#include "services/my_api/data_or_failure.h"
#include "widgets/element.h"

namespace quelvo {

enum class SharedCapacityChoice { retry, anotherCity, close, canceled };

struct SharedCapacityResult {
  SharedCapacityChoice choice = SharedCapacityChoice::close;
  std::optional<int64_t> count;  // the places to order instead
  bool operator==(const SharedCapacityResult&) const = default;
};

inline constexpr auto kSharedCapacityPollInterval = std::chrono::seconds(15);
inline constexpr auto kSharedCapacityReadyDelay = std::chrono::milliseconds(1600);

// The backend calls of the wait (the account's own by default).
struct SharedCapacityCalls {
  std::function<Task<DataOrFailure<SharedCapacityRequest>>(int64_t id)> poll;
  std::function<Task<bool>(int64_t id)> cancel;
  static SharedCapacityCalls account();
};

struct SharedCapacitySheetOptions {
  SharedCapacityAnswer answer;
  bool canTakeFewer = false;
  SharedCapacityCalls calls = SharedCapacityCalls::account();
  std::function<void(SharedCapacityResult)> onDone;
};

Widget MakeSharedCapacitySheet(SharedCapacitySheetOptions options);

// A dismissed sheet answers close.
Task<SharedCapacityResult> showSharedCapacitySheet(
    BuildContext& context, SharedCapacityAnswer answer, bool canTakeFewer,
    SharedCapacityCalls calls = SharedCapacityCalls::account());

// key + "." + the plural category of count, with "count": exact 0, 1 and 2 take "zero", "one" and
// "two" where the language uses them (Arabic has all three), else the language's rules.
std::string sharedCapacityPlural(const std::string& key, int64_t count);
// The key that text is read from.
std::string sharedCapacityPluralKey(const std::string& key, int64_t count);

}  // namespace quelvo
