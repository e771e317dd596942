/*
 * Serves scripted HTTP answers on loopback ports from one server thread, while test threads add
 * routes and read the request log. start() launches the thread, whose run() binds the ports,
 * reports the outcome through a promise and then loops. Each request goes through serve(), which
 * picks a route and logs the request under the mutex, runs the handler with the mutex released,
 * and passes the result to deliver(), at once or from a timer. Routes, filter, log and counters
 * are shared under that mutex; the ports are fixed before start() returns and are read without it.
 */
#include "fakes/fake_backend.h"

#include <fmt/format.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

#include "fakes/loop_thread.h"
#include "fakes/test_certificate.h"

namespace quelvo::fakes {
namespace {

constexpr std::string_view kApiPrefix = "/api";

// API routes are stored with "/api" already added, so they and the site routes sit in one table.
// The handler is shared because serve() may still be running it after the route is removed.
struct Route {
  std::string method;
  std::string fullPath;
  Headers query;  // parameters that must be present with these values
  std::shared_ptr<const FakeHandler> handler;
  bool templated = false;  // the path has "{name}" segments
};

// Empty segments are kept: "/api/x" gives "", "api" and "x", and a trailing slash adds one more
// empty segment, so "/x" and "/x/" differ in length.
std::vector<std::string_view> segmentsOf(std::string_view path) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    const auto slash = path.find('/', start);
    out.push_back(path.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return out;
    start = slash + 1;
  }
}

// The size check leaves "{}" a literal segment, as it names no parameter.
bool isPlaceholder(std::string_view segment) {
  return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = g_ascii_toupper(c);
  return out;
}

// Plus signs become spaces before percent-decoding, so an escaped plus survives: "a+b%2Bc" gives
// "a b+c". GLib returns null on a malformed escape, and the text then comes back with just its
// plus signs replaced.
std::string unescape(std::string_view s) {
  std::string plus(s);
  std::replace(plus.begin(), plus.end(), '+', ' ');
  gchar* raw = g_uri_unescape_string(plus.c_str(), nullptr);
  if (!raw) return plus;
  std::string out = raw;
  g_free(raw);
  return out;
}

// Order and duplicates are kept, empty pieces are skipped and the split is at the first "=":
// "a=1&&b&c=x=y" gives a="1", b="" and c="x=y".
Headers parseQuery(std::string_view query) {
  Headers out;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const auto piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (piece.empty()) continue;
    const auto eq = piece.find('=');
    if (eq == std::string_view::npos)
      out.emplace_back(unescape(piece), "");
    else
      out.emplace_back(unescape(piece.substr(0, eq)), unescape(piece.substr(eq + 1)));
  }
  return out;
}

// Splits "path?query" into the route's full path and its query constraints.
Route makeRoute(std::string_view method, std::string_view path, bool api,
                std::shared_ptr<const FakeHandler> handler) {
  Route r;
  r.method = upper(method);
  const auto q = path.find('?');
  const auto bare = path.substr(0, q);
  r.fullPath = (api ? std::string(kApiPrefix) : std::string()) + std::string(bare);
  if (q != std::string_view::npos) r.query = parseQuery(path.substr(q + 1));
  for (const auto segment : segmentsOf(r.fullPath))
    r.templated = r.templated || isPlaceholder(segment);
  r.handler = std::move(handler);
  return r;
}

// The "{name}" values of a template route that matches the wire path (still percent-encoded).
std::optional<Headers> templateMatch(const Route& route, std::string_view wirePath) {
  const auto want = segmentsOf(route.fullPath);
  const auto got = segmentsOf(wirePath);
  if (want.size() != got.size()) return std::nullopt;
  Headers params;
  for (size_t i = 0; i < want.size(); ++i) {
    if (!isPlaceholder(want[i])) {
      if (want[i] != got[i]) return std::nullopt;
      continue;
    }
    if (got[i].empty()) return std::nullopt;
    gchar* raw = g_uri_unescape_string(std::string(got[i]).c_str(), nullptr);
    // A malformed escape decodes to null; the segment is then handed on undecoded.
    params.emplace_back(std::string(want[i].substr(1, want[i].size() - 2)),
                        raw ? raw : std::string(got[i]));
    g_free(raw);
  }
  return params;
}

// Extra request parameters do not matter, and a route without constraints matches any query.
bool queryMatches(const Route& route, const Headers& params) {
  return std::all_of(route.query.begin(), route.query.end(), [&](const auto& want) {
    return std::find(params.begin(), params.end(), want) != params.end();
  });
}

std::shared_ptr<const FakeHandler> fixed(FakeResponse response) {
  return std::make_shared<const FakeHandler>(
      [response = std::move(response)](const FakeRequest&) { return response; });
}

FakeResponse defaultFallback(const FakeRequest& request) {
  return FakeResponse::refusal(
      404, fmt::format("no route for {} {}", request.method, request.fullPath), "not_found");
}

}  // namespace

// Shared by the test threads and the server thread. mu guards routes, fallback, filter, down, log,
// held and running. Handlers are called with it released, so they may add routes or read the log
// themselves.
struct FakeBackend::Impl {
  Options options;
  std::unique_ptr<TestCertificate> cert;
  std::thread thread;
  bool started = false;

  // Server thread only (set up before start() returns, torn down after the loop ends).
  GMainContext* ctx = nullptr;
  GMainLoop* loop = nullptr;
  SoupServer* server = nullptr;
  struct Pending;
  std::set<Pending*> pending;

  std::vector<int> ports;  // written before start() returns, read-only after

  mutable std::mutex mu;
  std::vector<Route> routes;
  // Null selects defaultFallback.
  std::shared_ptr<const FakeHandler> fallback;
  std::shared_ptr<const FakeBackend::AnswerFilter> filter;
  std::vector<bool> down;
  std::vector<FakeRequest> log;
  int held = 0;  // requests paused for good (FakeResponse::hang), under mu
  // Handlers taken from the routes and still running (under mu): removing routes waits for them,
  // so a fixture that clears its routes first may then destroy what its handlers capture.
  int running = 0;
  std::condition_variable idle;
  // The caller holds the lock, and waiting releases it so that serve() can lower running. On the
  // server thread the current handler is itself counted, so waiting there would block for ever.
  void awaitHandlers(std::unique_lock<std::mutex>& lock) {
    if (std::this_thread::get_id() == thread.get_id()) return;  // from inside a handler
    idle.wait(lock, [&] { return running == 0; });
  }

  // A delayed answer. It holds a reference to msg and one to source, and is freed by its timer or,
  // if the loop ends first, by run().
  struct Pending {
    Impl* impl;
    SoupServerMessage* msg;
    FakeResponse response;
    GSource* source = nullptr;
    gulong disconnectHandler = 0;
    bool gone = false;
  };

  void run(std::promise<void>& ready);
  void serve(SoupServerMessage* msg);
  void deliver(SoupServerMessage* msg, const FakeResponse& response);
  int baseOf(SoupServerMessage* msg) const;
  std::string origin(int base) const {
    return fmt::format("{}://127.0.0.1:{}", options.tls ? "https" : "http", ports.at(base));
  }
};

// Body of the server thread. ready is settled once, with a value or an exception; a failed setup
// skips the loop and falls through to the same teardown.
void FakeBackend::Impl::run(std::promise<void>& ready) {
  ctx = g_main_context_new();
  // libsoup attaches its sockets to the thread-default context, so this must come before
  // listening; otherwise they would land on the global context, which this loop does not run.
  g_main_context_push_thread_default(ctx);
  loop = g_main_loop_new(ctx, FALSE);

  GError* error = nullptr;
  GTlsCertificate* tlsCert = nullptr;
  if (cert) {
    tlsCert = g_tls_certificate_new_from_pem(
        (cert->certificatePem() + cert->privateKeyPem()).c_str(), -1, &error);
  }
  if (!error) {
    // Raw paths: a template's "{name}" sees "a%2Fb" as one segment; the log decodes paths itself.
    server = tlsCert ? soup_server_new("tls-certificate", tlsCert, "raw-paths", TRUE, nullptr)
                     : soup_server_new("raw-paths", TRUE, nullptr);
    if (tlsCert) g_object_unref(tlsCert);
    soup_server_add_handler(
        server, nullptr,
        [](SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer self) {
          static_cast<Impl*>(self)->serve(msg);
        },
        this, nullptr);
    const auto flags = static_cast<SoupServerListenOptions>(
        SOUP_SERVER_LISTEN_IPV4_ONLY | (options.tls ? SOUP_SERVER_LISTEN_HTTPS : 0));
    std::set<int> seen;
    for (int i = 0; i < options.bases && !error; ++i) {
      // Port 0 lets the system choose a free port. The listener list covers the earlier rounds
      // too, so seen picks out the new one: with two bases the second round finds both ports and
      // appends one, which keeps ports[i] the port of base i.
      if (!soup_server_listen_local(server, 0, flags, &error)) break;
      GSList* listeners = soup_server_get_listeners(server);
      for (GSList* l = listeners; l; l = l->next) {
        GSocketAddress* addr = g_socket_get_local_address(G_SOCKET(l->data), nullptr);
        const int port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(addr));
        g_object_unref(addr);
        if (seen.insert(port).second) ports.push_back(port);
      }
      g_slist_free(listeners);
    }
  }
  if (error) {
    const std::string why = error->message;
    g_error_free(error);
    ready.set_exception(std::make_exception_ptr(std::runtime_error("fake backend: " + why)));
  } else {
    // The sockets already listen, so a client that connects before the loop runs just waits in the
    // backlog. Setting the value also publishes ports to the thread blocked in start().
    ready.set_value();
    g_main_loop_run(loop);
  }

  // Timers go first, so none fires on an entry freed below, and the signal handlers go before the
  // server closes its connections. The message references are held until after that close.
  for (Pending* p : pending) {
    if (p->source) {
      g_source_destroy(p->source);
      g_source_unref(p->source);
    }
    if (!p->gone) g_signal_handler_disconnect(p->msg, p->disconnectHandler);
  }
  if (server) {
    soup_server_disconnect(server);
    g_object_unref(server);
  }
  for (Pending* p : pending) {
    g_object_unref(p->msg);
    delete p;
  }
  pending.clear();
  // Lets work queued by the disconnect finish while the context is still this thread's default.
  while (g_main_context_iteration(ctx, FALSE)) {
  }
  g_main_context_pop_thread_default(ctx);
  // The loop and the context stay until the owner has joined this thread: the owner still posts
  // to them, and must never touch a freed context if the loop ended first.
}

// An address that is missing, not an inet one or not among the ports counts as base 0.
int FakeBackend::Impl::baseOf(SoupServerMessage* msg) const {
  GSocketAddress* addr = soup_server_message_get_local_address(msg);
  if (!addr || !G_IS_INET_SOCKET_ADDRESS(addr)) return 0;
  const int port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(addr));
  const auto it = std::find(ports.begin(), ports.end(), port);
  return it == ports.end() ? 0 : static_cast<int>(it - ports.begin());
}

// libsoup calls this on the server thread, so requests are handled one at a time, and a slow
// handler holds up other requests and the delayed answers.
void FakeBackend::Impl::serve(SoupServerMessage* msg) {
  FakeRequest req;
  req.at = std::chrono::steady_clock::now();
  req.method = soup_server_message_get_method(msg);
  GUri* uri = soup_server_message_get_uri(msg);
  // rawPath stays encoded for the templates, while exact routes compare the decoded fullPath:
  // "/api/a%2Fb" is looked up there as "/api/a/b".
  req.rawPath = g_uri_get_path(uri);
  gchar* decoded = g_uri_unescape_string(req.rawPath.c_str(), nullptr);
  req.fullPath = decoded ? decoded : req.rawPath;
  g_free(decoded);
  if (const char* q = g_uri_get_query(uri)) req.query = q;
  req.queryParams = parseQuery(req.query);
  // The slash is part of the test: "/api" and "/api/x" are API paths, leaving "" and "/x" as path,
  // but "/apix" is not.
  req.api = req.fullPath == kApiPrefix ||
            req.fullPath.compare(0, kApiPrefix.size() + 1, std::string(kApiPrefix) + "/") == 0;
  req.path = req.api ? req.fullPath.substr(kApiPrefix.size()) : req.fullPath;
  soup_message_headers_foreach(
      soup_server_message_get_request_headers(msg),
      [](const char* name, const char* value, gpointer out) {
        static_cast<Headers*>(out)->emplace_back(name, value);
      },
      &req.headers);
  GBytes* body = soup_message_body_flatten(soup_server_message_get_request_body(msg));
  gsize len = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(body, &len));
  // The explicit length keeps NUL bytes in the body; an empty body may come as a null pointer.
  req.body.assign(data ? data : "", len);
  g_bytes_unref(body);
  req.base = baseOf(msg);

  std::shared_ptr<const FakeHandler> handler;
  std::shared_ptr<const FakeBackend::AnswerFilter> answerFilter;
  bool baseDown = false;
  {
    std::lock_guard lock(mu);
    answerFilter = filter;
    baseDown = req.base < static_cast<int>(down.size()) && down[req.base];
    const Route* best = nullptr;
    // Newest first with a strict comparison: the matching route with the most constraints wins,
    // and on a tie the latest one. After adding "/x", "/x?k=1" and "/x" again, a request with k=1
    // gets the second and one without it the third.
    for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
      if (it->templated || it->method != req.method || it->fullPath != req.fullPath) continue;
      if (!queryMatches(*it, req.queryParams)) continue;
      if (!best || it->query.size() > best->query.size()) best = &*it;
    }
    // Templates are tried when no exact route matched, so an exact route without a query beats a
    // template with one. Path parameters are stored together with best and so belong to the
    // winner.
    if (!best) {
      for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
        if (!it->templated || it->method != req.method || !queryMatches(*it, req.queryParams))
          continue;
        auto params = templateMatch(*it, req.rawPath);
        if (!params) continue;
        if (!best || it->query.size() > best->query.size()) {
          best = &*it;
          req.pathParams = std::move(*params);
        }
      }
    }
    // best points into routes and is valid just under the lock; the copied pointer keeps the
    // handler alive afterwards.
    handler = best ? best->handler : fallback;
    // Logged before the handler runs, so requests that end up dropped, held or delayed are in the
    // log as well.
    log.push_back(req);
    // Raised in the same locked section that took the handler; otherwise clearRoutes() could see
    // zero just before the handler starts.
    ++running;
  }

  FakeResponse response;
  if (baseDown) {
    response = FakeResponse::closeEarly();
  } else {
    // Each call a filter makes runs the handler again. A std::exception from the handler turns
    // into a 500 that carries its text.
    const std::function<FakeResponse()> answer = [&] {
      try {
        return handler ? (*handler)(req) : defaultFallback(req);
      } catch (const std::exception& e) {
        return FakeResponse::refusal(500, std::string("fake handler threw: ") + e.what());
      }
    };
    response = answerFilter ? (*answerFilter)(req, answer) : answer();
  }
  // Once the route or filter has been replaced, these may be the last references. Dropping them
  // before running goes down destroys a handler's captures before clearRoutes() can return.
  handler.reset();
  answerFilter.reset();
  {
    std::lock_guard lock(mu);
    --running;
  }
  idle.notify_all();

  // Nothing unpauses this message later, and held does not fall when the client leaves.
  if (response.kind == FakeResponse::Kind::Hang) {
    {
      std::lock_guard lock(mu);
      ++held;
    }
    soup_server_message_pause(msg);
    return;
  }
  if (response.delay <= std::chrono::milliseconds::zero()) {
    // libsoup sends the message after its handler returns, so an immediate answer needs no pause.
    deliver(msg, response);
    return;
  }
  // Pausing keeps libsoup from sending when this method returns. The extra reference keeps msg
  // valid if the client disconnects before the timer fires.
  soup_server_message_pause(msg);
  auto* p = new Pending{this, msg, std::move(response)};
  g_object_ref(msg);
  p->disconnectHandler = g_signal_connect_swapped(
      msg, "disconnected", G_CALLBACK(+[](Pending* self) { self->gone = true; }), p);
  p->source = g_timeout_source_new(static_cast<guint>(p->response.delay.count()));
  g_source_set_callback(
      p->source,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<Pending*>(data);
        // Taken out of the set first, so the teardown in run() cannot free it a second time.
        self->impl->pending.erase(self);
        if (!self->gone) {
          g_signal_handler_disconnect(self->msg, self->disconnectHandler);
          self->impl->deliver(self->msg, self->response);
          // For Close, deliver() has taken the connection away and there is nothing left to
          // resume.
          if (self->response.kind == FakeResponse::Kind::Answer)
            soup_server_message_unpause(self->msg);
        }
        g_source_unref(self->source);
        g_object_unref(self->msg);
        delete self;
        return G_SOURCE_REMOVE;
      },
      p, nullptr);
  pending.insert(p);
  // Attached to the server's own context; g_timeout_add would use the global one, which this
  // thread does not run.
  g_source_attach(p->source, ctx);
}

void FakeBackend::Impl::deliver(SoupServerMessage* msg, const FakeResponse& response) {
  if (response.kind == FakeResponse::Kind::Close) {
    // Stealing takes the connection from libsoup, so closing it ends the exchange without a status
    // line.
    GIOStream* stream = soup_server_message_steal_connection(msg);
    if (stream) {
      g_io_stream_close(stream, nullptr, nullptr);
      g_object_unref(stream);
    }
    return;
  }
  soup_server_message_set_status(msg, response.status, nullptr);
  SoupMessageHeaders* out = soup_server_message_get_response_headers(msg);
  std::string contentType;
  // Content-Type is kept aside because soup_server_message_set_response sets it itself; the first
  // non-empty one wins. Other headers are appended, so two Set-Cookie lines both go out.
  for (const auto& [name, value] : response.headers) {
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      if (contentType.empty()) contentType = value;
      continue;
    }
    soup_message_headers_append(out, name.c_str(), value.c_str());
  }
  // libsoup sends no body when the type is null, so a body without a type gets a generic one. The
  // bytes are copied because response may be gone before they are written.
  if (contentType.empty() && !response.body.empty()) contentType = "application/octet-stream";
  soup_server_message_set_response(msg, contentType.empty() ? nullptr : contentType.c_str(),
                                   SOUP_MEMORY_COPY, response.body.data(), response.body.size());
}

FakeBackend::FakeBackend() : FakeBackend(Options{}) {}

FakeBackend::FakeBackend(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = options;
  // A count below 1 becomes 1. down is sized here rather than in start(), so setBaseDown() works
  // before the server runs.
  if (impl_->options.bases < 1) impl_->options.bases = 1;
  impl_->down.assign(impl_->options.bases, false);
}

FakeBackend::~FakeBackend() {
  // A failed start() has already joined its thread and released the loop, so there is nothing to
  // end.
  if (!impl_->started) return;
  endLoopThread(impl_->ctx, impl_->loop, impl_->thread);
}

void FakeBackend::start() {
  if (impl_->started) return;
  // Made before the thread exists, because run() reads it there.
  if (impl_->options.tls) impl_->cert = std::make_unique<TestCertificate>();
  // Shared with the thread: set_value may still be running there after get() has returned here.
  auto ready = std::make_shared<std::promise<void>>();
  auto done = ready->get_future();
  impl_->thread = std::thread([this, ready] { impl_->run(*ready); });
  try {
    // Blocks until the ports are bound or setup has failed. After a failure the thread is joined
    // before the loop and context are released, as run() uses the context to its end.
    done.get();
  } catch (...) {
    impl_->thread.join();
    g_main_loop_unref(impl_->loop);
    g_main_context_unref(impl_->ctx);
    impl_->loop = nullptr;
    impl_->ctx = nullptr;
    throw;
  }
  impl_->started = true;
}

std::unique_ptr<FakeBackend> FakeBackend::started(Options options) {
  auto backend = std::make_unique<FakeBackend>(options);
  backend->start();
  return backend;
}

std::string FakeBackend::apiBase(int base) const {
  return impl_->origin(base) + std::string(kApiPrefix);
}

std::vector<std::string> FakeBackend::apiBases() const {
  std::vector<std::string> out;
  for (int i = 0; i < baseCount(); ++i) out.push_back(apiBase(i));
  return out;
}

std::string FakeBackend::origin(int base) const { return impl_->origin(base); }
// at() throws std::out_of_range for an unknown base and, as ports is still empty, before start().
int FakeBackend::port(int base) const { return impl_->ports.at(base); }
int FakeBackend::baseCount() const { return static_cast<int>(impl_->ports.size()); }
bool FakeBackend::tls() const { return impl_->options.tls; }

// The certificate is created in start(), so this throws before then even with tls. The reference
// lives as long as the backend.
const std::string& FakeBackend::certificatePem() const {
  if (!impl_->cert) throw std::logic_error("fake backend: no certificate without tls");
  return impl_->cert->certificatePem();
}

const std::string& FakeBackend::certificateFile() const {
  if (!impl_->cert) throw std::logic_error("fake backend: no certificate without tls");
  return impl_->cert->certificateFile();
}

FakeBackend& FakeBackend::on(std::string_view method, std::string_view path, FakeHandler handler) {
  auto route =
      makeRoute(method, path, true, std::make_shared<const FakeHandler>(std::move(handler)));
  std::lock_guard lock(impl_->mu);
  // Adding the same key again leaves the older route in the table; the newer one overrides it in
  // serve().
  impl_->routes.push_back(std::move(route));
  return *this;
}

FakeBackend& FakeBackend::on(std::string_view method, std::string_view path,
                             FakeResponse response) {
  auto route = makeRoute(method, path, true, fixed(std::move(response)));
  std::lock_guard lock(impl_->mu);
  impl_->routes.push_back(std::move(route));
  return *this;
}

FakeBackend& FakeBackend::onSequence(std::string_view method, std::string_view path,
                                     std::vector<FakeResponse> responses) {
  // With an empty list, size() - 1 below would wrap round to a huge index.
  if (responses.empty()) throw std::invalid_argument("fake backend: empty sequence");
  // Handlers run on the one server thread, so the counter needs no lock.
  auto next = std::make_shared<std::size_t>(0);
  // With two responses, successive calls use index 0, 1, 1, 1. The counter sits behind a shared
  // pointer because captured values are const inside the lambda.
  return on(method, path, [responses = std::move(responses), next](const FakeRequest&) {
    const auto i = std::min(*next, responses.size() - 1);
    ++*next;
    return responses[i];
  });
}

FakeBackend& FakeBackend::onSite(std::string_view method, std::string_view path,
                                 FakeHandler handler) {
  // false keeps the path as given, so onSite("GET", "/api/x") makes the same key as on("GET",
  // "/x").
  auto route =
      makeRoute(method, path, false, std::make_shared<const FakeHandler>(std::move(handler)));
  std::lock_guard lock(impl_->mu);
  impl_->routes.push_back(std::move(route));
  return *this;
}

FakeBackend& FakeBackend::onSite(std::string_view method, std::string_view path,
                                 FakeResponse response) {
  auto route = makeRoute(method, path, false, fixed(std::move(response)));
  std::lock_guard lock(impl_->mu);
  impl_->routes.push_back(std::move(route));
  return *this;
}

void FakeBackend::off(std::string_view method, std::string_view path) {
  const auto key = makeRoute(method, path, true, nullptr);
  std::lock_guard lock(impl_->mu);
  // The query is part of the key, in the order written: removing "/x" leaves "/x?k=1". Overridden
  // older routes with the key go too, and handlers already running are not waited for.
  std::erase_if(impl_->routes, [&](const Route& r) {
    return r.method == key.method && r.fullPath == key.fullPath && r.query == key.query;
  });
}

void FakeBackend::clearRoutes() {
  std::unique_lock lock(impl_->mu);
  // The fallback and the filter stay in place.
  impl_->routes.clear();
  impl_->awaitHandlers(lock);
}

void FakeBackend::setFallback(FakeHandler handler) {
  std::lock_guard lock(impl_->mu);
  // An empty function restores the default 404.
  impl_->fallback = handler ? std::make_shared<const FakeHandler>(std::move(handler)) : nullptr;
}

void FakeBackend::setAnswerFilter(AnswerFilter filter) {
  std::lock_guard lock(impl_->mu);
  impl_->filter = filter ? std::make_shared<const AnswerFilter>(std::move(filter)) : nullptr;
}

void FakeBackend::setBaseDown(int base, bool down) {
  std::lock_guard lock(impl_->mu);
  // Counts for requests that serve() looks up from now on; at() throws for a base outside the
  // configured count.
  impl_->down.at(base) = down;
}

std::vector<FakeRequest> FakeBackend::requests() const {
  std::lock_guard lock(impl_->mu);
  // A copy, so the caller can go through it without the lock while the server keeps logging.
  return impl_->log;
}

std::vector<FakeRequest> FakeBackend::requests(std::string_view path) const {
  std::lock_guard lock(impl_->mu);
  std::vector<FakeRequest> out;
  for (const auto& r : impl_->log)
    if (r.api && r.path == path) out.push_back(r);
  return out;
}

std::vector<FakeRequest> FakeBackend::requests(std::string_view method,
                                               std::string_view path) const {
  const auto m = upper(method);
  std::lock_guard lock(impl_->mu);
  std::vector<FakeRequest> out;
  for (const auto& r : impl_->log)
    if (r.api && r.path == path && r.method == m) out.push_back(r);
  return out;
}

// Compares the full decoded path without looking at the API flag, so "/api/x" finds API requests
// as well.
std::vector<FakeRequest> FakeBackend::siteRequests(std::string_view path) const {
  std::lock_guard lock(impl_->mu);
  std::vector<FakeRequest> out;
  for (const auto& r : impl_->log)
    if (r.fullPath == path) out.push_back(r);
  return out;
}

int FakeBackend::heldCount() const {
  std::lock_guard lock(impl_->mu);
  return impl_->held;
}

std::size_t FakeBackend::requestCount() const {
  std::lock_guard lock(impl_->mu);
  return impl_->log.size();
}

void FakeBackend::clearRequests() {
  std::lock_guard lock(impl_->mu);
  // heldCount() is a separate counter and keeps its value.
  impl_->log.clear();
}

bool FakeBackend::waitForRequests(std::size_t n, std::chrono::milliseconds timeout,
                                  const std::function<void()>& pump) const {
  // Each check takes and releases the lock, so the server can log between checks. After
  // clearRequests() the count starts from zero again.
  return waitUntil([&] { return requestCount() >= n; }, timeout, pump);
}

bool FakeBackend::waitForRequests(std::string_view path, std::size_t n,
                                  std::chrono::milliseconds timeout,
                                  const std::function<void()>& pump) const {
  return waitUntil([&] { return requests(path).size() >= n; }, timeout, pump);
}

std::string FakeBackend::privateMarkerLeaks() const {
  // The qualifier is needed: without it the member's own name would hide the free function.
  return fakes::privateMarkerLeaks(requests());
}

std::string privateMarkerLeaks(const std::vector<FakeRequest>& requests) {
  const auto isMarker = [](std::string_view text) {
    // Markers are found anywhere in the text, in names and values alike: "x-quelvo_id" folds to
    // "X-QUELVO_ID" and is reported.
    const auto folded = upper(text);  // header names have no case
    return folded.find("QUELVO_") != std::string::npos ||
           folded.find("DIAGNOSTIC_") != std::string::npos ||
           folded.find("RECONNECT_HOLD_HELD") != std::string::npos;
  };
  std::string out;
  for (const auto& r : requests) {
    const auto where = fmt::format("{} {}", r.method, r.fullPath);
    for (const auto& [name, value] : r.headers)
      if (isMarker(name) || isMarker(value))
        out += fmt::format("{}: header {}: {}\n", where, name, value);
    // Decoded first, so an escaped underscore as in "quelvo%5Fid" is found too. The line reports
    // the query as it was sent.
    if (isMarker(unescape(r.query))) out += fmt::format("{}: query {}\n", where, r.query);
  }
  return out;
}

}  // namespace quelvo::fakes
