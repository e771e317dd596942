#pragma once
// The trial the signed-in account ran last, asked of the main backend when no test cart is
// remembered for it, as a test cart. Process-wide: a 404 turns it off, a definite answer is kept
// per account, and a failed ask waits 30 s before the next.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "features/nopay/events/nopay_test_cart.h"
#include "foundation/task.h"
#include "services/my_api/nopay_last_test_call.h"

namespace quelvo {

// Two letters A to Z, neither "ZZ" nor "XX", after trimming and upper-casing; else none.
std::optional<std::string> nopayIsoCountry(const std::string& text);

class NopayLastTest {
 public:
  using Answer = std::optional<NopayLastTestReply>;
  using Request = std::function<Task<Answer>()>;

  static Task<std::optional<NopayTestCart>> fetch(std::string accountKey, int64_t nowMs);
  static std::optional<NopayTestCart> parse(const NopayJson& answer, const std::string& accountKey,
                                            int64_t nowMs);
  // The lookup (MyAPI::nopayLastTest unless replaced) and whether a token is held.
  static Request& request();
  static std::function<bool()>& signedIn();
  static bool enabled();
  static void resetForTest();
};

}  // namespace quelvo
