// Screens and interaction counts: rate-limited "ui_interaction" events, the rest counted per
// screen.
#include "services/my_api/client_diagnostics.h"
#include "services/my_api/client_diagnostics_state.h"
#include "utils/wall_clock_ms.h"

namespace quelvo {

using namespace diagnostics_detail;

void ClientDiagnostics::setScreen(const std::string& name) {
  if (st().screen == name) return;
  flushInteractionCounts();
  st().screen = name;
}

const std::optional<std::string>& ClientDiagnostics::screen() { return st().screen; }

void ClientDiagnostics::recordInteraction(Props props) {
  const int64_t now = wallNowMs();
  if (st().perSecond.take(now) && st().perHour.take(now)) {
    record("ui_interaction", std::move(props));
    return;
  }
  auto textOf = [&](const char* key) {
    return props.contains(key) && props[key].is_string() ? props[key].get<std::string>()
                                                         : std::string("unknown");
  };
  countInteraction(textOf("kind"), textOf("action"));
}

void ClientDiagnostics::countInteraction(const std::string& kind, const std::string& action) {
  std::string key = kind;
  key += '\0';
  key += action;
  bump(st().interactionCounts, key);
}

void ClientDiagnostics::flushInteractionCounts() {
  auto counts = std::move(st().interactionCounts);
  st().interactionCounts.clear();
  for (const auto& [key, n] : counts) {
    const size_t sep = key.find('\0');
    Json props;
    props["screen"] = text(st().screen.value_or(""), 120);
    props["kind"] = key.substr(0, sep);
    props["action"] = key.substr(sep + 1);
    props["aggregated"] = true;
    props["occurrence_count"] = n;
    record("ui_interaction", props);
  }
}

}  // namespace quelvo
