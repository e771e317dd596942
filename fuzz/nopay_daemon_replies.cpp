// The daemon's trial replies and the trial backend's events answer: any JSON gives a tunnel
// state, a key or "key_invalid", an events result and an OS code, never another failure.
#include <string>

#include "features/nopay/api/nopay_api.h"
#include "features/nopay/native/nopay_keys.h"
#include "features/nopay/native/nopay_native.h"
#include "foundation/json_util.h"
#include "fuzz_input.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  const nlohmann::json value = parseJsonBounded(text);
  if (value.is_discarded()) return 0;

  const NopayTunnelState state = DaemonNopayNative::stateOf(value);
  FUZZ_CHECK(!state.connected || state.active);
  if (state.stoppedAtMs) FUZZ_CHECK(*state.stoppedAtMs >= 0);
  try {
    const NopayTestKey key = DaemonNopayKeyProvider::keyOf(value);
    FUZZ_CHECK(!key.keyId.empty() && key.publicKey.starts_with("ssh-ed25519 "));
  } catch (const NopayNativeException& e) {
    FUZZ_CHECK(e.code() == "key_invalid");
  }
  (void)NopayEventsResult::fromJson(value);
  (void)NopayNativeException("other", text.substr(0, 16), value).osCode();
  return 0;
}
