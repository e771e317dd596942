#pragma once
// The device's network fingerprint as the engine's network watch reads it; tests stand in.
#include <optional>
#include <string>

#include "foundation/task.h"
#include "utils/seam.h"

namespace quelvo {

Task<std::optional<std::string>> readNetworkFingerprint();

inline Seam<Task<std::optional<std::string>>()> kestrixNetworkFingerprintRead{
    "KestrixNetworkFingerprint::read", readNetworkFingerprint};

}  // namespace quelvo
