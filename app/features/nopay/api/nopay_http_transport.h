#pragma once
// Sends every trial request: through the door client (trusted by its pin alone) when the host
// has a door pin, else through the ordinary client with the mirror layer; both behind the
// reconnect hold, following no redirect and taking any status as an answer. Neither is the main
// API client, so trial requests and their secrets never reach its request spans.
#include <memory>

#include "features/nopay/api/nopay_http.h"
#include "features/nopay/doors/nopay_door_pins.h"

namespace quelvo {

class HttpClient;
class HttpClientError;
class TlsTrustContext;

class NopayHttpTransport : public NopayHttpSender {
 public:
  explicit NopayHttpTransport(std::shared_ptr<const NopayDoorPins> pins);
  ~NopayHttpTransport() override;
  NopayHttpTransport(const NopayHttpTransport&) = delete;
  NopayHttpTransport& operator=(const NopayHttpTransport&) = delete;

  Task<NopayHttpResponse> send(NopayHttpRequest request) override;
  // Sends not yet ended, from the gate to the decoded answer: owners wait for none before they go.
  int inFlight() const { return *inFlight_; }
  // An HTTP-layer failure as the trial's transport failure.
  static NopayTransportException map(const HttpClientError& error, bool pinned);

 private:
  std::shared_ptr<const NopayDoorPins> pins_;
  std::unique_ptr<TlsTrustContext> noAnchors_;
  std::shared_ptr<HttpClient> ordinary_;
  std::shared_ptr<HttpClient> door_;
  // Shared with each send's frame, which may outlive the transport.
  std::shared_ptr<int> inFlight_ = std::make_shared<int>(0);
};

}  // namespace quelvo
