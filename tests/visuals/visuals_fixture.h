#pragma once
// Shared helpers of the visual element tests: a host page with a navigator and a capture of the
// traced events.
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/ui_events.h"

namespace quelvo::visuals_test {

struct EventLog {
  std::vector<std::pair<std::string, nlohmann::ordered_json>> events;
  EventLog() {
    ui_events::setHookForTest([this](const std::string& n, const nlohmann::ordered_json& p) {
      events.emplace_back(n, p);
    });
  }
  ~EventLog() { ui_events::setHookForTest(nullptr); }
  size_t count(const std::string& name) const {
    size_t n = 0;
    for (auto& e : events) n += e.first == name;
    return n;
  }
};

// A page on a dark column (the shared elements draw for the dark pages).
inline Widget onPage(Widgets children) {
  return Container(
      {.color = Color::argb(0xFF0A1220),
       .child = Column(std::move(children), {.crossAxisAlignment = CrossAxisAlignment::center})});
}

}  // namespace quelvo::visuals_test
