/*
 * Starts the trial tunnel and condenses the attempt into one outcome: success, or the stage and
 * code of the failure, with the tunnel's time kept apart from time spent on a permission prompt.
 * It subscribes to the native events first, then runs the start under a limit, asks for the state
 * once, and if that shows no connection waits for a connected event under a second limit. The
 * listener and the coroutine meet in a shared set of marks.
 */
#include "features/nopay/native/nopay_tunnel_starter.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "features/nopay/state/nopay_clock.h"
#include "features/nopay/state/nopay_logged_try.h"
#include "foundation/log.h"

namespace quelvo {

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr Logger kNopayStarterLog("nopay");
constexpr int64_t kNopayTunnelMsCap = 2147483648LL;

// Filled by the event listener and read by start(). The times keep the first showing and the first
// answer of a prompt; later ones are ignored.
struct NopayStartMarks {
  Completer<void> connected;
  std::optional<microseconds> shown;
  std::optional<microseconds> answered;
};

int64_t nopayWholeMs(microseconds d) { return std::chrono::duration_cast<milliseconds>(d).count(); }

std::optional<std::string> nopaySysextIssue(const std::string& code) {
  if (code == "sysext_approval" || code == "SYSTEM_EXTENSION_APPROVAL_REQUIRED") {
    return "sysext_approval";
  }
  if (code == "sysext_location" || code == "SYSTEM_EXTENSION_APP_LOCATION") {
    return "sysext_location";
  }
  return std::nullopt;
}

}  // namespace

NativeNopayTunnelStarter::NativeNopayTunnelStarter(NopayNative& native, const NopayClock& clock,
                                                   Duration startLimit, Duration promptThreshold,
                                                   Duration promptAllowance)
    : native_(native),
      clock_(clock),
      startLimit_(startLimit),
      promptThreshold_(promptThreshold),
      promptAllowance_(promptAllowance) {}

Task<NopayTunnelOutcome> NativeNopayTunnelStarter::start(NopayEnvelope envelope, NopayMode mode,
                                                         Duration handshakeLimit) {
  const microseconds t0 = clock_.monotonic();
  auto marks = std::make_shared<NopayStartMarks>();
  // The listener captures this reference and the shared marks, not the starter; the clock must
  // outlive the subscription.
  const NopayClock& clock = clock_;
  // Ends on every way out of this call, the subscription with it.
  Subscription listening = native_.events().listen([marks, &clock](const NopayTunnelEvent& e) {
    if (const auto* changed = std::get_if<NopayTunnelStateChanged>(&e)) {
      if (changed->connected) marks->connected.complete();
    } else if (const auto* permission = std::get_if<NopayTunnelPermission>(&e)) {
      if (permission->shown && !marks->shown) marks->shown = clock.monotonic();
      if (!permission->shown && !marks->answered) marks->answered = clock.monotonic();
    }
  });
  const auto promptWait = [&]() -> microseconds {
    if (!marks->shown) return microseconds(0);
    const microseconds end = marks->answered.value_or(clock_.monotonic());
    // An unanswered prompt counts up to now. The lower bound covers an answer noted before any
    // showing.
    return std::max(microseconds(0), end - *marks->shown);
  };
  // What every outcome carries: the tunnel's own time (the prompt's wait left out) and that wait.
  const auto measured = [&](microseconds wait) {
    NopayTunnelOutcome out;
    // With 9000 ms since the call began and a 4000 ms prompt, the tunnel's time is 5000 ms. The
    // clamp below keeps it from going negative.
    const int64_t ms = nopayWholeMs(clock_.monotonic() - t0) - nopayWholeMs(wait);
    out.tunnelMs = std::clamp<int64_t>(ms, 0, kNopayTunnelMsCap);
    out.permissionWait = std::chrono::duration_cast<Duration>(wait);
    return out;
  };
  const auto timedOut = [&](microseconds wait, const char* stage) {
    NopayTunnelOutcome out = measured(wait);
    out.errStage = stage;
    out.errCode = "timeout";
    return out;
  };

  const microseconds t1 = clock_.monotonic();
  std::optional<NopayNativeException> refused;
  bool finished = false;
  try {
    // The subscription already exists, so a connected event sent before the start returns is not
    // missed.
    Task<void> starting = native_.startTrial(std::nullopt, envelope.toJsonString(), mode);
    Task<bool> bounded = withTimeout(std::move(starting), startLimit_);
    finished = co_await bounded;
  } catch (const NopayNativeException& e) {
    refused = e;
  }

  if (refused) {
    const std::string& c = refused->code();
    const bool denied = c == "permission_denied";
    microseconds wait = promptWait();
    if (!marks->shown && denied) {
      // A denial without prompt events has no marks to measure, so the whole start is counted as
      // the prompt's wait.
      wait = std::chrono::duration_cast<milliseconds>(clock_.monotonic() - t1);
    }
    NopayTunnelOutcome out = measured(wait);
    out.errStage = "tunnel_start";
    if (auto issue = nopaySysextIssue(c)) {
      out.errCode = issue;
      // These issues return early, with neither an operating-system code nor a permission verdict.
      co_return out;
    }
    if (denied) {
      out.errStage = "permission";
      out.errCode = "os_denied";
      out.granted = false;
    } else {
      out.errCode = c;
      // The prompt was answered and the refusal is not a denial, so permission counts as given
      // although the start failed.
      if (marks->answered) out.granted = true;
    }
    out.osCode = refused->osCode();
    co_return out;
  }
  if (!finished) co_return timedOut(promptWait(), "tunnel_start");

  // A start that blocks past the threshold without prompt events counts as a prompt, all but
  // its last second.
  const int64_t d = nopayWholeMs(clock_.monotonic() - t1);
  microseconds wait = promptWait();
  if (!marks->shown && d > promptThreshold_.count()) {
    // For example, a start of 8000 ms with an allowance of 1000 ms gives a wait of 7000 ms.
    wait = milliseconds(d) - microseconds(promptAllowance_);
  }
  bool connected = false;
  try {
    Task<NopayTunnelState> asking = native_.trialState();
    connected = (co_await asking).connected;
  } catch (const std::exception& e) {
    // A failed query is not a failed start: `connected` stays false and the handshake wait below
    // decides.
    kNopayStarterLog.debug("trial state after start failed: {}", e.what());
  }
  if (!connected) {
    // This limit begins only now, so time spent in the start does not use it up. If the connected
    // event came earlier, the mark is already complete.
    Task<bool> handshake = withTimeout(marks->connected.future(), handshakeLimit);
    if (!co_await handshake) co_return timedOut(wait, "handshake");
  }
  NopayTunnelOutcome out = measured(wait);
  out.ok = true;
  // Also set when the wait was inferred from a long start rather than from prompt events.
  if (wait > microseconds(0)) out.granted = true;
  co_return out;
}

Task<void> NativeNopayTunnelStarter::stop() {
  Task<bool> stopping = nopayTryLogged("trial tunnel stop", [this] { return native_.stopTrial(); });
  // The bool is dropped, so the caller gets no result from the stop.
  co_await stopping;
}

}  // namespace quelvo
