/*
 * Turns a finished connection check into the properties of one "connection_check_completed" event
 * and sends it. Some missing facts travel as null, others leave their key out altogether. An error
 * while building or sending ends in a debug line, while cancellation passes on to the awaiting
 * code.
 */
#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/log.h"
#include "services/my_vpn/events/connection_event_parts.h"
#include "services/my_vpn/events/connection_events.h"

// The report of a finished connection check.

namespace quelvo {

namespace {
constexpr Logger kLog("EVENTS");
}  // namespace

using event_parts::idOrNull;

Task<void> ConnectionEvents::connectionCheckCompleted(ConnectionCheckResult result,
                                                      std::optional<std::string> network) {
  try {
    const auto step = [](CheckStep s) {
      return s == CheckStep::passed ? "ok" : s == CheckStep::failed ? "fail" : "skip";
    };
    VpnEventProps props = {{"service_id", idOrNull(result.serviceId)},
                           {"protocol", result.protocol},
                           {"verdict", result.verdict},
                           {"advice", result.advice},
                           {"took_ms", result.tookMs},
                           {"without_vpn", step(result.withoutVpn)},
                           {"tunnel", step(result.tunnel)},
                           {"dns", step(result.dns)},
                           {"egress", step(result.egress)},
                           {"failed_step", idOrNull(result.failedStep)}};
    // An unknown scope leaves the key out instead of sending the word.
    if (result.dnsScope != "unknown") props["dns_scope"] = result.dnsScope;
    // Other adapter states than these two add no key.
    if (result.adapter == TunnelAdapterState::noAddress) props["adapter"] = "noAddress";
    if (result.adapter == TunnelAdapterState::noDns) props["adapter"] = "noDns";
    props["exit_country"] = idOrNull(result.exitCountry);
    // The address goes out when the tunnel step passed, no leak was detected and other traffic is
    // not split off. An unknown leak does not hold it back: passed, unknown and no split still set
    // the key, with null if there is no address.
    if (result.tunnel == CheckStep::passed && result.leak != CheckLeak::detected &&
        !result.splitOthersDirect) {
      props["exit_ip"] = idOrNull(result.exitIp);
    }
    // Three states map to true, false and no key, so an unknown leak can't be read as "no leak".
    if (result.leak != CheckLeak::unknown) props["leak"] = result.leak == CheckLeak::detected;
    if (result.leak == CheckLeak::detected) props["leak_reason"] = idOrNull(result.leakReason);
    if (result.splitOthersDirect) props["split_others_direct"] = true;
    props["relay"] = idOrNull(result.relay);
    props["network"] = idOrNull(network);
    auto send = _send("connection_check_completed", std::move(props));
    co_await send;
  } catch (...) {
    // Comes before the log line, so that a cancelled report is not logged as a failed one.
    rethrowIfCancelled();
    kLog.debug("connection check not reported: {}", describeCurrentException().logLine());
  }
}

}  // namespace quelvo
