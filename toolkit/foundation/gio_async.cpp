#include "foundation/gio_async.h"

namespace quelvo {

GioResult::GioResult(GObject* source, GAsyncResult* result)
    : source_(source ? G_OBJECT(g_object_ref(source)) : nullptr),
      result_(result ? G_ASYNC_RESULT(g_object_ref(result)) : nullptr) {}

GioResult::~GioResult() {
  if (result_) g_object_unref(result_);
  if (source_) g_object_unref(source_);
}

GioResult::GioResult(GioResult&& o) noexcept : source_(o.source_), result_(o.result_) {
  o.source_ = nullptr;
  o.result_ = nullptr;
}

GioResult& GioResult::operator=(GioResult&& o) noexcept {
  if (this != &o) {
    if (result_) g_object_unref(result_);
    if (source_) g_object_unref(source_);
    source_ = o.source_;
    result_ = o.result_;
    o.source_ = nullptr;
    o.result_ = nullptr;
  }
  return *this;
}

void GioAwaitable::await_suspend(std::coroutine_handle<> h) {
  pending_ = new Pending{h, {}};
  // The start may complete synchronously in rare cases; the resume still goes through the queue.
  start_(&GioAwaitable::ready, pending_);
}

void GioAwaitable::ready(GObject* source, GAsyncResult* result, gpointer data) {
  auto* p = static_cast<Pending*>(data);
  p->result = GioResult(source, result);
  auto h = p->handle;
  scheduleMicrotask([h] { h.resume(); });
  drainMicrotasks();
}

GioResult GioAwaitable::await_resume() {
  GioResult r = std::move(pending_->result);
  delete pending_;
  pending_ = nullptr;
  return r;
}

}  // namespace quelvo
