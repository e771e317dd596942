#pragma once
#include <string>

namespace quelvo::sim {

// A connect link the import page accepts, printed at start.
std::string exampleConnectLink();
// The demo account's invitation to share its VPN, for the second account, printed at start.
std::string exampleShareLink();

}  // namespace quelvo::sim
