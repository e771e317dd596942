#pragma once
// The microtask queue: continuations after a completed wait and deferred callbacks run from here,
// in order, before the main loop handles its next event.
#include <exception>
#include <functional>
#include <string_view>

namespace quelvo {

void scheduleMicrotask(std::function<void()> fn);

// Runs queued microtasks (and any they queue) until the queue is empty. Re-entrant calls return at
// once.
void drainMicrotasks();

bool hasPendingMicrotasks();

// An exception that nobody observed (a detached task's, a throwing callback's) ends up here: it is
// logged with its tag, never lost. Tests may install their own handler.
using UncaughtExceptionHandler = void (*)(std::exception_ptr, std::string_view tag);
void reportUncaughtException(std::exception_ptr error, std::string_view tag);
UncaughtExceptionHandler setUncaughtExceptionHandler(UncaughtExceptionHandler handler);

}  // namespace quelvo
