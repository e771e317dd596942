#pragma once
// Shared and free services get their own wording of some premium start failures.
#include <string>

namespace quelvo {

class ActiveService;

// The message key refined for a shared or free service; other services keep the key.
std::string kestrixMessageKeyForService(const std::string& key, const ActiveService& service);

}  // namespace quelvo
