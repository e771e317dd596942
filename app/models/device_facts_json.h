#pragma once
// Readers of the device facts that a signed-in session and a device link both carry: the
// platform, app version, install, device name, address and creation time, read the same way.
#include <chrono>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quelvo::device_facts_json {

// The member's text form; "" when absent.
std::string textAt(const nlohmann::json& object, std::string_view key);
// The member as a lenient date; none when absent or no date.
std::optional<std::chrono::system_clock::time_point> dateAt(const nlohmann::json& object,
                                                            std::string_view key);

template <class Record>
void readFacts(Record& record, const nlohmann::json& object) {
  record.platform = textAt(object, "platform");
  record.appVersion = textAt(object, "app_version");
  record.install = textAt(object, "install");
  record.deviceName = textAt(object, "device_name");
  record.ip = textAt(object, "ip");
  record.createdAt = dateAt(object, "created_at");
}

}  // namespace quelvo::device_facts_json
