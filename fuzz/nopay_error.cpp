// The trial backend's error bodies: any body, header and status give an error record with a
// code and an advice, never a failure, and never a client-side code from the wire; the call
// engine's waits from it stay within their caps.
#include "features/nopay/models/nopay_error.h"

#include <string>

#include "features/nopay/api/nopay_api.h"
#include "foundation/json_util.h"
#include "fuzz_input.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int status = 100 + (data[0] * 256 + data[1]) % 500;
  const std::string text = fuzz::text(data + 2, size - 2);
  const nlohmann::json value = parseJsonBounded(text);
  const nlohmann::json body = value.is_discarded() ? nlohmann::json() : value;

  const NopayError e =
      NopayError::fromResponse(body, {{"retry-after", text.substr(0, 24)}}, status);
  FUZZ_CHECK(e.httpStatus() == status);
  FUZZ_CHECK(!isClientSide(e.code()) || e.code() == NopayErrorCode::unknown);
  (void)e.action();
  if (const auto wait = e.retryAfter()) FUZZ_CHECK(wait->count() >= 0);
  // The call engine's waits before the next try stay within their caps.
  const Duration busy = NopayApi::busyWait(e.retryAfter());
  FUZZ_CHECK(busy >= Duration::zero() && busy <= std::chrono::seconds(2));
  FUZZ_CHECK(NopayApi::rateLimitBackoff(0, e.retryAfter()) <= std::chrono::seconds(60));
  (void)e.isSwitchTooSoon();
  FUZZ_CHECK(e.toString().starts_with("NopayError("));
  return 0;
}
