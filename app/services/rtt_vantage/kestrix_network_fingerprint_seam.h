#pragma once
// The device's network fingerprint as the engine's network watch reads it. Until that watch is
// built in, the fingerprint is unknown and no measurement gets a vantage context.
#include <optional>
#include <string>

#include "foundation/task.h"
#include "utils/seam.h"

namespace quelvo {

Task<std::optional<std::string>> unknownNetworkFingerprint();

inline Seam<Task<std::optional<std::string>>()> kestrixNetworkFingerprintRead{
    "KestrixNetworkFingerprint::read", unknownNetworkFingerprint};

}  // namespace quelvo
