// The public trace answer: any text gives a trace with a non-empty address or nothing, and what it
// gives is bounded by the input.
#include "services/connection_check/connection_trace.h"

#include <string>

#include "fuzz_input.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  if (const auto trace = ConnectionTrace::parse(text)) {
    FUZZ_CHECK(!trace->ip.empty());
    FUZZ_CHECK(trace->ip.size() + trace->country.size() <= size);
  }
  return 0;
}
