#pragma once
// Whether the account's server makes SBP the default payment method of Russian checkouts. The
// switch belongs to the account revision it was read under: after an account switch it is stale
// and the default (on) stands until the new account's information arrives.
#include <cstdint>
#include <optional>

namespace quelvo {

class CheckoutOpenPolicy {
 public:
  // An answer of another revision than the account's current one is dropped.
  static void recordRuSbpV1Default(bool on, int64_t revision);
  // False only for a stored false of the current revision.
  static bool ruSbpV1Default();
  // Makes recordRuSbpV1Default the receiver of the account information's switch.
  static void install();

  static void resetForTest();

 private:
  static inline std::optional<bool> _ruSbpV1Default;
  static inline std::optional<int64_t> _revision;
};

}  // namespace quelvo
