#pragma once
// What the trial remembers across restarts, each as one JSON text in the preferences: the last
// start (without any server address or secret), the last end shown, the tunnel's IPv6 state and
// the tested route as a cart. Every error of the store or of decoding reads as nothing stored.
#include <cstdint>
#include <optional>
#include <string>

#include "features/nopay/events/nopay_test_cart.h"
#include "features/nopay/models/nopay_messages.h"
#include "features/nopay/models/trial_status.h"
#include "foundation/task.h"

namespace quelvo {

inline constexpr const char* kNopayStartLastKey = "nopay_start_last";
inline constexpr const char* kNopayEndShownLastKey = "nopay_end_shown_last";
inline constexpr const char* kNopayIpv6LastKey = "nopay_ipv6_last";

class NopayStartMemory {
 public:
  // Every candidate's host is stored as "-" and its port as 22; the secret is never stored.
  static Task<void> save(NopayStart start);
  // The start saved for that trial, with an empty secret; none otherwise.
  static Task<std::optional<NopayStart>> load(int64_t trialId);
  // A non-empty key is stored; none or "" removes it.
  static Task<void> saveEndShownFor(std::optional<std::string> key);
  static Task<std::optional<std::string>> loadEndShownFor();
  static Task<void> clear();

  static NopayOrderedJson recordOf(const NopayStart& start);
  static std::optional<NopayStart> startOf(const NopayJson& record, int64_t trialId);
};

struct NopayIpv6Recall {
  NopayIpv6State state;
  std::optional<bool> profile;
  bool operator==(const NopayIpv6Recall&) const = default;
};

class NopayIpv6Memory {
 public:
  static Task<void> save(int64_t trialId, NopayIpv6Recall recall);
  static Task<std::optional<NopayIpv6Recall>> load(int64_t trialId);
  static Task<void> clear();
};

class NopayTestCartMemory {
 public:
  static Task<void> save(NopayTestCart cart);
  // A cart saved at most seven days before `nowMs`; an older one stays stored.
  static Task<std::optional<NopayTestCart>> load(int64_t nowMs);
  static Task<void> clear();
};

}  // namespace quelvo
