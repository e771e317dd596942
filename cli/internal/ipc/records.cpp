/*
 * Converts the control protocol's records to and from JSON, one toJSON and fromJSON pair per
 * record. The writers use small helpers that leave out empty, zero or false values, and assign a
 * key directly where it must be present whatever its value. The readers run inside decode, which
 * turns a decoding exception into an error value. The two halves of a pair share nothing but the
 * key names, so a field that is added or renamed has to change in both.
 */
#include "internal/ipc/records.h"

namespace quelvovpn::ipc {
namespace {

// Leaving out an empty text means that the receiving side cannot tell an empty value from one that
// was not given.
void text(Json& j, const char* k, const std::string& v) {
  if (!v.empty()) j[k] = v;
}
void list(Json& j, const char* k, const std::vector<std::string>& v) {
  if (!v.empty()) j[k] = v;
}
// Zero stands for not set: an MTU of 1420 is written, while 0 leaves the key out.
void num(Json& j, const char* k, std::int64_t v) {
  if (v != 0) j[k] = v;
}
// Writes true or nothing, so a missing key has to be understood as false. It suits switches where
// false and not given mean the same.
void flag(Json& j, const char* k, bool v) {
  if (v) j[k] = true;
}
// Keeps three states apart: true, false and no key at all. Use this one, not flag, where an
// explicit false must reach the other side.
void opt(Json& j, const char* k, const std::optional<bool>& v) {
  if (v) j[k] = *v;
}

// Runs read at once with a reader over j; record is the type name given to that reader. The
// callbacks write straight into the caller's record, so after an error the fields read before the
// bad one may already have changed, and the record should not be used.
template <class F>
base::Error decode(const Json& j, const char* record, F&& read) {
  try {
    base::FieldReader r(j, record);
    read(r);
    return nullptr;
  } catch (const base::DecodeFailure& f) {
    return base::decodeError(f);
  }
}

}  // namespace

Json toJSON(const ConnectParams& p) {
  Json j = Json::object();
  num(j, "company_activity_version", p.CompanyActivityVersion);
  text(j, "service", p.Service);
  text(j, "protocol", p.Protocol);
  list(j, "dns", p.DNS);
  list(j, "routes", p.Routes);
  list(j, "exclude_routes", p.ExcludeRoutes);
  opt(j, "ipv6", p.IPv6);
  text(j, "kestrix_mode", p.KestrixMode);
  num(j, "mtu", p.MTU);
  // Sent even when false, so a caller can switch it off explicitly; leaving the option unset sends
  // no key. wait and no_check are plain flags without that third state.
  opt(j, "kill_switch", p.KillSwitch);
  // The path and the text of a configuration are separate keys, and both are written if both are
  // set; nothing here chooses between them.
  text(j, "config_file", p.ConfigFile);
  text(j, "config_text", p.ConfigText);
  flag(j, "wait", p.Wait);
  flag(j, "no_check", p.NoCheck);
  opt(j, "proxy_only", p.ProxyOnly);
  text(j, "proxy_listen_socks", p.ProxyListenSocks);
  text(j, "proxy_listen_http", p.ProxyListenHTTP);
  opt(j, "proxy_lan_allow", p.ProxyLANAllow);
  return j;
}

// The keys and their kinds mirror toJSON above: integer for num, boolean for flag and optBoolean
// for opt. Reading an opt field as a plain boolean would lose the unset state.
base::Error fromJSON(const Json& j, ConnectParams& p) {
  return decode(j, "ConnectParams", [&](const base::FieldReader& r) {
    r.integer("company_activity_version", p.CompanyActivityVersion);
    r.text("service", p.Service);
    r.text("protocol", p.Protocol);
    r.textList("dns", p.DNS);
    r.textList("routes", p.Routes);
    r.textList("exclude_routes", p.ExcludeRoutes);
    r.optBoolean("ipv6", p.IPv6);
    r.text("kestrix_mode", p.KestrixMode);
    r.integer("mtu", p.MTU);
    r.optBoolean("kill_switch", p.KillSwitch);
    r.text("config_file", p.ConfigFile);
    r.text("config_text", p.ConfigText);
    r.boolean("wait", p.Wait);
    r.boolean("no_check", p.NoCheck);
    r.optBoolean("proxy_only", p.ProxyOnly);
    r.text("proxy_listen_socks", p.ProxyListenSocks);
    r.text("proxy_listen_http", p.ProxyListenHTTP);
    r.optBoolean("proxy_lan_allow", p.ProxyLANAllow);
  });
}

Json toJSON(const StatusResult& s) {
  Json j = Json::object();
  // The receipt is carried as raw JSON of whatever shape, and null means there is none.
  if (!s.BlockNoticeReceipt.is_null()) j["block_notice_receipt"] = s.BlockNoticeReceipt;
  text(j, "corporate_organization_id", s.CorporateOrganizationID);
  text(j, "corporate_node_device_id", s.CorporateNodeDeviceID);
  // Written even when empty, as is signed_in below when false, so these two keys appear in every
  // status.
  j["state"] = s.State;
  text(j, "service", s.Service);
  text(j, "service_name", s.ServiceName);
  text(j, "protocol", s.Protocol);
  text(j, "endpoint", s.Endpoint);
  text(j, "location", s.Location);
  text(j, "interface", s.Interface);
  list(j, "local_ips", s.LocalIPs);
  list(j, "dns", s.DNS);
  num(j, "mtu", s.MTU);
  num(j, "since_unix", s.SinceUnix);
  // The counters follow the rule for zero, so a tunnel that has moved no bytes yet has neither
  // rx_bytes nor tx_bytes in its status.
  num(j, "rx_bytes", s.RxBytes);
  num(j, "tx_bytes", s.TxBytes);
  text(j, "last_error", s.LastError);
  flag(j, "kill_switch", s.KillSwitch);
  j["signed_in"] = s.SignedIn;
  text(j, "email", s.Email);
  text(j, "app_routes", s.AppRoutes);
  flag(j, "proxy_only", s.ProxyOnly);
  text(j, "proxy_listen_socks", s.ProxyListenSocks);
  text(j, "proxy_listen_http", s.ProxyListenHTTP);
  flag(j, "proxy_lan_allow", s.ProxyLANAllow);
  return j;
}

base::Error fromJSON(const Json& j, StatusResult& s) {
  return decode(j, "StatusResult", [&](const base::FieldReader& r) {
    // Copied without a check of its type. An absent key leaves the member as it was, so a record
    // used for a second decode would keep the old receipt; start from a fresh StatusResult.
    if (const Json* v = r.find("block_notice_receipt")) s.BlockNoticeReceipt = *v;
    r.text("corporate_organization_id", s.CorporateOrganizationID);
    r.text("corporate_node_device_id", s.CorporateNodeDeviceID);
    r.text("state", s.State);
    r.text("service", s.Service);
    r.text("service_name", s.ServiceName);
    r.text("protocol", s.Protocol);
    r.text("endpoint", s.Endpoint);
    r.text("location", s.Location);
    r.text("interface", s.Interface);
    r.textList("local_ips", s.LocalIPs);
    r.textList("dns", s.DNS);
    r.integer("mtu", s.MTU);
    r.integer("since_unix", s.SinceUnix);
    r.integer("rx_bytes", s.RxBytes);
    r.integer("tx_bytes", s.TxBytes);
    r.text("last_error", s.LastError);
    r.boolean("kill_switch", s.KillSwitch);
    r.boolean("signed_in", s.SignedIn);
    r.text("email", s.Email);
    r.text("app_routes", s.AppRoutes);
    r.boolean("proxy_only", s.ProxyOnly);
    r.text("proxy_listen_socks", s.ProxyListenSocks);
    r.text("proxy_listen_http", s.ProxyListenHTTP);
    r.boolean("proxy_lan_allow", s.ProxyLANAllow);
  });
}

// Everything except build is written whatever its value, so an unprivileged daemon says
// "privileged": false outright instead of leaving the key out.
Json toJSON(const VersionResult& v) {
  Json j = Json::object();
  j["protocol"] = v.Protocol;
  j["daemon"] = v.Daemon;
  text(j, "build", v.Build);
  j["platform"] = v.Platform;
  j["privileged"] = v.Privileged;
  return j;
}

base::Error fromJSON(const Json& j, VersionResult& v) {
  return decode(j, "VersionResult", [&](const base::FieldReader& r) {
    r.integer("protocol", v.Protocol);
    r.text("daemon", v.Daemon);
    r.text("build", v.Build);
    r.text("platform", v.Platform);
    r.boolean("privileged", v.Privileged);
  });
}

Json toJSON(const Protocol& p) {
  Json j = Json::object();
  j["name"] = p.Name;
  j["title"] = p.Title;
  text(j, "description", p.Description);
  // Stated even when false, so an entry that cannot be used is marked as such; reason is added
  // when there is a text for it.
  j["available"] = p.Available;
  text(j, "reason", p.Reason);
  text(j, "engine", p.Engine);
  text(j, "transport", p.Transport);
  return j;
}

base::Error fromJSON(const Json& j, Protocol& p) {
  return decode(j, "Protocol", [&](const base::FieldReader& r) {
    r.text("name", p.Name);
    r.text("title", p.Title);
    r.text("description", p.Description);
    r.boolean("available", p.Available);
    r.text("reason", p.Reason);
    r.text("engine", p.Engine);
    r.text("transport", p.Transport);
  });
}

Json toJSON(const Route& rt) {
  Json j = Json::object();
  j["destination"] = rt.Destination;
  text(j, "via", rt.Via);
  text(j, "interface", rt.Interface);
  text(j, "source", rt.Source);
  // Present only for an excluded route; an ordinary one carries no such key.
  flag(j, "exclude", rt.Exclude);
  return j;
}

base::Error fromJSON(const Json& j, Route& rt) {
  return decode(j, "Route", [&](const base::FieldReader& r) {
    r.text("destination", rt.Destination);
    r.text("via", rt.Via);
    r.text("interface", rt.Interface);
    r.text("source", rt.Source);
    r.boolean("exclude", rt.Exclude);
  });
}

Json toJSON(const RouteParams& p) {
  Json j = Json::object();
  // Assigned directly and not through list, so the key is sent even when there are no
  // destinations.
  j["destinations"] = p.Destinations;
  flag(j, "exclude", p.Exclude);
  return j;
}

base::Error fromJSON(const Json& j, RouteParams& p) {
  return decode(j, "RouteParams", [&](const base::FieldReader& r) {
    r.textList("destinations", p.Destinations);
    r.boolean("exclude", p.Exclude);
  });
}

// The result holds the session's tokens in clear text, so it must not reach a log or an error
// message. Client::CheckPeerForSession belongs before sending it.
Json toJSON(const AuthLoginParams& p) {
  Json j = Json::object();
  // Both tokens are written even when empty, while the descriptive fields after them are left out
  // when they have no text.
  j["access_token"] = p.AccessToken;
  j["refresh_token"] = p.RefreshToken;
  text(j, "email", p.Email);
  text(j, "client_id", p.ClientID);
  text(j, "login_method", p.LoginMethod);
  flag(j, "renewal", p.Renewal);
  return j;
}

// Fills in the same credentials on the receiving side, so the decoded record needs the same care
// as the JSON it came from.
base::Error fromJSON(const Json& j, AuthLoginParams& p) {
  return decode(j, "AuthLoginParams", [&](const base::FieldReader& r) {
    r.text("access_token", p.AccessToken);
    r.text("refresh_token", p.RefreshToken);
    r.text("email", p.Email);
    r.text("client_id", p.ClientID);
    r.text("login_method", p.LoginMethod);
    r.boolean("renewal", p.Renewal);
  });
}

}  // namespace quelvovpn::ipc
