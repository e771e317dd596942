#pragma once
// Normalises the code and the origin ("where") of "app_error" events, so that telemetry only ever
// carries codes and origins from fixed lists.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace quelvo {

// The code and origin that errors caught by the UI toolkit's error hook carry: the toolkit's own
// name, and that name with "_error".
inline constexpr std::string_view kToolkitErrorCode = "gtk_error";
inline constexpr std::string_view kToolkitErrorOrigin = "gtk";

class AppErrorMetadata {
 public:
  // The properties of an event, normalised when the event is "app_error".
  static nlohmann::json forEvent(std::string_view name, const nlohmann::json& properties);
  // A known code, an "http_" code of a status from 100 to 599, or "unknown".
  static std::string _code(const nlohmann::json& value);
  static bool isKnownOrigin(std::string_view where);
};

}  // namespace quelvo
