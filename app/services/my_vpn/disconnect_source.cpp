/*
 * Translates disconnect sources to their names and back through one constant table. Going from
 * source to name is an index by enum value; going from a wire name to its source is a linear
 * search.
 */
#include "services/my_vpn/disconnect_source.h"

#include <array>

namespace quelvo {
namespace {

struct SourceInfo {
  DisconnectSource source;
  std::string_view member;
  std::string_view wire;
  std::string_view daemonWire;
};

// Rows must stand in the enum's order, because `info` indexes without a check: checkReconnect has
// value 2 and so needs row 2.
constexpr std::array<SourceInfo, 8> kSources{{
    {DisconnectSource::app, "app", "app", "app"},
    {DisconnectSource::autofix, "autofix", "autofix", "autofix"},
    {DisconnectSource::checkReconnect, "checkReconnect", "check_reconnect", "autofix"},
    {DisconnectSource::cli, "cli", "cli", "cli"},
    {DisconnectSource::oskel, "oskel", "oskel", "oskel"},
    {DisconnectSource::switching, "switching", "switch", "switch"},
    {DisconnectSource::system, "system", "system", "system"},
    {DisconnectSource::user, "user", "user", "user"},
}};

const SourceInfo& info(DisconnectSource s) { return kSources[static_cast<size_t>(s)]; }

}  // namespace

namespace disconnect_source {

std::string_view wire(DisconnectSource source) { return info(source).wire; }
std::string_view daemonWire(DisconnectSource source) { return info(source).daemonWire; }

// Searches the `wire` column, so "check_reconnect" gives checkReconnect, while the member spelling
// "checkReconnect" gives none.
std::optional<DisconnectSource> fromWire(std::string_view w) {
  for (const auto& s : kSources) {
    if (s.wire == w) return s.source;
  }
  return std::nullopt;
}

}  // namespace disconnect_source

std::string toString(DisconnectSource source) {
  return "DisconnectSource." + std::string(info(source).member);
}

}  // namespace quelvo
