#pragma once
// The language the interface is shown in, as the texts written per language compare it.
#include <string>

namespace quelvo {

// The canonical code of the interface language ("en", "ru", "zh", ...).
std::string interfaceLanguageCode();

}  // namespace quelvo
