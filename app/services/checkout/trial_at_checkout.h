#pragma once
// Whether the backend lets the current account see a trial at checkout. The answer belongs to the
// account revision it was read under: after an account switch it is stale, so `allowed` falls
// back to true and `known` to false until the new account's information arrives.
#include <cstdint>
#include <optional>

#include "foundation/notifier.h"
#include "foundation/task.h"

namespace quelvo {

class TrialAtCheckout {
 public:
  // Grows by one whenever `allowed` changes its value (never on the account switch itself).
  static inline ValueNotifier<int64_t> changes{0};

  // An answer of another revision than the account's current one is dropped.
  static void record(bool allowed, int64_t revision);
  // False only for a stored false of the current revision.
  static bool allowed();
  static bool known();
  // Completes at once: this build fetches nothing for it.
  static Task<void> ensureKnown();
  // Makes record the receiver of the account information's trial-at-checkout switch.
  static void install();

  static void resetForTest();

 private:
  static inline std::optional<bool> _answer;
  static inline std::optional<int64_t> _revision;
};

}  // namespace quelvo
