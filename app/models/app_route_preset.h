#pragma once
// A named group of applications routed to one destination: past the tunnel ("direct"), through
// it ("vpn"), or through another service as an exit (its id).
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/record_json.h"

namespace quelvo {

struct AppRoutePreset {
  AppRoutePreset() = default;
  // The packages are cleaned here: trimmed, empty ones and repeats dropped, first kept.
  AppRoutePreset(std::string id, std::string name, std::vector<std::string> packages,
                 std::string destination,
                 std::vector<std::pair<std::string, std::string>> labels = {});

  std::string id;
  std::string name;
  std::vector<std::string> packages;
  std::string destination;  // "direct", "vpn", a service id, or empty (routes nothing)
  std::optional<std::string> selectedMode;                  // the editor's answer, never stored
  std::vector<std::pair<std::string, std::string>> labels;  // package -> label, in order

  // Throws RecordTypeError when "id" or "name" is not text, "packages" not a list, "labels" not an
  // object.
  static AppRoutePreset fromJson(const RecordJson& object);
  RecordJson toJson() const;

  // 1 to 18 decimal digits without a leading zero, the whole text.
  static bool isServiceId(std::string_view text);
  std::optional<std::string> exitServiceId() const;

  bool operator==(const AppRoutePreset&) const = default;
};

}  // namespace quelvo
