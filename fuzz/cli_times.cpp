// The command-line client's times and durations: what parses formats and parses back to the
// same instant or length, and no time converts with undefined behaviour.
#include <string>

#include "fuzz_input.h"
#include "internal/base/times.h"

using namespace quelvovpn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = fuzz::text(data, size);
  if (auto t = base::parseRFC3339(input)) {
    const std::string nano = base::formatRFC3339Nano(*t);
    auto again = base::parseRFC3339(nano);
    FUZZ_CHECK(again && *again == *t);
    (void)base::formatRFC3339(*t);
    (void)t->toWall();
  }
  if (auto d = base::parseDuration(input); d.ok()) {
    auto again = base::parseDuration(base::formatDuration(*d));
    FUZZ_CHECK(again.ok() && *again == *d);
  }
  // Raw instants, as files and claims carry them.
  if (size >= 8) {
    int64_t seconds = 0;
    __builtin_memcpy(&seconds, data, sizeof seconds);
    const base::Time t = base::Time::fromUnix(seconds);
    (void)base::formatRFC3339Nano(t);
    (void)t.toWall();
  }
  return 0;
}
