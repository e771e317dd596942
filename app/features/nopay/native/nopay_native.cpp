/*
 * Runs the trial tunnel through daemon calls and turns the replies into states and events.
 * Listening drives the polling: the first listener starts the timer, the last one to leave cancels
 * it. Replies pass through a shared record of the daemon's stop counter, which tells a stop the
 * daemon made by itself from one that was asked for here. That record is reference-counted, so a
 * call still waiting when its owner is destroyed can finish without touching freed memory.
 */
#include "features/nopay/native/nopay_native.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <string_view>
#include <vector>

#include "features/nopay/state/nopay_clock.h"
#include "foundation/log.h"
#include "services/my_vpn/daemon_reply.h"
#include "services/my_vpn/my_vpn.h"

namespace quelvo {

namespace {

constexpr Logger kNopayNativeLog("nopay");

std::optional<int32_t> nopayNativeInRange(int64_t n) {
  if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int32_t>(n);
}

// A whole number written out, with an optional sign.
std::optional<int32_t> nopayNativeParsed(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const char* begin = text.data();
  const char* end = begin + text.size();
  // from_chars accepts a minus but not a plus, so the plus is skipped here. A lone "+" leaves
  // nothing to parse and gives none, and so does "12a", where parsing stops before the end.
  if (*begin == '+') ++begin;
  int64_t n = 0;
  const auto [ptr, ec] = std::from_chars(begin, end, n);
  if (begin == end || ec != std::errc() || ptr != end) return std::nullopt;
  return nopayNativeInRange(n);
}

std::optional<int32_t> nopayNativeInt32(const NopayJson& value) {
  if (value.is_number_integer()) {
    // Checked before the signed read, which would wrap: 18446744073709551615 would turn into -1
    // and pass the range check.
    if (value.is_number_unsigned() && value.get<uint64_t>() > uint64_t{INT64_MAX}) {
      return std::nullopt;
    }
    return nopayNativeInRange(value.get<int64_t>());
  }
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  // The longest plain 32-bit value, "-2147483648", has 11 characters, so longer text than this is
  // dropped unparsed.
  if (text.size() > 12) return std::nullopt;
  return nopayNativeParsed(text);
}

std::optional<int64_t> nopayNativeStops(const NopayJson& reply) {
  const NopayJson& stops = nopayMember(reply, "stops");
  if (!stops.is_number()) return std::nullopt;
  return nopayTruncated(stops);
}

}  // namespace

// The base class is initialised first, so the text is built from `code` before the next line moves
// it away.
NopayNativeException::NopayNativeException(std::string code, std::optional<std::string> message,
                                           std::optional<NopayJson> details)
    : std::runtime_error("NopayNativeException(" + code + ")"),
      code_(std::move(code)),
      message_(std::move(message)),
      details_(std::move(details)) {}

std::optional<int32_t> NopayNativeException::osCode() const {
  // Details that hold no usable number do not end the search; the message is tried next. An object
  // is read through its "os_code", any other value is taken as the number itself.
  if (details_) {
    const NopayJson& taken = details_->is_object() ? nopayMember(*details_, "os_code") : *details_;
    if (auto n = nopayNativeInt32(taken)) return n;
  }
  return nopayNativeParsed(message_.value_or(""));
}

// ---- events ----

struct NopayTunnelEvents::Impl {
  std::function<void()> onFirst;
  std::function<void()> onLastGone;
  // Each listener is held by a shared pointer, so the copy made in emit() keeps it alive even if
  // it unsubscribes during its own call.
  std::vector<std::pair<uint64_t, std::shared_ptr<Listener>>> listeners;
  uint64_t next = 0;
};

NopayTunnelEvents::NopayTunnelEvents(std::function<void()> onFirst,
                                     std::function<void()> onLastGone)
    : impl_(std::make_shared<Impl>()) {
  impl_->onFirst = std::move(onFirst);
  impl_->onLastGone = std::move(onLastGone);
}

NopayTunnelEvents::~NopayTunnelEvents() {
  // Subscriptions that outlive the stream find nothing to remove.
  impl_->listeners.clear();
  impl_->onFirst = nullptr;
  impl_->onLastGone = nullptr;
}

Subscription NopayTunnelEvents::listen(Listener listener) {
  const uint64_t id = ++impl_->next;
  impl_->listeners.emplace_back(id, std::make_shared<Listener>(std::move(listener)));
  // The hook runs after the listener is in the list, so an event emitted from within the hook
  // reaches it. It fires again whenever the list grows from empty to one.
  if (impl_->listeners.size() == 1 && impl_->onFirst) impl_->onFirst();
  std::weak_ptr<Impl> weak = impl_;
  return Subscription([weak, id] {
    auto impl = weak.lock();
    if (!impl) return;
    const size_t before = impl->listeners.size();
    std::erase_if(impl->listeners, [id](const auto& entry) { return entry.first == id; });
    // Requiring a non-empty list beforehand means the hook runs only for the removal that empties
    // it, not for a removal that finds the list already empty.
    if (before > 0 && impl->listeners.empty() && impl->onLastGone) impl->onLastGone();
  });
}

// Since the copy is walked, a listener removed meanwhile still gets this event, and one added
// meanwhile first hears the next.
void NopayTunnelEvents::emit(const NopayTunnelEvent& event) {
  // A copy: listeners may leave or join while being told.
  const auto listeners = impl_->listeners;
  for (const auto& [id, listener] : listeners) (*listener)(event);
}

bool NopayTunnelEvents::hasListeners() const { return !impl_->listeners.empty(); }

// ---- poller ----

NopayStatePoller::NopayStatePoller(Poll poll, Duration interval)
    : pollFn_(std::move(poll)),
      interval_(interval),
      out_([this] { start(); }, [this] { stop(); }) {}

NopayStatePoller::~NopayStatePoller() { *alive_ = false; }

void NopayStatePoller::start() {
  if (!timer_.active()) {
    std::weak_ptr<bool> alive = alive_;
    timer_ = scheduler().periodic(interval_, [this, alive] {
      if (auto a = alive.lock(); a && *a) spawn(poll(), "nopay state poll");
    });
  }
  // An immediate poll, so a new listener need not wait a whole interval for the first state.
  spawn(poll(), "nopay state poll");
}

void NopayStatePoller::stop() {
  timer_.cancel();
  // With no remembered value the next completed poll emits its result, even if the connection is
  // the same as before the pause.
  lastConnected_.reset();
}

Task<void> NopayStatePoller::poll() {
  if (busy_) co_return;
  busy_ = true;
  // Held in the coroutine so that it can be read after the await, when the poller may already be
  // gone; no member may be touched before that check.
  auto alive = alive_;
  std::optional<NopayTunnelState> state;
  try {
    Task<std::optional<NopayTunnelState>> polling = pollFn_();
    state = co_await polling;
  } catch (const std::exception& e) {
    kNopayNativeLog.debug("trial state poll failed: {}", e.what());
  }
  if (!*alive) co_return;
  // Reached after a failed poll too, because the exception was caught above; otherwise one failure
  // would block later polls. A failure emits nothing and keeps the last known value.
  busy_ = false;
  if (!state) co_return;
  const bool connected = state->active && state->connected;
  // An empty optional equals neither true nor false, so the first result always counts as a
  // change.
  if (lastConnected_ == connected) co_return;
  lastConnected_ = connected;
  emit(NopayTunnelStateChanged{connected});
}

// ---- the daemon side ----

Task<std::optional<std::string>> NopayNative::preflightTrial() {
  return readyTask(std::optional<std::string>());
}

Task<std::optional<bool>> NopayNative::hasVpnTransport() {
  return readyTask(std::optional<bool>());
}

std::string nopayDaemonCode(const std::optional<std::string>& code) {
  if (!code || code->empty()) return "other";
  if (*code == "daemon_unavailable" || *code == "unknown_method" || *code == "version_mismatch") {
    return "unsupported";
  }
  return *code;
}

NopayJson nopayDaemonData(const DaemonReply& reply) {
  if (!reply.ok()) throw NopayNativeException(nopayDaemonCode(reply.code()), reply.message());
  return reply.dataMap();
}

NopayDaemonCall nopayDaemonCall() {
  return [](std::string method, std::optional<NopayOrderedJson> params,
            std::optional<Duration> timeout) -> Task<NopayJson> {
    Task<DaemonReply> calling = MyVPN::callDaemon(std::move(method), std::move(params), timeout);
    const DaemonReply reply = co_await calling;
    co_return nopayDaemonData(reply);
  };
}

// State that daemon calls in flight share with their owner. Each coroutine holds its own
// reference, and `poller` must be checked for null after an await because the owner's destructor
// clears it.
struct DaemonNopayNative::Shared {
  NopayDaemonCall call;
  std::optional<int64_t> lastStops;
  uint64_t startSeq = 0;
  NopayStatePoller* poller = nullptr;  // cleared when the native side goes

  void remember(const NopayJson& reply) {
    // Takes the counter as the new baseline without an event, for replies to a start or stop
    // requested here. A reply without a numeric "stops" leaves the old baseline.
    if (auto stops = nopayNativeStops(reply)) lastStops = stops;
  }
  void seen(const NopayJson& reply) {
    const auto stops = nopayNativeStops(reply);
    if (!stops) return;
    const auto previous = lastStops;
    // Updated before the event goes out, so one stop is reported once. With 3 remembered, a reply
    // of 4 stopped by "daemon" emits; the next reply of 4 does not. The first counter ever seen
    // has nothing to compare with and stays silent.
    lastStops = stops;
    const NopayJson& by = nopayMember(reply, "stopped_by");
    if (previous && *stops > *previous && by.is_string() && by.get<std::string>() == "daemon" &&
        poller) {
      poller->emit(NopayTunnelSelfStopped{0, "daemon"});
    }
  }
};

DaemonNopayNative::DaemonNopayNative(const NopayClock& clock, NopayDaemonCall call)
    : clock_(clock),
      call_(call ? std::move(call) : nopayDaemonCall()),
      shared_(std::make_shared<Shared>()) {
  shared_->call = call_;
  std::weak_ptr<Shared> weak = shared_;
  poller_ = std::make_unique<NopayStatePoller>(
      [weak]() -> Task<std::optional<NopayTunnelState>> {
        auto shared = weak.lock();
        if (!shared) co_return std::nullopt;
        Task<NopayJson> asking = shared->call("trial_state", std::nullopt, std::nullopt);
        const NopayJson reply = co_await asking;
        // Comes before the state is returned, so listeners hear of a self-made stop before the
        // poller reports the lost connection.
        shared->seen(reply);
        co_return stateOf(reply);
      },
      std::chrono::seconds(1));
  shared_->poller = poller_.get();
}

DaemonNopayNative::~DaemonNopayNative() { shared_->poller = nullptr; }

int64_t DaemonNopayNative::serverNowMs() const {
  const auto us = clock_.now().time_since_epoch().count();
  // Rounds down on both sides of zero, where plain division would round negatives up: 1500 gives
  // 1, -1500 gives -2 and -1000 gives -1.
  return us >= 0 ? us / 1000 : -((-us + 999) / 1000);
}

Task<void> DaemonNopayNative::startTrial(std::optional<int64_t> /*deadlineMs*/,
                                         std::string envelopeJson, NopayMode mode) {
  // The signed envelope goes to the daemon unread and is never logged.
  auto shared = shared_;
  // Numbers the starts. If start 1 is answered after start 2 was issued, it finds 2 in the counter
  // and ends without an event.
  const uint64_t seq = ++shared->startSeq;
  NopayOrderedJson params = NopayOrderedJson::object();
  params["envelope_json"] = std::move(envelopeJson);
  // The deadline argument is not used; the daemon is sent an explicit null.
  params["deadline_ms"] = nullptr;
  params["server_now_ms"] = serverNowMs();
  params["mode"] = std::string(nopayWire(mode));
  params["no_reconnect"] = true;
  Task<NopayJson> calling = shared->call("trial_start", std::move(params), std::nullopt);
  const NopayJson reply = co_await calling;
  // Done before the check for a newer start, so the stop counter is taken over even from an
  // outdated reply.
  shared->remember(reply);
  // A start the caller gave up on must not report a later start's tunnel as its own.
  if (seq != shared->startSeq || !shared->poller) co_return;
  const NopayJson& connected = nopayMember(reply, "connected");
  shared->poller->emit(NopayTunnelStateChanged{connected.is_boolean() && connected.get<bool>()});
}

Task<void> DaemonNopayNative::stopTrial() {
  auto shared = shared_;
  Task<NopayJson> calling =
      shared->call("trial_stop", std::nullopt, Duration(std::chrono::seconds(30)));
  const NopayJson reply = co_await calling;
  // Recording without comparing keeps a stop asked for here from being announced as the daemon's
  // own at the next poll.
  shared->remember(reply);
}

Task<NopayTunnelState> DaemonNopayNative::trialState() {
  auto shared = shared_;
  Task<NopayJson> calling = shared->call("trial_state", std::nullopt, std::nullopt);
  const NopayJson reply = co_await calling;
  // An explicit query can therefore also emit the self-stopped event, before its caller gets the
  // state.
  shared->seen(reply);
  co_return stateOf(reply);
}

Task<void> DaemonNopayNative::setTrialDeadline(int64_t deadlineMs) {
  auto shared = shared_;
  NopayOrderedJson params = NopayOrderedJson::object();
  params["deadline_ms"] = deadlineMs;
  params["server_now_ms"] = serverNowMs();
  Task<NopayJson> calling = shared->call("trial_deadline", std::move(params), std::nullopt);
  const NopayJson reply = co_await calling;
  shared->seen(reply);
}

NopayTunnelState DaemonNopayNative::stateOf(const NopayJson& reply) {
  NopayTunnelState s;
  const NopayJson& active = nopayMember(reply, "active");
  const NopayJson& connected = nopayMember(reply, "connected");
  s.active = active.is_boolean() && active.get<bool>();
  // A reply with "connected" true but "active" false or missing gives false for both.
  s.connected = s.active && connected.is_boolean() && connected.get<bool>();
  const NopayJson& by = nopayMember(reply, "stopped_by");
  if (by.is_string() && !by.get<std::string>().empty()) s.stoppedBy = by.get<std::string>();
  const NopayJson& at = nopayMember(reply, "stopped_at_ms");
  // Zero, negative and non-numeric times leave the field unset.
  if (at.is_number() && at.get<double>() > 0) s.stoppedAtMs = nopayTruncated(at);
  return s;
}

}  // namespace quelvo
