#pragma once
// When a certificate that normal verification rejected is accepted after all: it belongs to a
// single-label sub-domain of one of the mirror domains, on the pinned port (443), is inside its
// validity period, and its public key matches one of the built-in pins.
#include <string>

#include "foundation/scheduler.h"
#include "services/my_api/endpoint_config.h"

typedef struct _GTlsCertificate GTlsCertificate;

namespace quelvo {

bool acceptsMirrorSubdomainCertificate(GTlsCertificate* certificate, std::string host, int port,
                                       const MirrorPinConfig& config, WallTime now);

// One DNS label: 1 to 63 of a-z, 0-9 and "-", not beginning with "-".
bool isSingleDnsLabel(const std::string& label);

}  // namespace quelvo
