/*
 * Serves JSON lines on a Unix socket from a thread of its own. start() launches Impl::run, which
 * accepts connections; for each line read, onLine logs the request and picks an answer, execute
 * carries it out, and readNext asks for the next line. The test's thread and the daemon thread
 * share scripts, records and counters under mu, while the connections themselves are handled on
 * the daemon thread without it. emit() and runLater() cross over by attaching sources to the
 * daemon's context, which exists between start() and stop().
 */
#include "fakes/fake_daemon.h"

#include <gio/gunixsocketaddress.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <stdexcept>

#include "fakes/fake_daemon_impl.h"
#include "fakes/loop_thread.h"

namespace quelvo::fakes {
namespace {

// On Linux sun_path holds 108 bytes, one of them for the terminating NUL.
constexpr std::size_t kMaxSocketPath = 107;

// Puts the function on the heap so that it can travel through GLib's single gpointer.
struct Later {
  std::function<void()> fn;
};

// A timeout on ctx whose closure is freed with the source, also when the context goes away first.
void schedule(GMainContext* ctx, std::chrono::milliseconds delay, std::function<void()> fn) {
  // Without a delay this is an idle source, whose priority is below that of the line reads: work
  // already waiting at default priority goes first.
  GSource* source = delay.count() > 0 ? g_timeout_source_new(static_cast<guint>(delay.count()))
                                      : g_idle_source_new();
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        static_cast<Later*>(data)->fn();
        return G_SOURCE_REMOVE;
      },
      new Later{std::move(fn)}, [](gpointer data) { delete static_cast<Later*>(data); });
  g_source_attach(source, ctx);
  // The context took its own reference on attaching, so it now owns the source and frees it.
  g_source_unref(source);
}

bool blank(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

}  // namespace

// Runs when the last shared_ptr goes, which may be that of a pending read or a delayed answer. The
// output stream belongs to conn and is not released separately.
DaemonConnection::~DaemonConnection() {
  if (conn) {
    g_io_stream_close(G_IO_STREAM(conn), nullptr, nullptr);
    g_object_unref(conn);
  }
  if (in) g_object_unref(in);
  if (cancel) g_object_unref(cancel);
}

// Body of the daemon thread. It fulfils ready once, with a value or an exception, after ctx and
// loop are set, so start() may read both as soon as its wait ends. The teardown below the branch
// serves both outcomes.
void FakeDaemon::Impl::run(std::promise<void>& ready) {
  ctx = g_main_context_new();
  // Makes the service and the asynchronous reads attach to this context; otherwise their callbacks
  // would go to the global default one, which this thread does not run.
  g_main_context_push_thread_default(ctx);
  loop = g_main_loop_new(ctx, FALSE);

  service = g_socket_service_new();
  GSocketAddress* address = g_unix_socket_address_new(socketPath.c_str());
  GError* error = nullptr;
  const bool listening =
      g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                    G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error);
  g_object_unref(address);
  if (listening) {
    g_signal_connect(service, "incoming",
                     G_CALLBACK(+[](GSocketService*, GSocketConnection* connection, GObject*,
                                    gpointer data) -> gboolean {
                       static_cast<Impl*>(data)->accept(connection);
                       return TRUE;
                     }),
                     this);
    g_socket_service_start(service);
    ready.set_value();
    g_main_loop_run(loop);
  } else {
    const std::string why = error->message;
    g_error_free(error);
    ready.set_exception(std::make_exception_ptr(std::runtime_error("fake daemon: " + why)));
  }

  g_socket_service_stop(service);
  g_socket_listener_close(G_SOCKET_LISTENER(service));
  g_object_unref(service);
  service = nullptr;
  for (auto& [serial, c] : conns) {
    close(*c);
    // Makes the pending read finish with an error. Its callback runs in the iterations below, not
    // here, so no entry leaves the map during this loop.
    g_cancellable_cancel(c->cancel);
  }
  // Lets the cancelled reads deliver their callbacks, which free their closures and erase their
  // connections. It ends early once nothing is left to dispatch, and the bound of 100 keeps
  // sources that are always ready from holding up the exit.
  for (int i = 0; i < 100 && g_main_context_iteration(ctx, FALSE); ++i) {
  }
  conns.clear();
  g_main_context_pop_thread_default(ctx);
  // The loop and the context stay until the owner has joined this thread: the owner still posts
  // to them, and must never touch a freed context if the loop ended first.
}

void FakeDaemon::Impl::accept(GSocketConnection* connection) {
  auto c = std::make_shared<DaemonConnection>();
  {
    std::lock_guard lock(mu);
    // Serials start at 1 and go on counting across a restart, so a key in conns is not reused. The
    // lock is for connectionCount(), which reads the counter from other threads.
    c->serial = ++accepted;
  }
  c->conn = G_SOCKET_CONNECTION(g_object_ref(connection));
  c->in = g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection)));
  g_data_input_stream_set_newline_type(c->in, G_DATA_STREAM_NEWLINE_TYPE_LF);
  // Otherwise releasing the line reader would close the connection's own input stream;
  // ~DaemonConnection closes the connection as a whole.
  g_filter_input_stream_set_close_base_stream(G_FILTER_INPUT_STREAM(c->in), FALSE);
  c->out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
  c->cancel = g_cancellable_new();
  conns[c->serial] = c;
  readNext(c);
}

// Starts one read, whose callback starts the next, so a connection has a single read pending and
// its requests are taken in order. The closure shares ownership, which keeps the connection alive
// after it is erased from conns.
void FakeDaemon::Impl::readNext(const std::shared_ptr<DaemonConnection>& c) {
  struct Read {
    Impl* impl;
    std::shared_ptr<DaemonConnection> c;
  };
  g_data_input_stream_read_line_async(
      c->in, G_PRIORITY_DEFAULT, c->cancel,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Read> read(static_cast<Read*>(data));
        auto& c = read->c;
        gsize len = 0;
        GError* error = nullptr;
        char* line = g_data_input_stream_read_line_finish(c->in, result, &len, &error);
        if (error) g_error_free(error);
        if (!line) {  // end of stream, error or cancelled
          read->impl->close(*c);
          read->impl->conns.erase(c->serial);
          return;
        }
        // Built with the length, so NUL bytes inside the line survive.
        std::string text(line, len);
        g_free(line);
        read->impl->onLine(c, std::move(text));
        // An answer may have closed the connection. It then stays in conns, marked closed, until
        // the thread ends, so code that walks conns has to check the flag.
        if (!c->closed) read->impl->readNext(c);
      },
      new Read{this, c});
}

// Logs the request and copies what decides its answer in one locked step, then answers with mu
// released, so a handler may call the FakeDaemon methods that lock it.
void FakeDaemon::Impl::onLine(const std::shared_ptr<DaemonConnection>& c, std::string line) {
  DaemonRequest r;
  r.line = std::move(line);
  r.at = std::chrono::steady_clock::now();
  r.connection = c->serial;
  // With exceptions off, bad JSON gives a discarded value, which is not an object and so leaves
  // the request invalid.
  r.message = nlohmann::json::parse(r.line, nullptr, false);
  r.valid = r.message.is_object();
  if (r.valid) {
    if (auto it = r.message.find("id"); it != r.message.end()) r.id = *it;
    if (auto it = r.message.find("method"); it != r.message.end() && it->is_string())
      r.method = it->get<std::string>();
    if (auto it = r.message.find("params"); it != r.message.end()) {
      // Tells "params": null apart from a request without params.
      r.hasParams = true;
      r.params = *it;
    }
  }
  std::shared_ptr<const DaemonHandler> handler;
  bool isRemoved = false;
  bool isHung = false;
  {
    std::lock_guard lock(mu);
    log.push_back(r);
    // Copies the shared_ptr, so the handler outlives the call even if on() replaces it meanwhile.
    if (auto it = overrides.find(r.method); it != overrides.end()) handler = it->second;
    isRemoved = removed.count(r.method) > 0;
    isHung = hung;
  }
  // A blank line gets no reply, yet it is already in the log and counts in requestCount().
  if (blank(r.line)) return;

  DaemonAnswer answer;
  // The order is the precedence: a hung daemon ignores even bad requests, and an override comes
  // before the built-in answer. An override and a removal cannot both apply, since on() and
  // remove() each undo the other.
  if (isHung) {
    answer = DaemonAnswer::silence();
  } else if (!r.valid) {
    answer = DaemonAnswer::error("bad_request", "the request is not a JSON object");
  } else if (handler) {
    // An exception must not escape through GLib's C frames, so it becomes an error reply.
    try {
      answer = (*handler)(r, *self);
    } catch (const std::exception& e) {
      answer = DaemonAnswer::error("internal", std::string("fake handler threw: ") + e.what());
    }
  } else if (isRemoved) {
    answer = DaemonAnswer::error("unknown_method", "unknown method " + r.method);
  } else {
    answer = builtIn(r);
  }
  execute(c, r.id, std::move(answer));
}

// Carries out an answer in a fixed order: delay, lines before, follow-up or reply, subscription,
// close. With a delay of 200 ms the first call posts the answer with its delay cleared and
// returns; the second call, 200 ms later, writes it. The check for a closed connection covers a
// client that left during the wait.
void FakeDaemon::Impl::execute(const std::shared_ptr<DaemonConnection>& c, const nlohmann::json& id,
                               DaemonAnswer answer) {
  if (c->closed) return;
  if (answer.delay.count() > 0) {
    const auto delay = answer.delay;
    answer.delay = {};
    // Holds the connection and a copy of the id, because the request they came from is gone when
    // the timer fires.
    schedule(ctx, delay, [this, c, id, answer = std::move(answer)]() mutable {
      execute(c, id, std::move(answer));
    });
    return;
  }
  for (const auto& line : answer.before) writeLine(*c, line);
  // Computed after the lines before it are written. The result replaces the rest of this answer
  // and passes through execute again, so it may have a delay or a follow-up of its own.
  if (answer.then) {
    DaemonAnswer next = answer.then(*self);
    execute(c, id, std::move(next));
    return;
  }
  // A raw reply wins over a normal one and goes out as it stands, without an id.
  if (answer.rawReply) {
    writeLine(*c, *answer.rawReply);
  } else if (answer.reply) {
    nlohmann::json reply = *answer.reply;
    // An id set by the handler is kept, so a test can answer with a wrong one.
    if (reply.is_object() && !reply.contains("id")) reply["id"] = id;
    writeLine(*c, reply.dump());
  }
  // Follows the reply, so the client reads that before any broadcast event. The reply's write may
  // have failed and closed the connection.
  if (answer.subscribe && !c->closed) {
    c->subscribed = true;
    recountSubscribers();
  }
  if (answer.close) close(*c);
  // Marks a connection whose request led to nothing. Lines in answer.before do not prevent the
  // mark, as they are not the reply.
  if (!answer.reply && !answer.rawReply && !answer.subscribe && !answer.close && !c->closed &&
      !c->silent) {
    c->silent = true;
    recountSubscribers();
  }
}

void FakeDaemon::Impl::writeLine(DaemonConnection& c, const std::string& text) {
  if (c.closed) return;
  // The newline ends the message for the reader, so text must not contain one; dump() without
  // indentation escapes those inside strings.
  const std::string line = text + "\n";
  gsize written = 0;
  if (!g_output_stream_write_all(c.out, line.data(), line.size(), &written, nullptr, nullptr))
    close(c);
}

// May be called repeatedly. It marks the connection and shuts the socket down but leaves it in
// conns, so callers can close while walking the map.
void FakeDaemon::Impl::close(DaemonConnection& c) {
  if (c.closed) return;
  c.closed = true;
  // Shut down rather than close: the pending line read then ends on its own.
  g_socket_shutdown(g_socket_connection_get_socket(c.conn), TRUE, TRUE, nullptr);
  // The flag is already set, so the recount leaves this connection out.
  if (c.subscribed || c.silent) recountSubscribers();
}

// mu is released before writing, because a failed write closes the connection and
// recountSubscribers then locks mu itself.
void FakeDaemon::Impl::broadcast(const std::string& line) {
  {
    std::lock_guard lock(mu);
    if (hung) return;  // nor does a hung daemon tell its subscribers anything
  }
  for (auto& [serial, c] : conns)
    if (c->subscribed) writeLine(*c, line);
}

// Counts afresh instead of adjusting totals, so no path can count a connection twice. The walk
// needs no lock on the daemon thread; mu covers the two results that other threads read. Callers
// must not hold it.
void FakeDaemon::Impl::recountSubscribers() {
  std::size_t n = 0, quiet = 0;
  for (auto& [serial, c] : conns) {
    if (c->subscribed && !c->closed) ++n;
    if (c->silent && !c->closed) ++quiet;
  }
  std::lock_guard lock(mu);
  subscribers = n;
  silent = quiet;
}

FakeDaemon::FakeDaemon() : FakeDaemon(Options{}) {}

FakeDaemon::FakeDaemon(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->self = this;
  impl_->options = std::move(options);
  impl_->protocols = defaultDaemonProtocols();
}

FakeDaemon::~FakeDaemon() {
  stop();
  // rmdir removes an empty directory only, so stop() has to unlink the socket first.
  if (!impl_->tempDir.empty()) rmdir(impl_->tempDir.c_str());
}

// Does nothing unless started. The thread must have ended before the pointers are cleared and the
// state is reset, as it uses both.
void FakeDaemon::stop() {
  if (!impl_->started) return;
  endLoopThread(impl_->ctx, impl_->loop, impl_->thread);  // frees pending timers and their closures
  impl_->loop = nullptr;
  impl_->ctx = nullptr;
  unlink(impl_->socketPath.c_str());
  impl_->started = false;
  // The tunnel ends with the daemon that ran it.
  std::lock_guard lock(impl_->mu);
  // Carried over the reset and raised, so the number keeps growing: 4 becomes 5 instead of falling
  // back to its initial value.
  const int generation = impl_->tunnel.generation + 1;
  impl_->tunnel = TunnelState{};
  impl_->tunnel.generation = generation;
  impl_->subscribers = 0;
  impl_->silent = 0;
}

void FakeDaemon::start() {
  if (impl_->started) return;
  if (!impl_->socketPath.empty()) {
    // Started again after stop(): the same socket.
  } else if (impl_->options.socketPath.empty()) {
    // A writable array, because mkdtemp fills in the X characters in place.
    char dir[] = "/tmp/quelvo-fd-XXXXXX";
    if (!mkdtemp(dir)) throw std::runtime_error("fake daemon: cannot make a socket directory");
    impl_->tempDir = dir;
    impl_->socketPath = impl_->tempDir + "/control.sock";
  } else {
    impl_->socketPath = impl_->options.socketPath;
    struct stat st {};
    // lstat does not follow links, so just a socket itself is removed. A regular file or a symlink
    // stays, and the bind then fails.
    if (lstat(impl_->socketPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
      unlink(impl_->socketPath.c_str());  // a stale socket of an earlier run
  }
  // A path of 107 bytes passes and one of 108 throws here, before a thread exists.
  if (impl_->socketPath.size() > kMaxSocketPath)
    throw std::runtime_error("fake daemon: socket path longer than 107 bytes: " +
                             impl_->socketPath);

  // Shared with the thread: set_value may still be running there after get() has returned here.
  auto ready = std::make_shared<std::promise<void>>();
  auto done = ready->get_future();
  impl_->thread = std::thread([this, ready] { impl_->run(*ready); });
  try {
    // Rethrows the exception that run() stored when it could not listen.
    done.get();
  } catch (...) {
    // Joined first, since run() still uses the context for its teardown after reporting the
    // failure. started stays false, so stop() would not clean up here.
    impl_->thread.join();
    g_main_loop_unref(impl_->loop);
    g_main_context_unref(impl_->ctx);
    impl_->loop = nullptr;
    impl_->ctx = nullptr;
    throw;
  }
  impl_->started = true;
}

std::unique_ptr<FakeDaemon> FakeDaemon::started(Options options) {
  auto daemon = std::make_unique<FakeDaemon>(std::move(options));
  daemon->start();
  return daemon;
}

// Empty until the first start() chooses the path; it stays the same after stop().
const std::string& FakeDaemon::socketPath() const { return impl_->socketPath; }

// Applies from the next request line on; answers already scheduled still go out.
void FakeDaemon::setHung(bool hung) {
  std::lock_guard lock(impl_->mu);
  impl_->hung = hung;
}

FakeDaemon& FakeDaemon::on(std::string_view method, DaemonHandler handler) {
  std::lock_guard lock(impl_->mu);
  // Replaces the pointer, not the function behind it, so a handler that is running now finishes
  // undisturbed.
  impl_->overrides[std::string(method)] = std::make_shared<const DaemonHandler>(std::move(handler));
  impl_->removed.erase(std::string(method));
  return *this;
}

FakeDaemon& FakeDaemon::on(std::string_view method, DaemonAnswer answer) {
  return on(method,
            [answer = std::move(answer)](const DaemonRequest&, FakeDaemon&) { return answer; });
}

// With three answers, calls 1 to 3 get indexes 0, 1 and 2, and call 4 gets min(3, 2) = 2 again. An
// empty list is refused because size() - 1 would wrap around.
FakeDaemon& FakeDaemon::onSequence(std::string_view method, std::vector<DaemonAnswer> answers) {
  if (answers.empty()) throw std::invalid_argument("fake daemon: empty sequence");
  // Shared through a pointer because the lambda cannot change its own captured copies, and so that
  // copies of the handler advance one counter.
  auto next = std::make_shared<std::size_t>(0);  // handlers run on the one daemon thread
  return on(method, [answers = std::move(answers), next](const DaemonRequest&, FakeDaemon&) {
    const auto i = std::min(*next, answers.size() - 1);
    ++*next;
    return answers[i];
  });
}

// Clears both an override and a removal, whichever was in force.
void FakeDaemon::restoreDefault(std::string_view method) {
  std::lock_guard lock(impl_->mu);
  impl_->overrides.erase(std::string(method));
  impl_->removed.erase(std::string(method));
}

void FakeDaemon::remove(std::string_view method) {
  std::lock_guard lock(impl_->mu);
  impl_->overrides.erase(std::string(method));
  impl_->removed.insert(std::string(method));
}

// Called without mu, just as onLine calls builtIn.
DaemonAnswer FakeDaemon::defaultAnswer(const DaemonRequest& request) {
  return impl_->builtIn(request);
}

void FakeDaemon::setScript(TunnelScript script) {
  std::lock_guard lock(impl_->mu);
  impl_->script = std::move(script);
}

TunnelScript FakeDaemon::script() const {
  std::lock_guard lock(impl_->mu);
  return impl_->script;
}

void FakeDaemon::setTrialScript(TrialScript script) {
  std::lock_guard lock(impl_->mu);
  impl_->trialScript = std::move(script);
}

TrialScript FakeDaemon::trialScript() const {
  std::lock_guard lock(impl_->mu);
  return impl_->trialScript;
}

nlohmann::json FakeDaemon::trialState() const {
  std::lock_guard lock(impl_->mu);
  // The caller holds mu for the methods named Locked.
  return impl_->trialStateLocked();
}

void FakeDaemon::stopTrialBy(const std::string& by) {
  std::lock_guard lock(impl_->mu);
  impl_->stopTrialLocked(by);
}

void FakeDaemon::setProtocols(std::vector<DaemonProtocol> protocols) {
  std::lock_guard lock(impl_->mu);
  impl_->protocols = std::move(protocols);
}

void FakeDaemon::setServiceInfo(const std::string& serviceId, DaemonServiceInfo info) {
  std::lock_guard lock(impl_->mu);
  impl_->services[serviceId] = std::move(info);
}

void FakeDaemon::setAccountServices(
    std::function<std::vector<std::string>(const std::string& email)> of) {
  std::lock_guard lock(impl_->mu);
  impl_->accountServices = std::move(of);
}

void FakeDaemon::setTunnel(std::string_view state, std::string_view protocol,
                           std::string_view service) {
  impl_->transition([&](TunnelState& t) {
    ++t.generation;
    t.state = state;
    t.protocol = protocol;
    t.service = service;
    // Microseconds to whole seconds: 1700000000500000 becomes 1700000000. Other states report 0.
    t.sinceUnix = state == "connected" ? static_cast<std::int64_t>(g_get_real_time() / 1000000) : 0;
  });
}

std::string FakeDaemon::state() const {
  std::lock_guard lock(impl_->mu);
  return impl_->tunnel.state;
}

nlohmann::json FakeDaemon::status() const {
  std::lock_guard lock(impl_->mu);
  return impl_->statusLocked();
}

bool FakeDaemon::signedIn() const {
  std::lock_guard lock(impl_->mu);
  return impl_->signedIn;
}

nlohmann::json FakeDaemon::session() const {
  std::lock_guard lock(impl_->mu);
  return impl_->session;
}

nlohmann::json FakeDaemon::routes() const {
  std::lock_guard lock(impl_->mu);
  return impl_->routes;
}

void FakeDaemon::addBlockedEvent(nlohmann::json event) {
  std::lock_guard lock(impl_->mu);
  impl_->blockedEvents.push_back(std::move(event));
}

nlohmann::json FakeDaemon::blockedEvents() const {
  std::lock_guard lock(impl_->mu);
  return impl_->blockedEvents;
}

// Dropped silently when the daemon is not running. From a handler the line is written at once, so
// it reaches subscribers before that handler's reply; from another thread it is posted to the
// daemon's loop.
void FakeDaemon::emit(const nlohmann::json& eventLine) {
  if (!impl_->started) return;
  const std::string line = eventLine.dump();
  if (g_main_context_is_owner(impl_->ctx)) {
    impl_->broadcast(line);
    return;
  }
  // The bare pointer suffices, since stop() ends the thread and frees pending sources before impl_
  // is destroyed.
  schedule(impl_->ctx, {}, [impl = impl_.get(), line] { impl->broadcast(line); });
}

std::size_t FakeDaemon::silentCount() const {
  std::lock_guard lock(impl_->mu);
  return impl_->silent;
}

std::size_t FakeDaemon::subscriberCount() const {
  std::lock_guard lock(impl_->mu);
  return impl_->subscribers;
}

bool FakeDaemon::waitForSubscribers(std::size_t n, std::chrono::milliseconds timeout,
                                    const std::function<void()>& pump) const {
  // Each check locks mu just for its own read, so the daemon thread can update the count between
  // checks.
  return waitUntil([&] { return subscriberCount() >= n; }, timeout, pump);
}

std::vector<DaemonRequest> FakeDaemon::requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->log;
}

std::vector<DaemonRequest> FakeDaemon::requests(std::string_view method) const {
  std::lock_guard lock(impl_->mu);
  std::vector<DaemonRequest> out;
  for (const auto& r : impl_->log)
    if (r.method == method) out.push_back(r);
  return out;
}

// Leaves out blank and malformed lines, so the list can be shorter than requestCount().
std::vector<std::string> FakeDaemon::methods() const {
  std::lock_guard lock(impl_->mu);
  std::vector<std::string> out;
  for (const auto& r : impl_->log)
    if (r.valid) out.push_back(r.method);
  return out;
}

std::size_t FakeDaemon::requestCount() const {
  std::lock_guard lock(impl_->mu);
  return impl_->log.size();
}

// The waitForRequests() calls that follow count from zero again.
void FakeDaemon::clearRequests() {
  std::lock_guard lock(impl_->mu);
  impl_->log.clear();
}

bool FakeDaemon::waitForRequests(std::size_t n, std::chrono::milliseconds timeout,
                                 const std::function<void()>& pump) const {
  return waitUntil([&] { return requestCount() >= n; }, timeout, pump);
}

bool FakeDaemon::waitForRequests(std::string_view method, std::size_t n,
                                 std::chrono::milliseconds timeout,
                                 const std::function<void()>& pump) const {
  return waitUntil([&] { return requests(method).size() >= n; }, timeout, pump);
}

// A running total that does not go down when connections close or the daemon stops.
std::size_t FakeDaemon::connectionCount() const {
  std::lock_guard lock(impl_->mu);
  return static_cast<std::size_t>(impl_->accepted);
}

// Throws where emit() would return quietly, as fn would otherwise be lost. If the daemon stops
// before the delay is over, fn is freed without being run.
void FakeDaemon::runLater(std::chrono::milliseconds delay, std::function<void()> fn) {
  if (!impl_->started) throw std::logic_error("fake daemon: runLater before start");
  schedule(impl_->ctx, delay, std::move(fn));
}

}  // namespace quelvo::fakes
