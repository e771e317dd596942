#pragma once
// The scheduler's wall clock as whole milliseconds since the epoch, the form stored records and
// event properties keep.
#include <cstdint>

namespace quelvo {

int64_t wallNowMs();

}  // namespace quelvo
