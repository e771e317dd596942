#pragma once
// Who stops a tunnel: reported to telemetry by its wire name, sent to the daemon by its daemon
// wire name.
#include <optional>
#include <string>
#include <string_view>

namespace quelvo {

enum class DisconnectSource { app, autofix, checkReconnect, cli, oskel, switching, system, user };

namespace disconnect_source {
std::string_view wire(DisconnectSource source);
// The daemon knows no connection-check source: that one is sent as "autofix".
std::string_view daemonWire(DisconnectSource source);
// The member with that wire name; none for anything else.
std::optional<DisconnectSource> fromWire(std::string_view wire);
}  // namespace disconnect_source

// "DisconnectSource." + the member name.
std::string toString(DisconnectSource source);

}  // namespace quelvo
