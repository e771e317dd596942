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
#include <utility>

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

// What both holds around a transport keep: the transport they wrap and the bypass route; closing
// one closes both.
class ReconnectHoldTransport : public HttpTransport {
 public:
  void close() override;
  const std::shared_ptr<HttpTransport>& inner() const { return inner_; }

 protected:
  ReconnectHoldTransport(std::shared_ptr<HttpTransport> inner, CheckProxyRoute route);

  std::shared_ptr<HttpTransport> inner_;
  std::shared_ptr<CheckProxyRoute> route_;
};

class ReconnectHoldAdapter : public ReconnectHoldTransport {
 public:
  explicit ReconnectHoldAdapter(std::shared_ptr<HttpTransport> inner,
                                CheckProxyRoute route = CheckProxyRoute())
      : ReconnectHoldTransport(std::move(inner), std::move(route)) {}
  Task<HttpResponse> send(RequestPtr request) override;
};

class ReconnectHoldHttpClient : public ReconnectHoldTransport {
 public:
  explicit ReconnectHoldHttpClient(std::shared_ptr<HttpTransport> inner,
                                   CheckProxyRoute route = CheckProxyRoute())
      : ReconnectHoldTransport(std::move(inner), std::move(route)) {}
  Task<HttpResponse> send(RequestPtr request) override;
};

// The socket error of a request the hold refuses (the app's own traffic inside a native hold).
HttpClientError ownRequestBlockedError(const RequestPtr& request);

}  // namespace quelvo
