#pragma once
// The telemetry pipeline delivering to a fake backend: "/events" acknowledges every batch and
// keeps its events in the order they came. The fixture flushes the journal before it reads.
#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fakes/fake_backend.h"

namespace quelvo::testing {

class EventCapture {
 public:
  explicit EventCapture(fakes::FakeBackend& backend) {
    backend.on("POST", "/events", [this](const fakes::FakeRequest& r) {
      const nlohmann::json batch = r.json().value("events", nlohmann::json::array());
      nlohmann::json ids = nlohmann::json::array();
      std::lock_guard<std::mutex> lock(mutex_);
      for (const auto& e : batch) {
        ids.push_back(e["event_id"]);
        // A batch sent again after a late acknowledgement repeats its ids: count each event once.
        const nlohmann::json id = e.value("event_id", nlohmann::json());
        const bool seen =
            !id.is_null() && std::any_of(events_.begin(), events_.end(), [&](const auto& x) {
              return x.value("event_id", nlohmann::json()) == id;
            });
        if (!seen) events_.push_back(e);
      }
      return fakes::FakeResponse::success({{"acknowledged_event_ids", ids}});
    });
  }
  EventCapture(const EventCapture&) = delete;
  EventCapture& operator=(const EventCapture&) = delete;

  // The props of every event of that name received so far.
  std::vector<nlohmann::json> propsOf(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<nlohmann::json> out;
    for (const auto& e : events_) {
      if (e.value("name", "") == name) out.push_back(e["props"]);
    }
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<nlohmann::json> events_;
};

}  // namespace quelvo::testing
