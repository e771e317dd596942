#pragma once
// Awaiting GIO/libsoup asynchronous calls: the callback-style start is handed a GAsyncReadyCallback
// and its user data; the coroutine resumes with the GAsyncResult, kept alive until the holder ends.
#include <gio/gio.h>

#include <coroutine>
#include <functional>
#include <utility>

#include "foundation/microtask.h"

namespace quelvo {

// Owns a reference on a GAsyncResult (and its source object).
class GioResult {
 public:
  GioResult() = default;
  GioResult(GObject* source, GAsyncResult* result);
  ~GioResult();
  GioResult(GioResult&& o) noexcept;
  GioResult& operator=(GioResult&& o) noexcept;
  GioResult(const GioResult&) = delete;
  GioResult& operator=(const GioResult&) = delete;

  GAsyncResult* get() const { return result_; }
  GObject* source() const { return source_; }
  operator GAsyncResult*() const { return result_; }  // NOLINT: pass straight to *_finish()

 private:
  GObject* source_ = nullptr;
  GAsyncResult* result_ = nullptr;
};

class GioAwaitable {
 public:
  using Start = std::function<void(GAsyncReadyCallback, gpointer)>;
  explicit GioAwaitable(Start start) : start_(std::move(start)) {}

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h);
  GioResult await_resume();

 private:
  struct Pending {
    std::coroutine_handle<> handle;
    GioResult result;
  };
  static void ready(GObject* source, GAsyncResult* result, gpointer data);
  Start start_;
  Pending* pending_ = nullptr;
};

inline GioAwaitable gioAsync(GioAwaitable::Start start) { return GioAwaitable(std::move(start)); }

// A GCancellable owned by the operation that may cancel it.
class Cancellable {
 public:
  Cancellable() : c_(g_cancellable_new()) {}
  ~Cancellable() { g_object_unref(c_); }
  Cancellable(const Cancellable&) = delete;
  Cancellable& operator=(const Cancellable&) = delete;
  GCancellable* get() const { return c_; }
  void cancel() const { g_cancellable_cancel(c_); }
  bool cancelled() const { return g_cancellable_is_cancelled(c_); }

 private:
  GCancellable* c_;
};

}  // namespace quelvo
