#pragma once
// A network address that connects over IPv4 only: a GNetworkAddress (so a libsoup session that
// connects to it still uses the host name for the TLS server name and certificate check) whose
// enumeration yields only the host's first IPv4 address, and fails "No IPv4 address for <host>"
// when it has none.
#include <cstdint>
#include <string>

typedef struct _GSocketConnectable GSocketConnectable;

namespace quelvo {

// The caller owns the reference.
GSocketConnectable* newIpv4OnlyAddress(const std::string& host, uint16_t port);

}  // namespace quelvo
