// The fake daemon's built-in methods and its tunnel state machine:
// disconnected -> connecting -> connected -> disconnecting -> disconnected, or -> failed.
#include <glib.h>
#include <sodium.h>

#include <algorithm>

#include "fakes/fake_daemon_impl.h"
#include "fakes/unsigned_jwt.h"

namespace quelvo::fakes {
namespace {

constexpr int kControlProtocolVersion = 1;
constexpr const char* kInterface = "quelvo0";
constexpr const char* kLocalAddress = "10.66.0.2/32";
constexpr const char* kFakeDeviceKeyId = "fake-device-key-1";

// The device identity's public half as an OpenSSH line, from a fixed seed: "ssh-ed25519 " and the
// base64 of the key type and the 32 key bytes in the SSH wire form.
std::string fakeDevicePublicKey() {
  // Computed once, on the first call, and then shared; it stays empty if libsodium cannot be
  // initialised.
  static const std::string line = [] {
    if (sodium_init() < 0) return std::string();
    unsigned char seed[crypto_sign_SEEDBYTES];
    for (size_t i = 0; i < sizeof seed; ++i) seed[i] = static_cast<unsigned char>(0x40 + i);
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(pk, sk, seed);
    // The explicit length 19 is needed because the text holds zero bytes, at which the plain
    // constructor would stop. It is 4 length bytes, the 11 characters of the key type and 4 more
    // length bytes; with the 32 key bytes the wire form has 51.
    std::string wire("\0\0\0\x0bssh-ed25519\0\0\0\x20", 19);
    wire.append(reinterpret_cast<const char*>(pk), sizeof pk);
    gchar* b64 = g_base64_encode(reinterpret_cast<const guchar*>(wire.data()), wire.size());
    std::string out = std::string("ssh-ed25519 ") + b64;
    g_free(b64);
    return out;
  }();
  return line;
}

// Absent, of another type and empty all come back as an empty string, so callers need just one
// check.
std::string text(const nlohmann::json& params, const char* key) {
  if (!params.is_object()) return {};
  auto it = params.find(key);
  return it != params.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Accepts the JSON value true alone; "true" and 1 count as false.
bool isTrue(const nlohmann::json& params, const char* key) {
  if (!params.is_object()) return false;
  auto it = params.find(key);
  return it != params.end() && it->is_boolean() && it->get<bool>();
}

// Drops entries that are not strings: ["a", 5, "b"] gives a and b.
std::vector<std::string> texts(const nlohmann::json& params, const char* key) {
  std::vector<std::string> out;
  if (!params.is_object()) return out;
  auto it = params.find(key);
  if (it == params.end() || !it->is_array()) return out;
  for (const auto& v : *it)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

std::int64_t nowUnix() { return g_get_real_time() / G_USEC_PER_SEC; }

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(g_ascii_tolower(c));
  return text;
}

// The service a connect names: its id, else the one service whose name or location holds the
// text. Nothing when none or several match.
const std::pair<const std::string, DaemonServiceInfo>* findService(
    const std::map<std::string, DaemonServiceInfo>& services, const std::string& wanted) {
  // An exact, case-sensitive id wins before the looser search, even if the same text occurs in
  // other services' names. An empty text is found in every name, so it picks the sole service when
  // there is one and nothing when there are several.
  if (auto it = services.find(wanted); it != services.end()) return &*it;
  const std::string needle = lower(wanted);
  // Points into the caller's map, so the caller must keep the map unchanged while using the
  // result.
  const std::pair<const std::string, DaemonServiceInfo>* found = nullptr;
  for (const auto& entry : services) {
    const bool matches = lower(entry.second.name).find(needle) != std::string::npos ||
                         lower(entry.second.location).find(needle) != std::string::npos;
    if (!matches) continue;
    if (found) return nullptr;
    found = &entry;
  }
  return found;
}

}  // namespace

// Order counts where the daemon runs this list: a connect that names no protocol, and gets none
// from its service, takes the first available entry, here "quelvo".
std::vector<DaemonProtocol> defaultDaemonProtocols() {
  return {{"quelvo", "QuelvoVPN"},
          {"wireguard", "WireGuard"},
          {"vless", "VLESS"},
          {"vless-xhttp", "VLESS 2.0"},
          {"xray", "Xray"},
          {"shadowsocks", "Shadowsocks"},
          {"hysteria", "Hysteria 2"},
          {"openvpn", "OpenVPN"},
          {"quelvo-kestrix", "QuelvoVPN KESTRIX", false, "not offered by this daemon"}};
}

nlohmann::json statusEvent(const nlohmann::json& status) {
  return {{"event", "status"}, {"data", status}};
}

// The caller holds mu. Optional fields without a value are left out of the status, not sent empty.
nlohmann::json FakeDaemon::Impl::statusLocked() const {
  const auto& t = tunnel;
  nlohmann::json s = {{"state", t.state}};
  const bool up = t.state == "connected" || t.state == "connecting" || t.state == "reconnecting";
  if (!t.service.empty()) {
    s["service"] = t.service;
    if (auto it = services.find(t.service); it != services.end()) {
      if (!it->second.name.empty()) s["service_name"] = it->second.name;
      // An endpoint listed for the running protocol goes before the service's general one, so the
      // endpoint shown can change with the protocol while the service stays the same.
      const auto own = it->second.endpoints.find(t.protocol);
      const std::string& endpoint =
          own != it->second.endpoints.end() ? own->second : it->second.endpoint;
      if (!endpoint.empty()) s["endpoint"] = endpoint;
      if (!it->second.location.empty()) s["location"] = it->second.location;
    }
  }
  if (!t.protocol.empty()) s["protocol"] = t.protocol;
  if (up) {
    s["interface"] = kInterface;
    s["local_ips"] = {kLocalAddress};
  }
  if (!t.dns.empty()) s["dns"] = t.dns;
  if (t.state == "connected" && t.sinceUnix > 0) s["since_unix"] = t.sinceUnix;
  if (!t.lastError.empty()) s["last_error"] = t.lastError;
  if (t.killSwitch) s["kill_switch"] = true;
  s["signed_in"] = signedIn;
  if (signedIn) {
    if (const std::string email = sessionEmailLocked(); !email.empty()) s["email"] = email;
  }
  return s;
}

// The email handed over with the session wins; otherwise it is read from the access token's
// claims. It is empty when neither has one, and a connect then cannot look up the account's
// services.
std::string FakeDaemon::Impl::sessionEmailLocked() const {
  std::string email = text(session, "email");
  if (email.empty()) {
    if (auto claims = jwtPayload(text(session, "access_token")))
      email = claims->value("email", std::string());
  }
  return email;
}

// Changes the tunnel and takes the status under one lock, so the event shows exactly the state
// after this change; it is emitted after the lock is released. The event goes out even if the
// callback leaves the tunnel alone.
void FakeDaemon::Impl::transition(const std::function<void(TunnelState&)>& change) {
  nlohmann::json status;
  {
    std::lock_guard lock(mu);
    change(tunnel);
    status = statusLocked();
  }
  self->emit(statusEvent(status));
}

// Enter without holding mu, because the branches lock it themselves.
DaemonAnswer FakeDaemon::Impl::builtIn(const DaemonRequest& r) {
  const auto& p = r.params;
  const auto& m = r.method;

  if (m == "status") return DaemonAnswer::ok(self->status());
  if (m == "events") return DaemonAnswer::ok(self->status()).keepSubscribed();
  if (m == "version")
    return DaemonAnswer::ok({{"protocol", kControlProtocolVersion},
                             {"daemon", "0.0.0-fake"},
                             {"platform", "linux"},
                             {"privileged", true}});
  if (m == "protocols.list") {
    std::lock_guard lock(mu);
    nlohmann::json list = nlohmann::json::array();
    for (const auto& proto : protocols) {
      nlohmann::json e = {
          {"name", proto.name}, {"title", proto.title}, {"available", proto.available}};
      if (!proto.reason.empty()) e["reason"] = proto.reason;
      list.push_back(e);
    }
    return DaemonAnswer::ok(list);
  }

  if (m == "connect") {
    if (!p.is_object()) return DaemonAnswer::error("bad_request", "connect needs parameters");
    std::string protocol = text(p, "protocol");
    std::string service = text(p, "service");
    if (service.empty() && text(p, "config_text").empty()) {
      // The account's only VPN, as the real daemon picks it; the resolver runs unlocked, for it
      // reads the simulator's world under that world's own lock.
      std::function<std::vector<std::string>(const std::string&)> of;
      std::string email;
      {
        std::lock_guard lock(mu);
        of = accountServices;
        if (signedIn) email = sessionEmailLocked();
      }
      if (of && !email.empty()) {
        // Exactly one VPN is chosen silently; none or several end the connect here, before the
        // tunnel is touched.
        const auto ids = of(email);
        if (ids.empty()) return DaemonAnswer::error("no_service", "this account has no active VPN");
        if (ids.size() > 1)
          return DaemonAnswer::error(
              "bad_request",
              "this account has " + std::to_string(ids.size()) + " VPNs; name one with --service");
        service = ids.front();
      }
    }
    // Still reached with an empty service when there is no resolver or no known email; a protocol
    // alone is then enough to go on.
    if (protocol.empty() && service.empty() && text(p, "config_text").empty())
      return DaemonAnswer::error("bad_request", "connect needs a service, a protocol or a profile");
    TunnelScript s;
    {
      std::lock_guard lock(mu);
      // The script is copied, so this connect finishes by the values it started with even if the
      // script is changed while it waits.
      s = script;
      if (s.requireSession && !signedIn)
        return DaemonAnswer::error("not_signed_in", "hand the daemon a session first");
      if (s.requireKnownService && text(p, "config_text").empty()) {
        const auto* known = findService(services, service);
        if (!known) return DaemonAnswer::error("no_such_service", "no VPN matches " + service);
        // From here on the service is its id, which statusLocked needs to look up the name and
        // endpoint when the client gave only part of a name.
        service = known->first;
        const auto& offered = known->second.protocols;
        if (protocol.empty() && !offered.empty()) protocol = offered.front();
        // An empty offer list means no restriction, so the check is skipped for it.
        if (!protocol.empty() && !offered.empty() &&
            std::find(offered.begin(), offered.end(), protocol) == offered.end())
          return DaemonAnswer::error("not_supported",
                                     known->second.name + " does not offer " + protocol);
      }
      if (protocol.empty()) {
        auto it = std::find_if(protocols.begin(), protocols.end(),
                               [](const DaemonProtocol& d) { return d.available; });
        if (it != protocols.end()) protocol = it->name;
      }
      // Checks a defaulted protocol as well. If none is available the name is still empty and ends
      // as no_such_protocol. Every refusal up to here leaves the tunnel and its generation
      // unchanged.
      auto it = std::find_if(protocols.begin(), protocols.end(),
                             [&](const DaemonProtocol& d) { return d.name == protocol; });
      if (it == protocols.end())
        return DaemonAnswer::error("no_such_protocol", "this daemon has no protocol " + protocol);
      if (!it->available)
        return DaemonAnswer::error(
            "not_supported", it->reason.empty() ? protocol + " is not available" : it->reason);
    }
    int generation = 0;
    transition([&](TunnelState& t) {
      // Every connect and disconnect that gets this far takes a new generation, which its delayed
      // half compares later. If a connect takes 1 and a disconnect then takes 2, the connect's
      // finish sees 2, changes nothing and answers cancelled.
      generation = ++t.generation;
      t.state = "connecting";
      t.protocol = protocol;
      t.service = service;
      t.killSwitch = isTrue(p, "killswitch") || isTrue(p, "kill_switch");
      t.dns = texts(p, "dns");
      t.lastError.clear();
      t.sinceUnix = 0;
    });
    auto finish = [this, generation, s](FakeDaemon&) {
      bool current = false;
      transition([&](TunnelState& t) {
        current = t.generation == generation;
        if (!current) return;
        if (!s.failCode.empty()) {
          t.state = "failed";
          t.lastError = s.failMessage;
        } else {
          t.state = "connected";
          t.sinceUnix = nowUnix();
        }
      });
      if (!current)
        return DaemonAnswer::error("cancelled", "the connect was overtaken by another operation");
      if (!s.failCode.empty()) return DaemonAnswer::error(s.failCode, s.failMessage);
      return DaemonAnswer::ok(self->status());
    };
    // With wait the reply is held back until the outcome is known. Without it the client gets the
    // current status at once, and finish runs later with its answer thrown away, so the outcome
    // shows only in events and later status calls.
    if (isTrue(p, "wait")) return DaemonAnswer::later(s.connectTime, finish);
    self->runLater(s.connectTime, [this, finish] { finish(*self); });
    return DaemonAnswer::ok(self->status());
  }

  if (m == "disconnect") {
    TunnelScript s;
    std::string state;
    {
      std::lock_guard lock(mu);
      s = script;
      state = tunnel.state;
    }
    // Only "disconnected" counts as not running, so a failed tunnel can be disconnected to clear
    // its error. This comes before refuseStop, which therefore matters only while there is
    // something to stop.
    if (state == "disconnected") return DaemonAnswer::error("not_running", "no tunnel is running");
    if (s.refuseStop) return DaemonAnswer::error(s.refuseStopCode, s.refuseStopMessage);
    int generation = 0;
    transition([&](TunnelState& t) {
      generation = ++t.generation;
      t.state = "disconnecting";
    });
    return DaemonAnswer::later(s.disconnectTime, [this, generation](FakeDaemon&) {
      transition([&](TunnelState& t) {
        // A newer connect owns the tunnel by now, so its state must not be wiped.
        if (t.generation != generation) return;
        // Resets everything but the generation. If that started over, a later operation could get
        // the number of an old connect still waiting, whose finish would then pass for current.
        t = TunnelState{.generation = t.generation};
      });
      return DaemonAnswer::ok(self->status());
    });
  }

  if (m == "auth.login") {
    if (text(p, "access_token").empty() || text(p, "refresh_token").empty())
      return DaemonAnswer::error("bad_request", "auth.login needs an access and a refresh token");
    std::lock_guard lock(mu);
    signedIn = true;
    // The parameters are kept whole, since sessionEmailLocked later reads the email and the access
    // token from them.
    session = p;
    return DaemonAnswer::ok();
  }
  if (m == "auth.logout") {
    std::lock_guard lock(mu);
    signedIn = false;
    session = nullptr;
    return DaemonAnswer::ok();
  }

  if (m == "routes.list") {
    std::lock_guard lock(mu);
    return DaemonAnswer::ok(routes);
  }
  if (m == "routes.add" || m == "routes.remove") {
    const auto destinations = texts(p, "destinations");
    if (destinations.empty())
      return DaemonAnswer::error("bad_request", m + " needs a list of destinations");
    std::lock_guard lock(mu);
    for (const auto& d : destinations) {
      auto& list = routes.get_ref<nlohmann::json::array_t&>();
      std::erase_if(list, [&](const nlohmann::json& e) { return e.value("destination", "") == d; });
      if (m == "routes.add") {
        nlohmann::json e = {{"destination", d}};
        if (isTrue(p, "exclude")) e["exclude"] = true;
        list.push_back(e);
      }
    }
    return DaemonAnswer::ok();
  }

  if (m == "kestrix.blocked_events") {
    std::lock_guard lock(mu);
    if (isTrue(p, "clear")) blockedEvents = nlohmann::json::array();
    return DaemonAnswer::ok({{"events", blockedEvents}});
  }

  if (m == "kestrix.device_identity") {
    return DaemonAnswer::ok({{"key_id", kFakeDeviceKeyId}, {"public_key", fakeDevicePublicKey()}});
  }

  // Trial methods are tried last; an empty result means the method is not one of them either, and
  // falls through to unknown_method.
  if (auto trial = trialBuiltIn(r)) return *trial;

  return DaemonAnswer::error("unknown_method", "unknown method " + m);
}

}  // namespace quelvo::fakes
