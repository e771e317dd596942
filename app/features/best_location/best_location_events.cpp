/*
 * Filters an event's properties and passes it to one process-wide sink; the sink is returned by
 * reference, so assigning to it redirects later events.
 */
#include "features/best_location/best_location_events.h"

#include "services/telemetry/app_action_events.h"

namespace quelvo {

BestLocationEventSink& bestLocationEvents() {
  static BestLocationEventSink sink = [](const std::string& name,
                                         const nlohmann::ordered_json& props, bool anywhere) {
    AppActionEvents::send(name, props, anywhere);
  };
  return sink;
}

void sendBestLocationEvent(const std::string& name, nlohmann::ordered_json props, bool anywhere) {
  nlohmann::ordered_json kept = nlohmann::ordered_json::object();
  for (auto it = props.begin(); it != props.end(); ++it)
    if (!it.value().is_null()) kept[it.key()] = it.value();
  // A sink set to an empty function drops the event, where calling it would throw.
  if (auto& sink = bestLocationEvents()) sink(name, kept, anywhere);
}

}  // namespace quelvo
