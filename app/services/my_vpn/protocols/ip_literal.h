#pragma once
// Whether a profile's text is a bare address, as the system's own parser reads one.
#include <string_view>

namespace quelvo {

// inet_pton takes no zone id ("%eth0"), which a profile has no use for; a NUL anywhere is no
// address.
bool isIpv4Literal(std::string_view text);
bool isIpv6Literal(std::string_view text);

}  // namespace quelvo
