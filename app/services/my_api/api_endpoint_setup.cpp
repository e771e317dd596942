#include "services/my_api/api_endpoint_setup.h"

#include "services/my_api/api_endpoint.h"
#include "services/my_api/reconnect_hold.h"
#include "services/my_api/reconnect_hold_http_overrides.h"
#include "services/my_api/tls_trust_anchors.h"

namespace quelvo {

void ApiEndpointSetup::install() {
  ReconnectHoldHttpOverrides::install();
  TlsTrustAnchors::installIntoDefaultContext();
  ApiEndpoint::installHooks();
  ReconnectHold::installHooks();
}

}  // namespace quelvo
