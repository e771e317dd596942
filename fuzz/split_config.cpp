// The split configuration records: lenient decoding keeps unknown keys and writes them back in
// order, so decode and encode are stable; strict decoding only refuses with DecodeError.
#include <nlohmann/json.hpp>
#include <string>

#include "fuzz_input.h"
#include "kestrix/core/split/config.h"
#include "kestrix/core/split/patterns.h"

namespace split = kestrix::core::split;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = fuzz::text(data, size);
  (void)split::IsNumericID(input);
  (void)split::IsCustomPresetID(input);
  (void)split::IsDomain(input);
  (void)split::IsWildcardDomain(input);
  // Parsed as the callers parse it; the decoder copies what it keeps.
  const split::Json value = split::Json::parse(input, nullptr, false);
  if (value.is_discarded()) return 0;
  try {
    const split::Config config = split::Decode(value, split::UnknownKeys::Keep);
    if (fuzz::shallow(input)) {
      const std::string once = split::Encode(config).dump();
      const split::Config again = split::Decode(split::Json::parse(once), split::UnknownKeys::Keep);
      FUZZ_CHECK(split::Encode(again).dump() == once);
    }
  } catch (const split::DecodeError&) {
  }
  try {
    (void)split::Decode(value, split::UnknownKeys::Refuse);
  } catch (const split::DecodeError&) {
  }
  return 0;
}
