/*
 * Lays out a daemon status as label and value columns. A disconnected status without an error gets
 * a short form with the account only; any other gets the full list, where empty optional fields
 * and zero counters leave no line. The tab writer is flushed before the stream is checked for
 * failure.
 */
#include "internal/cliapp/render_status.h"

#include "internal/base/strings.h"
#include "internal/base/tabwriter.h"
#include "internal/cliapp/app.h"

namespace quelvovpn::cliapp {

namespace {

// Only the test trims; the text is returned as it came, spaces included.
std::string firstNonBlank(std::initializer_list<const std::string*> values) {
  for (const std::string* v : values) {
    if (!base::trimSpace(*v).empty()) return *v;
  }
  return "";
}

// An endpoint without its host (":51820") names no server; it is shown as none.
bool namesAServer(const std::string& endpoint) {
  const std::string e = base::trimSpace(endpoint);
  return !e.empty() && e.front() != ':';
}

}  // namespace

std::string serviceLabel(const ipc::StatusResult& s) {
  static const std::string kFallback = "the VPN";
  // The fallback is not blank, so the label never is either.
  return firstNonBlank({&s.ServiceName, &s.Location, &s.Service, &kFallback});
}

base::Error renderStatus(const App& app, std::ostream& out, const ipc::StatusResult& s) {
  base::TabWriter tw(out);
  auto line = [&](std::string_view label, const std::string& value) {
    tw << label << "\t" << value << "\n";
  };
  auto lineIf = [&](std::string_view label, const std::string& value) {
    if (!value.empty()) line(label, value);
  };
  line("state", s.State);
  lineIf("last error", s.LastError);
  // A disconnected state with an error takes the other branch, so any VPN, server and protocol
  // still in the status are shown with it.
  if (s.State == "disconnected" && s.LastError.empty()) {
    if (!s.SignedIn) {
      line("account", "not signed in (run `quelvovpn login`)");
    } else {
      lineIf("account", s.Email);
    }
  } else {
    lineIf("account", s.Email);
    if (!s.Service.empty())
      line("VPN", firstNonBlank({&s.ServiceName, &s.Service}) + " (" + s.Service + ")");
    lineIf("location", s.Location);
    lineIf("protocol", s.Protocol);
    if (namesAServer(s.Endpoint)) line("server", s.Endpoint);
    lineIf("interface", s.Interface);
    if (!s.LocalIPs.empty()) line("address", base::join(s.LocalIPs, ", "));
    if (!s.DNS.empty()) line("DNS", base::join(s.DNS, ", "));
    if (s.MTU > 0) line("MTU", std::to_string(s.MTU));
    if (s.ProxyOnly) line("mode", "proxy-only (host default route untouched)");
    lineIf("SOCKS5 proxy", s.ProxyListenSocks);
    lineIf("HTTP proxy", s.ProxyListenHTTP);
    line("kill switch", s.KillSwitch ? "on" : "off");
    if (s.SinceUnix > 0) {
      // In whole seconds, so that a far-off stamp cannot overflow the clock's unit.
      const auto now =
          std::chrono::duration_cast<std::chrono::seconds>(app.clock->wallNow().time_since_epoch());
      // 3725 seconds show as 1h2m5s; a start ahead of the clock gives a negative span, which
      // Elapsed shows as 0s.
      line("connected for", Elapsed(std::chrono::seconds(now.count() - s.SinceUnix)));
    }
    // Either counter brings the line: 1536 received and none sent reads 1.5 KiB in, 0 B out.
    if (s.RxBytes > 0 || s.TxBytes > 0)
      line("traffic", Bytes(s.RxBytes) + " in, " + Bytes(s.TxBytes) + " out");
  }
  tw.flush();
  // The flush must come first, or a failure to write the last rows would go unseen.
  if (!out) return base::newError("write standard output: the stream failed");
  return nullptr;
}

}  // namespace quelvovpn::cliapp
