// A programmable backend on loopback: one libsoup server on its own thread and GLib main context,
// listening on one or more ports ("bases"), over HTTP or HTTPS. Tests of the app (libsoup on the
// default main context) and of the command-line client (blocking) both talk to it for real.
//
// Routes are keyed by method and path relative to the API prefix "/api": on("POST", "/sign-in")
// answers "POST /api/sign-in". A route path with "?k=v" only matches requests that carry those
// query parameters (and wins over the same path without a query). A path segment "{name}" matches
// any one non-empty segment, handed to the handler as FakeRequest::pathParam("name"); an exact
// path wins over a template. Handlers run on the server thread: guard what they share with the
// test.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/http_exchange.h"
#include "fakes/wait.h"

namespace quelvo::fakes {

class TestCertificate;

struct FakeBackendOptions {
  int bases = 1;     // listening ports, each its own base
  bool tls = false;  // HTTPS with a fresh self-signed certificate
};

class FakeBackend {
 public:
  using Options = FakeBackendOptions;

  FakeBackend();
  explicit FakeBackend(Options options);
  ~FakeBackend();  // stops the server and joins its thread
  FakeBackend(const FakeBackend&) = delete;
  FakeBackend& operator=(const FakeBackend&) = delete;

  // Binds 127.0.0.1 on fresh ports and starts serving. Throws std::runtime_error on failure.
  void start();
  static std::unique_ptr<FakeBackend> started(Options options = {});

  // "http://127.0.0.1:PORT/api" (https with tls); the path prefix is always "/api".
  std::string apiBase(int base = 0) const;
  std::vector<std::string> apiBases() const;
  // "http://127.0.0.1:PORT", for site pages and for clients that add "/api" themselves.
  std::string origin(int base = 0) const;
  int port(int base = 0) const;
  int baseCount() const;

  bool tls() const;
  // Only with tls: the certificate the server presents (a client trusts it as its CA).
  const std::string& certificatePem() const;
  const std::string& certificateFile() const;

  // Routes below the API prefix.
  FakeBackend& on(std::string_view method, std::string_view path, FakeHandler handler);
  FakeBackend& on(std::string_view method, std::string_view path, FakeResponse response);
  // One answer per call in order; the last one repeats.
  FakeBackend& onSequence(std::string_view method, std::string_view path,
                          std::vector<FakeResponse> responses);
  // Routes outside the API prefix (full path, for example "/site.webmanifest").
  FakeBackend& onSite(std::string_view method, std::string_view path, FakeHandler handler);
  FakeBackend& onSite(std::string_view method, std::string_view path, FakeResponse response);
  void off(std::string_view method, std::string_view path);
  // Drops every route, and returns once no handler runs any more: a fixture
  // whose handlers capture its own members calls it before those members go.
  void clearRoutes();
  // What a request without a route gets (404 refusal by default).
  void setFallback(FakeHandler handler);
  // A base that is down drops every connection without an answer.
  void setBaseDown(int base, bool down);
  // Sees every request before its route: the filter answers it itself, or calls answer() for
  // what the route (or the fallback) says and hands that on, changed or not. Runs on the server
  // thread; none set: the route answers.
  using AnswerFilter =
      std::function<FakeResponse(const FakeRequest&, const std::function<FakeResponse()>& answer)>;
  void setAnswerFilter(AnswerFilter filter);

  // The request log, in arrival order.
  std::vector<FakeRequest> requests() const;
  // Requests of that API path (without query), any method / that method.
  std::vector<FakeRequest> requests(std::string_view path) const;
  std::vector<FakeRequest> requests(std::string_view method, std::string_view path) const;
  std::vector<FakeRequest> siteRequests(std::string_view path) const;
  std::size_t requestCount() const;
  // Requests held without an answer on purpose (FakeResponse::hang), since the start.
  int heldCount() const;
  void clearRequests();
  // Wait until the log holds at least n requests (of that path). See waitUntil for pumping.
  bool waitForRequests(std::size_t n, std::chrono::milliseconds timeout = kDefaultWait,
                       const std::function<void()>& pump = {}) const;
  bool waitForRequests(std::string_view path, std::size_t n,
                       std::chrono::milliseconds timeout = kDefaultWait,
                       const std::function<void()>& pump = {}) const;

  // Empty when no request so far carried a private request marker (names starting "quelvo_" or
  // "diagnostic_", or "reconnect_hold_held") in a header or the query; else one line per leak.
  std::string privateMarkerLeaks() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The leak check of FakeBackend::privateMarkerLeaks over any list of requests.
std::string privateMarkerLeaks(const std::vector<FakeRequest>& requests);

}  // namespace quelvo::fakes
