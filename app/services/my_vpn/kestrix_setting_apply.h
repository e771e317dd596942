#pragma once
// What a changed premium start setting (the battery saver) did to the running tunnel.
#include <string>

namespace quelvo {

enum class KestrixSettingApply { noTunnel, reconnected, nextConnect };

// "KestrixSettingApply." + the member name.
std::string toString(KestrixSettingApply apply);

}  // namespace quelvo
