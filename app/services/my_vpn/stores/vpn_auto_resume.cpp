/*
 * Drives resume attempts from a single timer: a request starts a wait from the failure ladder, the
 * timer spawns an attempt, and its outcome decides whether another wait follows or the resume
 * parks. While parked, requests are ignored until the tunnel connects, a nudge arrives or the
 * state is reset. A running attempt shares ownership of the state, so the outer object may be
 * destroyed meanwhile; disposal makes that attempt end without scheduling.
 */
#include "services/my_vpn/stores/vpn_auto_resume.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

#include "foundation/exception_text.h"
#include "foundation/log.h"

namespace quelvo {

namespace {

constexpr Logger kVpnAutoResumeLog("AUTO RESUME");

double platformRandom() {
  static std::mt19937_64 engine{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

Duration seconds(int s) { return std::chrono::seconds(s); }

}  // namespace

struct VpnAutoResume::Impl : std::enable_shared_from_this<Impl> {
  Attempt attempt;
  RandomSource random;
  int failures = 0;
  int shortLadderStep = 0;
  std::optional<MonoTime> lastResumeAt;
  TimerHandle timer;
  bool running = false;
  bool parked = false;
  bool nudgePending = false;
  bool disposed = false;
  std::optional<Duration> lastWait;

  // No failures give 5 s, two give 30 s, and from five on the wait stays at 180 s.
  Duration failureWait() const {
    const size_t index = std::min<size_t>(static_cast<size_t>(std::max(failures, 0)),
                                          kResumeFailureLadderSeconds.size() - 1);
    return seconds(kResumeFailureLadderSeconds[index]);
  }

  void schedule(Duration nominal) {
    timer.cancel();
    if (disposed) return;
    double r = random ? random() : platformRandom();
    if (!(r >= 0.0 && r < 1.0))
      r = 0.5;  // a faulty source never stretches a wait beyond the spread
    const Duration wait = spread(nominal, r);
    lastWait = wait;
    // The timer holds only a weak reference, so a pending wait does not keep the state alive.
    std::weak_ptr<Impl> weak = weak_from_this();
    timer = scheduler().after(wait, [weak] {
      if (auto self = weak.lock()) {
        self->timer = {};
        spawn(runAttempt(self), "auto resume attempt");
      }
    });
  }

  void clearCounts() {
    failures = 0;
    shortLadderStep = 0;
    lastResumeAt.reset();
  }

  static Task<void> runAttempt(std::shared_ptr<Impl> self) {
    if (self->disposed || self->running) co_return;
    self->running = true;
    ResumeOutcome outcome = ResumeOutcome::retry;
    try {
      Attempt attempt = self->attempt;
      Task<ResumeOutcome> task = attempt();
      outcome = co_await task;
    } catch (const BrokenPromise&) {
      // A cancelled attempt schedules nothing, but a later run may start.
      self->running = false;
      throw;
    } catch (...) {
      kVpnAutoResumeLog.info("resume attempt failed: {}", describeCurrentException().logLine());
      outcome = ResumeOutcome::retry;
    }
    self->running = false;
    if (self->disposed) co_return;
    // A nudge received during the attempt outranks its outcome, even done: nothing parks, and a
    // wait of about 3 s follows.
    if (self->nudgePending) {
      self->nudgePending = false;
      self->failures = 0;
      self->schedule(kResumeNudgeWait);
      co_return;
    }
    switch (outcome) {
      case ResumeOutcome::done:  // parking
        self->shortLadderStep = 0;
        self->parked = true;
        // Kept so that a later request can tell that the tunnel fell again after this outcome.
        self->lastResumeAt = scheduler().now();
        break;
      case ResumeOutcome::retry:  // failure ladder
        self->shortLadderStep = 0;
        // Raised before the wait is chosen: from a count of 0, request waits 5 s and the first
        // retry then 15 s, both before spreading.
        ++self->failures;
        self->schedule(self->failureWait());
        break;
      // Leaves the failure count alone and reads its step before raising it: 5, 10, 20, 40, then
      // 60 s for as long as the tunnel stays busy.
      case ResumeOutcome::busy: {  // short ladder
        const size_t index = std::min<size_t>(static_cast<size_t>(self->shortLadderStep),
                                              kResumeShortLadderSeconds.size() - 1);
        self->schedule(seconds(kResumeShortLadderSeconds[index]));
        ++self->shortLadderStep;
        break;
      }
      case ResumeOutcome::waitForNetwork:  // long wait, ended early by a nudge
      case ResumeOutcome::waitForDaemon:
        self->shortLadderStep = 0;
        self->schedule(kResumeFixedWait);
        break;
    }
  }
};

VpnAutoResume::VpnAutoResume(Attempt attempt, RandomSource random)
    : impl_(std::make_shared<Impl>()) {
  impl_->attempt = std::move(attempt);
  impl_->random = std::move(random);
}

VpnAutoResume::~VpnAutoResume() { dispose(); }

Duration VpnAutoResume::spread(Duration nominal, double r) {
  // r = 0 gives the factor 0.75 and r = 0.5 gives 1, so 5 s is spread between 3.75 s and about
  // 6.25 s.
  const double factor = 1.0 + (2.0 * r - 1.0) * kResumeSpread;
  return Duration(std::llround(static_cast<double>(nominal.count()) * factor));
}

void VpnAutoResume::request() {
  auto& s = *impl_;
  if (s.disposed || s.parked || s.timer.active() || s.running) return;
  // The mark left by a done outcome turns this request into one more failure, once, as it is
  // removed here: a count of 0 becomes 1 and the wait 15 s instead of 5 s.
  if (s.lastResumeAt) {
    s.lastResumeAt.reset();
    ++s.failures;
  }
  s.schedule(s.failureWait());
}

void VpnAutoResume::connected() {
  auto& s = *impl_;
  s.parked = false;
  s.timer.cancel();
  // Called less than 300 s after the done outcome, this keeps the mark, so the next request counts
  // the drop; called later, it forgets the failures.
  if (s.lastResumeAt && scheduler().now() - *s.lastResumeAt >= kResumeFlapWindow) s.clearCounts();
}

void VpnAutoResume::nudge() {
  auto& s = *impl_;
  if (s.disposed) return;
  s.clearCounts();
  s.parked = false;
  s.timer.cancel();
  // A running attempt is not interrupted; the flag makes its end schedule the short wait.
  if (s.running) {
    s.nudgePending = true;
  } else {
    s.schedule(kResumeNudgeWait);
  }
}

void VpnAutoResume::reset() {
  stop();
  impl_->parked = false;
}

// Leaves parked as it is, so requests stay ignored after a parked resume is stopped; reset is the
// call that also lifts it.
void VpnAutoResume::stop() {
  auto& s = *impl_;
  s.timer.cancel();
  s.clearCounts();
  s.nudgePending = false;
}

void VpnAutoResume::dispose() {
  impl_->disposed = true;
  stop();
}

int VpnAutoResume::failures() const { return impl_->failures; }
bool VpnAutoResume::parked() const { return impl_->parked; }
bool VpnAutoResume::running() const { return impl_->running; }
bool VpnAutoResume::timerPending() const { return impl_->timer.active(); }
std::optional<Duration> VpnAutoResume::lastWait() const { return impl_->lastWait; }

}  // namespace quelvo
