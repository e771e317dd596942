// The trial backend's error bodies: any body, header and status give an error record with a
// code and an advice, never a failure, and never a client-side code from the wire.
#include "features/nopay/models/nopay_error.h"

#include <string>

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
  (void)e.isSwitchTooSoon();
  FUZZ_CHECK(e.toString().starts_with("NopayError("));
  return 0;
}
