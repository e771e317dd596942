#pragma once
// Whether the account's server makes SBP the default payment method of Russian checkouts, and the
// checkout A/B label that checkout events carry. Both belong to the account revision they were read
// under: after an account switch they are stale and the defaults (SBP on, no label) stand until the
// new account's information arrives.
#include <cstdint>
#include <optional>
#include <string>

namespace quelvo {

class CheckoutOpenPolicy {
 public:
  // An answer of another revision than the account's current one is dropped.
  static void recordRuSbpV1Default(bool on, int64_t revision);
  // False only for a stored false of the current revision.
  static bool ruSbpV1Default();
  // The account's "checkout_ab" label; an answer of another revision is dropped.
  static void recordCheckoutAb(const std::string& label, int64_t revision);
  // The label of the current revision, else the empty text.
  static std::string checkoutAb();
  // Makes recordRuSbpV1Default and recordCheckoutAb the receivers of the account information's
  // switches.
  static void install();

  static void resetForTest();

 private:
  static inline std::optional<bool> _ruSbpV1Default;
  static inline std::optional<int64_t> _revision;
  static inline std::string _checkoutAb;
  static inline std::optional<int64_t> _checkoutAbRevision;
};

}  // namespace quelvo
