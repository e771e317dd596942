/*
 * Runs callbacks at a later time, either from GLib timeout sources or from a sorted map whose
 * clock moves only when told to. Both kinds share a record with the handle they return: cancelling
 * marks it and runs its hook, which removes the pending timer. A firing timer restores the context
 * captured when it was set, reports what its callback throws, then drains the microtasks. sleep
 * and withTimeout set their timers through scheduler(), so they follow whichever scheduler is
 * installed at the call.
 */
#include "foundation/scheduler.h"

#include <glib.h>

#include <map>
#include <tuple>

namespace quelvo {

void TimerHandle::cancel() {
  if (!record_ || record_->cancelled) return;
  record_->cancelled = true;
  if (record_->cancelHook) {
    // The hook may destroy a closure that cancels this same timer; with the flag set and the hook
    // moved out, that inner call returns at once.
    auto hook = std::move(record_->cancelHook);
    record_->cancelHook = nullptr;
    hook();
  }
}

namespace {
GlibScheduler& glibScheduler() {
  static GlibScheduler s;
  return s;
}
Scheduler* currentScheduler = nullptr;
}  // namespace

Scheduler& scheduler() { return currentScheduler ? *currentScheduler : glibScheduler(); }

// Each scope puts back the scheduler it found, so nested scopes must end in reverse order.
ScopedScheduler::ScopedScheduler(Scheduler& s) : previous_(currentScheduler) {
  currentScheduler = &s;
}
ScopedScheduler::~ScopedScheduler() { currentScheduler = previous_; }

// ---- GLib ----

namespace {
struct GlibTimer {
  std::shared_ptr<detail::TimerRecord> record;
  std::function<void()> fn;
  ContextSnapshot context;
  bool repeat;
};

gboolean fireGlibTimer(gpointer data) {
  auto* t = static_cast<GlibTimer*>(data);
  if (t->record->cancelled) return G_SOURCE_REMOVE;
  if (!t->repeat) {
    t->record->fired = true;
    t->record->cancelHook = nullptr;
  }
  {
    ContextSnapshot::Enter enter(t->context);
    try {
      t->fn();
    } catch (...) {
      // An exception must not unwind through GLib's C frames.
      reportUncaughtException(std::current_exception(), "timer");
    }
  }
  drainMicrotasks();
  // A callback may cancel its own periodic timer; GLib holds the callback data during dispatch, so
  // `t` is still readable here.
  return t->repeat && !t->record->cancelled ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

TimerHandle addGlibTimer(Duration d, std::function<void()> fn, bool repeat) {
  auto record = std::make_shared<detail::TimerRecord>();
  auto* timer = new GlibTimer{record, std::move(fn), ContextSnapshot::capture(), repeat};
  // A negative delay would wrap as unsigned: -1 ms would become a wait of about 49 days.
  const auto ms = d.count() < 0 ? 0 : static_cast<guint>(d.count());
  GSource* src = g_timeout_source_new(ms);
  g_source_set_callback(src, fireGlibTimer, timer,
                        [](gpointer p) { delete static_cast<GlibTimer*>(p); });
  g_source_attach(src, g_main_context_default());
  g_source_unref(src);  // the context owns it now
  // A one-shot timer clears this hook when it fires, so a source is never destroyed after it ended.
  record->cancelHook = [src] { g_source_destroy(src); };
  return TimerHandle(record);
}
}  // namespace

TimerHandle GlibScheduler::after(Duration d, std::function<void()> fn) {
  return addGlibTimer(d, std::move(fn), false);
}
TimerHandle GlibScheduler::periodic(Duration d, std::function<void()> fn) {
  return addGlibTimer(d, std::move(fn), true);
}
MonoTime GlibScheduler::now() const { return std::chrono::steady_clock::now(); }
WallTime GlibScheduler::wallNow() const { return std::chrono::system_clock::now(); }

// ---- Fake ----

struct FakeScheduler::Entry {
  std::shared_ptr<detail::TimerRecord> record;
  std::function<void()> fn;
  ContextSnapshot context;
  Duration period;  // zero for one-shot timers
};

struct FakeScheduler::Impl {
  using Timers = std::map<std::tuple<MonoTime, uint64_t>, Entry>;
  std::shared_ptr<Timers> timers = std::make_shared<Timers>();

  // A cancelled timer lets go of its closure at once, as a GLib source does when destroyed: what
  // the closure holds (a connection, a task's state) must not outlive the cancel until its due
  // time.
  void dropOnCancel(const std::shared_ptr<detail::TimerRecord>& record) const {
    // The map owns the record and the record owns this hook, so a strong pointer to the map would
    // be a cycle. The search goes by record, not key, because a periodic timer gets a new key at
    // each firing.
    record->cancelHook = [weak = std::weak_ptr<Timers>(timers), id = record.get()] {
      auto live = weak.lock();
      if (!live) return;
      std::function<void()> dropped;
      for (auto it = live->begin(); it != live->end(); ++it) {
        if (it->second.record.get() != id) continue;
        dropped = std::move(it->second.fn);
        live->erase(it);
        break;
      }
      // dropped ends here, after the erase: its captures may cancel other timers.
    };
  }
};

FakeScheduler::FakeScheduler()
    : now_(MonoTime(std::chrono::hours(1000))),
      wallBase_(WallTime(std::chrono::seconds(1767225600))),  // 2026-01-01T00:00:00Z
      monoBase_(now_),
      impl_(std::make_unique<Impl>()) {}

FakeScheduler::~FakeScheduler() {
  // Dropping the pending timers breaks the promises they were to keep (a sleep's): their waiters
  // resume with BrokenPromise now, so their frames end instead of staying suspended forever. A few
  // rounds, for waiters that set a timer again on the way out.
  for (int round = 0; round < 4 && !impl_->timers->empty(); ++round) {
    // Emptying the live map first means hooks run by dying closures find nothing to erase there,
    // and timers set meanwhile land in it for the next round.
    auto pending = std::move(*impl_->timers);
    impl_->timers->clear();
    pending.clear();
    drainMicrotasks();
  }
}

WallTime FakeScheduler::wallNow() const {
  return wallBase_ + std::chrono::duration_cast<WallTime::duration>(now_ - monoBase_);
}

TimerHandle FakeScheduler::after(Duration d, std::function<void()> fn) {
  auto record = std::make_shared<detail::TimerRecord>();
  // The sequence number keeps keys unique and makes timers due at the same instant fire in the
  // order they were set.
  auto key = std::make_tuple(now_ + (d.count() < 0 ? Duration::zero() : d), seq_++);
  impl_->timers->emplace(
      key, Entry{record, std::move(fn), ContextSnapshot::capture(), Duration::zero()});
  impl_->dropOnCancel(record);
  return TimerHandle(record);
}

TimerHandle FakeScheduler::periodic(Duration d, std::function<void()> fn) {
  // A zero period would mark the entry as one-shot in fireNext, so the shortest period is 1 ms.
  if (d.count() <= 0) d = Duration(1);
  auto record = std::make_shared<detail::TimerRecord>();
  impl_->timers->emplace(std::make_tuple(now_ + d, seq_++),
                         Entry{record, std::move(fn), ContextSnapshot::capture(), d});
  impl_->dropOnCancel(record);
  return TimerHandle(record);
}

// Fires at most one timer due by `limit`, discarding cancelled ones on the way; false means none
// was left to fire.
bool FakeScheduler::fireNext(MonoTime limit) {
  auto& timers = *impl_->timers;
  while (!timers.empty()) {
    auto it = timers.begin();
    if (std::get<0>(it->first) > limit) return false;
    Entry entry = std::move(it->second);
    const MonoTime due = std::get<0>(it->first);
    timers.erase(it);
    if (entry.record->cancelled) continue;
    if (due > now_) now_ = due;
    if (entry.period.count() > 0) {
      // Re-armed before the callback runs, so a cancel from inside it finds the new entry and
      // removes it. The function is copied because the local entry is still about to call it.
      timers.emplace(std::make_tuple(now_ + entry.period, seq_++),
                     Entry{entry.record, entry.fn, entry.context, entry.period});
    } else {
      entry.record->fired = true;
    }
    {
      ContextSnapshot::Enter enter(entry.context);
      try {
        entry.fn();
      } catch (...) {
        reportUncaughtException(std::current_exception(), "timer");
      }
    }
    drainMicrotasks();
    return true;
  }
  return false;
}

// Callbacks see the clock at their own due time, and timers they set within the span fire too.
// With a 10 ms period, advancing 25 ms fires at 10 and 20, then leaves the clock at 25.
void FakeScheduler::advance(Duration d) {
  const MonoTime target = now_ + d;
  drainMicrotasks();
  while (fireNext(target)) {
  }
  if (now_ < target) now_ = target;
  drainMicrotasks();
}

void FakeScheduler::runUntilIdle() {
  drainMicrotasks();
  while (fireNext(now_)) {
  }
  drainMicrotasks();
}

// Both bases move together; otherwise the time already elapsed would be added on top of `t`.
void FakeScheduler::setWallClock(WallTime t) {
  wallBase_ = t;
  monoBase_ = now_;
}

// Timers are keyed by monotonic time, so a jump neither fires nor delays them.
void FakeScheduler::jumpWallClock(Duration d) { wallBase_ += d; }

size_t FakeScheduler::pendingTimers() const {
  size_t n = 0;
  for (auto& [k, e] : *impl_->timers) n += e.record->cancelled ? 0 : 1;
  return n;
}

std::optional<Duration> FakeScheduler::nextTimerIn() const {
  // The map is sorted by due time, so the first entry not cancelled is the next one.
  for (auto& [k, e] : *impl_->timers) {
    if (e.record->cancelled) continue;
    return std::chrono::duration_cast<Duration>(std::get<0>(k) - now_);
  }
  return std::nullopt;
}

// ---- Awaitables ----

Task<void> sleep(Duration d) {
  Completer<void> done;
  scheduler().after(d, [done] { done.complete(); });
  return done.future();
}

Task<bool> withTimeout(Task<void> task, Duration limit) {
  Completer<bool> out;
  if (task.done()) {  // see the template: answer now, while the state is certainly alive
    try {
      task.get();
      out.complete(true);
    } catch (...) {
      out.completeError(std::current_exception());
    }
    return out.future();
  }
  TimerHandle timer = scheduler().after(limit, [out] { out.complete(false); });
  std::weak_ptr<detail::TaskState<void>> inner = task.state();
  task.onDone([out, inner, timer]() mutable {
    timer.cancel();
    auto state = inner.lock();
    // If the limit came first, `out` already holds false and the late result is dropped.
    if (out.isCompleted() || !state) return;
    try {
      Task<void>(state).get();
      out.complete(true);
    } catch (...) {
      out.completeError(std::current_exception());
    }
  });
  return out.future();
}

bool runMainLoopUntil(const std::function<bool()>& pred, std::chrono::milliseconds realLimit) {
  // Read from the real clock, since a fake scheduler's time would stand still in this loop.
  const auto deadline = std::chrono::steady_clock::now() + realLimit;
  GMainContext* ctx = g_main_context_default();
  for (;;) {
    drainMicrotasks();
    if (pred()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // The iteration does not block, so the predicate and deadline are checked again soon; the
    // short sleep avoids spinning when nothing was dispatched.
    if (!g_main_context_iteration(ctx, FALSE)) g_usleep(500);
  }
}

}  // namespace quelvo
