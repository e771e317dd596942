// Delivery of the trial's events: the timer, batches of 50, back-off and the server's hold.
#include <algorithm>
#include <cmath>
#include <exception>

#include "features/nopay/events/nopay_events.h"
#include "features/nopay/state/nopay_clock.h"
#include "foundation/log.h"
#include "foundation/saturating.h"

namespace quelvo {

namespace {

constexpr Logger kNopayDeliveryLog("nopay");

}  // namespace

Duration NopayEvents::baseDelay() const {
  return mode == NopayEventMode::idle ? Duration(std::chrono::seconds(30))
                                      : Duration(std::chrono::seconds(5));
}

Duration NopayEvents::retryDelay() const {
  if (failures_ == 0) return baseDelay();
  const int n = std::min(failures_, 6);
  return std::min<Duration>(std::chrono::seconds(5 * (int64_t{1} << (n - 1))),
                            std::chrono::seconds(120));
}

NopayJson NopayEvents::wireForm(const NopayEventItem& item, int64_t nowMs) {
  NopayJson out = item.event;
  const double delay = std::round(static_cast<double>(nowMs - item.tsMs()) / 1000.0);
  if (item.tries > 0 || delay >= static_cast<double>(kLateS)) {
    NopayJson props =
        nopayMember(item.event, "props").is_object() ? item.event["props"] : NopayJson::object();
    props["delivered_late"] = true;
    props["delay_s"] = std::max<int64_t>(0, static_cast<int64_t>(delay));
    out["props"] = std::move(props);
  }
  return out;
}

void NopayEvents::schedule(std::optional<Duration> delay) {
  if (timer_.active() || queue_.empty()) return;
  std::weak_ptr<bool> alive = alive_;
  timer_ = scheduler().after(delay.value_or(baseDelay()), [this, alive] {
    auto a = alive.lock();
    if (!a || !*a) return;
    timer_ = ScopedTimer();
    spawn(flush(), "nopay events flush");
  });
}

Task<void> NopayEvents::flush() {
  if (inFlight_ && !inFlight_->done()) {
    again_ = true;
    return *inFlight_;
  }
  inFlight_ = deliver();
  return *inFlight_;
}

Task<void> NopayEvents::flushNow() {
  timer_.cancel();
  notBefore_.reset();
  return flush();
}

Task<void> NopayEvents::deliver() {
  if (flushing_) co_return;
  auto alive = alive_;
  flushing_ = true;
  try {
    do {
      again_ = false;
      Task<void> draining = drain();
      co_await draining;
      if (!*alive) co_return;
    } while (again_);
  } catch (...) {
    if (*alive) flushing_ = false;
    throw;
  }
  flushing_ = false;
  if (!queue_.empty()) schedule(retryDelay());
}

Task<void> NopayEvents::drain() {
  auto alive = alive_;
  while (!queue_.empty()) {
    if (notBefore_ && clock_.monotonic() < *notBefore_) co_return;
    const size_t batch = std::min(queue_.size(), kBatch);
    std::string deviceId;
    try {
      Task<std::string> asking = deviceId_();
      deviceId = co_await asking;
    } catch (const std::exception& e) {
      if (!*alive) co_return;
      kNopayDeliveryLog.debug("trial events held: no device id ({})", e.what());
      ++failures_;
      co_return;
    }
    if (!*alive) co_return;
    const int64_t now = nowMs();
    NopayJson events = NopayJson::array();
    std::vector<std::string> ids;
    for (size_t i = 0; i < batch; ++i) {
      events.push_back(wireForm(queue_[i], now));
      ids.push_back(nopayMember(queue_[i].event, "event_id").get<std::string>());
    }
    std::optional<NopayEventsResult> result;
    std::optional<NopayError> error;
    bool failed = false;
    try {
      Task<NopayEventsResult> posting = post_(deviceId, std::move(events));
      result = co_await posting;
    } catch (const NopayError& e) {
      error = e;
      failed = true;
    } catch (const std::exception&) {
      failed = true;
    }
    if (!*alive) co_return;
    if (failed) {
      recordFailure(ids.size(), error);
      co_return;
    }
    const size_t before = queue_.size();
    std::erase_if(queue_, [&](const NopayEventItem& item) {
      const auto& id = nopayMember(item.event, "event_id");
      if (!id.is_string()) return false;
      const auto& text = id.get_ref<const std::string&>();
      return result->acknowledgedIds.contains(text) || result->droppedIds.contains(text);
    });
    if (queue_.size() == before) {
      recordFailure(ids.size(), std::nullopt);
      co_return;
    }
    failures_ = 0;
    persist();
  }
}

void NopayEvents::recordFailure(size_t batch, const std::optional<NopayError>& error) {
  for (size_t i = 0; i < batch && i < queue_.size(); ++i) ++queue_[i].tries;
  ++failures_;
  if (error && error->code() == NopayErrorCode::rateLimited) {
    const auto wait = error->retryAfter();
    notBefore_ = saturatingAdd(clock_.monotonic(),
                               wait ? saturatingDuration<std::chrono::microseconds>(*wait)
                                    : std::chrono::microseconds(retryDelay()));
  }
  persist();
}

}  // namespace quelvo
