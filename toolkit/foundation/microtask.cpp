/*
 * Queues callbacks and runs them from a GLib source on the default main context, in the order they
 * were scheduled. Each callback runs under the context that was current when it was scheduled, not
 * the one current when the queue drains. Exceptions leaving a callback go to the replaceable
 * handler, so one failing callback does not keep the following ones from running.
 */
#include "foundation/microtask.h"

#include <glib.h>

#include <deque>
#include <string>

#include "foundation/context.h"
#include "foundation/log.h"
#include "foundation/task.h"

namespace quelvo {
namespace {

struct Item {
  std::function<void()> fn;
  ContextSnapshot context;
};

// Never destroyed: a static destroyed at exit may still break a promise and queue its waiters.
std::deque<Item>& queue() {
  static auto* q = new std::deque<Item>;
  return *q;
}

bool draining = false;
GSource* source = nullptr;

gboolean sourcePrepare(GSource*, gint* timeout) {
  *timeout = -1;
  return !queue().empty();
}
gboolean sourceCheck(GSource*) { return !queue().empty(); }
gboolean sourceDispatch(GSource*, GSourceFunc, gpointer) {
  drainMicrotasks();
  return G_SOURCE_CONTINUE;
}

GSourceFuncs sourceFuncs = {sourcePrepare, sourceCheck, sourceDispatch, nullptr, nullptr, nullptr};

// The queue drains from the main loop at the highest priority, so it runs before any other event.
void ensureSource() {
  if (source) return;
  source = g_source_new(&sourceFuncs, sizeof(GSource));
  // In GLib the lower number runs first, and G_PRIORITY_HIGH is already negative.
  g_source_set_priority(source, G_PRIORITY_HIGH - 100);
  g_source_set_name(source, "quelvo-microtasks");
  g_source_attach(source, g_main_context_default());
}

}  // namespace

void scheduleMicrotask(std::function<void()> fn) {
  ensureSource();
  queue().push_back(Item{std::move(fn), ContextSnapshot::capture()});
}

void drainMicrotasks() {
  // A callback that drains the queue itself gets nothing run here; the outer loop goes on after it
  // returns. With A and B queued and A adding C, the order is A, B, C.
  if (draining) return;
  draining = true;
  while (!queue().empty()) {
    // Moved out and popped before it runs, so the queue no longer holds it while the callback adds
    // others.
    Item item = std::move(queue().front());
    queue().pop_front();
    ContextSnapshot::Enter enter(item.context);
    try {
      item.fn();
    } catch (...) {
      reportUncaughtException(std::current_exception(), "microtask");
    }
  }
  draining = false;
}

namespace {
void defaultHandler(std::exception_ptr error, std::string_view tag) {
  std::string what = "unknown exception";
  try {
    // Rethrowing is how the stored exception's type becomes visible to the clauses below; a type
    // none of them names keeps the default text.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    what = e.what();
  } catch (const BrokenPromise& e) {
    what = e.what();
  } catch (...) {
  }
  logLine(LogLevel::error, "[task] unhandled exception in " + std::string(tag) + ": " + what);
}
UncaughtExceptionHandler handler = defaultHandler;
}  // namespace

void reportUncaughtException(std::exception_ptr error, std::string_view tag) {
  handler(error, tag.empty() ? std::string_view("task") : tag);
}

UncaughtExceptionHandler setUncaughtExceptionHandler(UncaughtExceptionHandler next) {
  auto prev = handler;
  handler = next ? next : defaultHandler;
  return prev;
}

bool hasPendingMicrotasks() { return !queue().empty(); }

}  // namespace quelvo
