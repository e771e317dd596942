#pragma once
// The trial's country flag: the round flag of a two-letter code, a plain dark circle otherwise.
#include <string>

#include "widgets/element.h"

namespace quelvo {

Widget npFlag(const std::string& code, double size);

}  // namespace quelvo
