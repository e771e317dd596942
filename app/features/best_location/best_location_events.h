#pragma once
// Where the best-location run and the download test send their telemetry events: the app's
// action events by default, a recorder in tests. Properties without a value are left out before.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace quelvo {

using BestLocationEventSink = std::function<void(
    const std::string& name, const nlohmann::ordered_json& props, bool anywhere)>;

BestLocationEventSink& bestLocationEvents();
// Drops the null properties and hands the event to the sink.
void sendBestLocationEvent(const std::string& name, nlohmann::ordered_json props,
                           bool anywhere = false);

}  // namespace quelvo
