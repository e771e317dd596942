#pragma once
// The scheduler's wall clock (the fake one in tests) as whole milliseconds since the epoch, the
// unit the stored stamps and the wire use.
#include <cstdint>

namespace quelvo {

int64_t wallNowMs();

}  // namespace quelvo
