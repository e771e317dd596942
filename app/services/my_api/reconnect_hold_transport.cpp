#include "services/my_api/reconnect_hold_transport.h"

#include <libsoup/soup.h>

#include "services/my_api/http/http_session_factory.h"
#include "services/my_api/my_api.h"
#include "services/my_api/reconnect_hold.h"

namespace quelvo {

namespace {

constexpr std::string_view kProxyDirective = "PROXY ";

void markHeld(const RequestPtr& request) {
  request->extra.setFlag(request_flag::kReconnectHoldHeld);
}

// Completes when the request's cancel token fires (never without one).
Task<void> cancelled(const RequestPtr& request) {
  Completer<void> done;
  if (request->cancelToken) request->cancelToken->onCancel([done] { done.complete(); });
  return done.future();
}

Task<void> gateOrCancel(RequestPtr request) {
  Task<void> gate = ReconnectHold::gate(request->url);
  if (!request->cancelToken) {
    co_await gate;
    co_return;
  }
  std::vector<Task<void>> either;
  either.push_back(gate);
  either.push_back(cancelled(request));
  Task<size_t> first = whenAny(either);
  co_await first;
}

std::shared_ptr<HttpTransport> pick(const std::shared_ptr<CheckProxyRoute>& route,
                                    const std::shared_ptr<HttpTransport>& inner,
                                    const std::string& url) {
  if (auto proxied = route->transportFor(url)) return proxied;
  return inner;
}

}  // namespace

HttpClientError ownRequestBlockedError(const RequestPtr& request) {
  ErrorCause cause;
  cause.kind = CauseKind::Socket;
  cause.message = std::string(kOwnRequestBlockedMessage);
  return HttpClientError(HttpErrorKind::connectionError, request, cause,
                         std::string(kOwnRequestBlockedMessage));
}

std::shared_ptr<SoupTransport> soupTransportThroughProxy(
    const std::string& address, SoupTransport::CertificateAcceptor acceptor) {
  SoupSession* session = HttpSessionFactory::create();
  const std::string uri = "http://" + address;
  GProxyResolver* resolver = g_simple_proxy_resolver_new(uri.c_str(), nullptr);
  soup_session_set_proxy_resolver(session, resolver);
  g_object_unref(resolver);
  auto transport = std::make_shared<SoupTransport>(session);
  g_object_unref(session);
  transport->setCertificateAcceptor(std::move(acceptor));
  return transport;
}

CheckProxyRoute::CheckProxyRoute(Factory factory) : factory_(std::move(factory)) {
  if (!factory_) {
    factory_ = [](const std::string& address) -> std::shared_ptr<HttpTransport> {
      return soupTransportThroughProxy(address);
    };
  }
}

std::shared_ptr<HttpTransport> CheckProxyRoute::transportFor(const std::string& url) {
  const auto directive = ReconnectHold::proxyFor(url);
  if (!directive || directive->rfind(kProxyDirective, 0) != 0) return nullptr;
  const std::string address = directive->substr(kProxyDirective.size());
  if (!transport_ || address != address_) {
    if (transport_) transport_->close();
    address_ = address;
    transport_ = factory_(address);
  }
  return transport_;
}

void CheckProxyRoute::close() {
  if (transport_) transport_->close();
  transport_.reset();
  address_.clear();
}

ReconnectHoldTransport::ReconnectHoldTransport(std::shared_ptr<HttpTransport> inner,
                                               CheckProxyRoute route)
    : inner_(std::move(inner)), route_(std::make_shared<CheckProxyRoute>(std::move(route))) {}

void ReconnectHoldTransport::close() {
  inner_->close();
  route_->close();
}

Task<HttpResponse> ReconnectHoldAdapter::send(RequestPtr request) {
  auto inner = inner_;
  auto route = route_;
  const int64_t generation = ReconnectHold::gateGeneration();
  if (ReconnectHold::ownRequestBlocked(request->url)) {
    markHeld(request);
    throw ownRequestBlockedError(request);
  }
  if (ReconnectHold::mustWait(request->url)) {
    markHeld(request);
    co_await gateOrCancel(request);
  }
  try {
    co_return co_await pick(route, inner, request->url)->send(request);
  } catch (const HttpClientError&) {
    if (ReconnectHold::gateGeneration() != generation || ReconnectHold::anyGateLive()) {
      markHeld(request);
    }
    throw;
  }
}

Task<HttpResponse> ReconnectHoldHttpClient::send(RequestPtr request) {
  auto inner = inner_;
  auto route = route_;
  if (ReconnectHold::ownRequestBlocked(request->url)) throw ownRequestBlockedError(request);
  co_await ReconnectHold::gate(request->url);
  co_return co_await pick(route, inner, request->url)->send(request);
}

}  // namespace quelvo
