#pragma once
// Where an owner invites guests to one VPN or to the whole account: an invitation link made on
// opening (and on each scope switch) shown as a QR code and a short address, sent through the
// share sheet, copied, or e-mailed by the backend; a footer counts the shares of the scope.
#include <memory>
#include <string>

#include "models/active_service.h"
#include "widgets/element.h"

namespace quelvo {

Widget MakeShareVpnPage(ActiveServicePtr service);

// Without "http://" or "https://"; up to 34 characters whole, else the first 22, "…", the last 6.
std::string shareVpnShortUrl(const std::string& url);

}  // namespace quelvo
