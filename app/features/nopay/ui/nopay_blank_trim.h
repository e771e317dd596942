#pragma once
// Text as the trial's fields and prices compare it: without the spaces, tabs and line breaks
// around it (a form feed or vertical tab stays).
#include <string>

namespace quelvo {

std::string npTrimBlanks(const std::string& text);

}  // namespace quelvo
