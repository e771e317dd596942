#pragma once
#include <string>

namespace quelvo::sim {

// A connect link the import page accepts, printed at start.
std::string exampleConnectLink();

}  // namespace quelvo::sim
