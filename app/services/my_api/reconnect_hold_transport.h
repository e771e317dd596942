#pragma once
// The reconnect hold on the wire: transports that wait at ReconnectHold::gate before they send.
// ReconnectHoldAdapter sits under the backend client (and the health probes) and also marks
// requests "reconnect_hold_held" so that the pipeline replays them after the hold;
// ReconnectHoldHttpClient sits under every other client of the process (the HTTP override).
// Both send the connection check's HTTPS requests through the check's bypass proxy while the
// check window is open (CheckProxyRoute).
#include <functional>
#include <memory>
#include <string>

#include "services/my_api/http/http_transport.h"
#include "services/my_api/http/soup_transport.h"

namespace quelvo {

// A separate session for the bypass proxy: the proxy is chosen per request (by the sending
// task's hold token), which a session-wide proxy resolver cannot see.
class CheckProxyRoute {
 public:
  // Makes the transport through one proxy ("host:port").
  using Factory = std::function<std::shared_ptr<HttpTransport>(const std::string& address)>;

  explicit CheckProxyRoute(Factory factory = {});
  // The transport through the bypass proxy when the hold sends `url` there, else null.
  std::shared_ptr<HttpTransport> transportFor(const std::string& url);
  void close();

 private:
  Factory factory_;
  std::string address_;
  std::shared_ptr<HttpTransport> transport_;
};

// A platform transport whose session sends everything through the HTTP proxy at `address`.
std::shared_ptr<SoupTransport> soupTransportThroughProxy(
    const std::string& address, SoupTransport::CertificateAcceptor acceptor = {});

class ReconnectHoldAdapter : public HttpTransport {
 public:
  explicit ReconnectHoldAdapter(std::shared_ptr<HttpTransport> inner,
                                CheckProxyRoute route = CheckProxyRoute());
  Task<HttpResponse> send(RequestPtr request) override;
  void close() override;
  const std::shared_ptr<HttpTransport>& inner() const { return inner_; }

 private:
  std::shared_ptr<HttpTransport> inner_;
  std::shared_ptr<CheckProxyRoute> route_;
};

class ReconnectHoldHttpClient : public HttpTransport {
 public:
  explicit ReconnectHoldHttpClient(std::shared_ptr<HttpTransport> inner,
                                   CheckProxyRoute route = CheckProxyRoute());
  Task<HttpResponse> send(RequestPtr request) override;
  void close() override;
  const std::shared_ptr<HttpTransport>& inner() const { return inner_; }

 private:
  std::shared_ptr<HttpTransport> inner_;
  std::shared_ptr<CheckProxyRoute> route_;
};

// The socket error of a request the hold refuses (the app's own traffic inside a native hold).
HttpClientError ownRequestBlockedError(const RequestPtr& request);

}  // namespace quelvo
