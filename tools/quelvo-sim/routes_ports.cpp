// A service's protocol ports and masking parameters. Every service of an account gets the same
// seeded plan: a premium protocol with room for an extra port, a fixed slot, a protocol the
// service does not offer and fallback ports. An update is applied over the next three reads, the
// masking parameters over the next two, as a server would take a while.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "sim_routes.h"

namespace {

using json = nlohmann::json;
using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;
using quelvo::sim::SimAccount;
using quelvo::sim::SimSession;

// Writes the optional fields only when they say something: "end" for a real range, "fixed" when
// true. With port 20000 and end 20010 the slot is a range; with the default end 0 it is a single
// port, and readers fall back to "port".
json slot(int port, json protos, bool fixed = false, int end = 0) {
  json s = {{"port", port}, {"protos", std::move(protos)}};
  if (end > port) s["end"] = end;
  if (fixed) s["fixed"] = true;
  return s;
}

// "slots" is what an update changes; "defaults" stays as seeded. A protocol may come without
// "slots", as the last one does, so code that walks them has to allow for that.
json seedProtocols() {
  return json::array({
      {{"protocol", "kestrix"},
       {"defaults", {slot(443, {"tcp"})}},
       {"slots", {slot(443, {"tcp"})}}},
      {{"protocol", "quelvo"},
       {"defaults", {slot(51820, {"udp"})}},
       {"slots", {slot(51820, {"udp"})}},
       {"fallback", {1194}}},
      {{"protocol", "vless"},
       {"defaults", {slot(8443, {"tcp"}), slot(2053, {"tcp"})}},
       {"slots", {slot(8443, {"tcp"}), slot(2053, {"tcp"})}}},
      {{"protocol", "hysteria"},
       {"defaults", {slot(20000, {"udp"}, false, 20010)}},
       {"slots", {slot(20000, {"udp"}, false, 20010)}}},
      {{"protocol", "wireguard"},
       {"defaults", {slot(51821, {"udp"})}},
       {"slots", {slot(51821, {"udp"}, true)}}},
      {{"protocol", "lightway"}, {"defaults", {slot(1443, "tcp+udp")}}, {"offered", false}},
  });
}

// The initialisers make a complete service, so the map can create one on first use. Ports and
// masking parameters each have their own pending value and countdown, and a change to one does not
// hold up the other. A pending value has meaning only while its counter is above zero.
struct ServicePorts {
  json protocols = seedProtocols();
  json pending;  // protocols waiting to be in force
  int applyingReads = 0;
  json awg = {{"jc", 5},  {"jmin", 10}, {"jmax", 50}, {"s1", 12}, {"s2", 12}, {"s3", 12},
              {"s4", 12}, {"h1", 1},    {"h2", 2},    {"h3", 3},  {"h4", 4}};
  json awgPending;
  int awgReads = 0;
};

struct PortsState {
  // Guards the map and the services in it, since even a read moves a countdown.
  std::mutex mu;
  std::map<std::string, ServicePorts> services;  // by e-mail + "/" + service id
};

// Call with the state's mutex held, and once per answer, because each call uses up one step of the
// countdown. The call that reaches zero puts the pending ports in force and already reports them
// as active.
json portsData(ServicePorts& s) {
  if (s.applyingReads > 0 && --s.applyingReads == 0) s.protocols = s.pending;
  return {{"protocols", s.protocols},
          {"kestrix_extra_supported", true},
          {"applying", s.applyingReads > 0},
          {"active", s.applyingReads == 0},
          {"updated_at", "2026-12-01T10:00:00Z"}};
}

// Used where a refusal has to carry "details", which is an empty object when there is nothing to
// add.
FakeResponse refused(int status, const std::string& message, const std::string& code,
                     json details = json::object()) {
  return FakeResponse::json(
      status,
      {{"status", "error"}, {"message", message}, {"error_code", code}, {"details", details}});
}

// Both ends count: the range 20000 to 20010 holds 20010 but not 20011. A slot without "end" covers
// its one port.
bool overlaps(const json& a, int port) {
  const int first = a.value("port", 0);
  const int last = a.value("end", first);
  return port >= first && port <= last;
}

// The backend's own checks, simplified to the codes the client maps.
FakeResponse applyPorts(ServicePorts& s, const json& ports) {
  if (s.applyingReads > 0)
    return refused(409, "Another change is being applied", "operation_running");
  // The keys are applied to a copy, so a refusal halfway through leaves the service as it was.
  json next = s.protocols;
  for (const auto& [key, value] : ports.items()) {
    // A key is the protocol and the slot's index: "vless:1" is the second vless slot, seeded as
    // 2053. Without a colon the index becomes -1 and the key is refused below.
    const auto colon = key.find(':');
    const std::string wire = key.substr(0, colon);
    const int index = colon == std::string::npos ? -1 : std::atoi(key.c_str() + colon + 1);
    json* protocol = nullptr;
    for (auto& p : next) {
      if (p["protocol"] == wire) protocol = &p;
    }
    if (protocol == nullptr || index < 0 || !value.is_number_integer()) {
      return refused(400, "Unknown port key", "invalid_port_key", {{"key", key}});
    }
    const int port = value.get<int>();
    json& slots = (*protocol)["slots"];
    // Port 0 asks for the slot to be dropped, so it is handled before the range check that would
    // refuse it. An index past the end has nothing to drop and is passed over.
    if (port == 0) {
      if (index < static_cast<int>(slots.size())) slots.erase(index);
      continue;
    }
    if (port < 1 || port > 65535)
      return refused(400, "Port out of range", "port_range", {{"key", key}});
    if (port == 22 || port == 53 || port == 1080 || port == 10001) {
      return refused(400, "Port reserved", "port_reserved",
                     {{"key", key}, {"service", port == 1080 ? "socks5" : "system"}});
    }
    if (index < static_cast<int>(slots.size()) && slots[index].value("fixed", false)) {
      return refused(400, "This port cannot be moved", "port_fixed", {{"key", key}});
    }
    for (const auto& other : next) {
      if (other == *protocol) continue;
      // The empty default ends the loop for a protocol without slots before other["slots"] is
      // read; on a const value that lookup needs the key to exist. Moving "vless:1" to 20005 is
      // refused with "hysteria:0" as the other side.
      for (std::size_t j = 0; j < other.value("slots", json::array()).size(); ++j) {
        if (overlaps(other["slots"][j], port)) {
          return refused(
              409, "Port already in use", "port_conflict",
              {{"key", key},
               {"other", other["protocol"].get<std::string>() + ":" + std::to_string(j)}});
        }
      }
    }
    // A move keeps the slot's other fields and the width of its range: 20000 to 20010 moved to
    // 30000 ends at 30010. An index past the end starts a new single tcp slot, which is appended,
    // so it takes the next free index.
    json moved = index < static_cast<int>(slots.size()) ? slots[index] : slot(port, {"tcp"});
    const int width = moved.value("end", moved.value("port", port)) - moved.value("port", port);
    moved["port"] = port;
    if (width > 0) moved["end"] = port + width;
    if (index < static_cast<int>(slots.size())) {
      slots[index] = moved;
    } else {
      slots.push_back(moved);
    }
  }
  s.pending = next;
  // The answer built just below uses the first of the three steps. The next GET still shows the
  // old ports as applying, and the one after it shows the new ones in force.
  s.applyingReads = 3;
  json data = portsData(s);
  data["applying"] = true;
  data["active"] = false;
  return FakeResponse::success(data);
}

}  // namespace

QUELVO_SIM_ROUTES(ports) {
  auto st = std::make_shared<PortsState>();
  // The caller must hold the mutex for as long as it uses the result. The reference return type
  // matters: without it the lambda would return a copy and changes would be lost. An id seen for
  // the first time gets the seeded plan.
  const auto entry = [st](const FakeRequest& r, const SimAccount& a) -> ServicePorts& {
    return st->services[a.email + "/" + r.pathParam("id").value_or("")];
  };
  sim.backend.on(
      "GET", "/services/{id}/protocol-ports",
      sim.signedIn([st, entry](const FakeRequest& r, const SimSession&, const SimAccount& a) {
        std::lock_guard lock(st->mu);
        return FakeResponse::success(portsData(entry(r, a)));
      }));
  sim.backend.on(
      "PUT", "/services/{id}/protocol-ports",
      sim.signedIn([st, entry](const FakeRequest& r, const SimSession&, const SimAccount& a) {
        const json body = r.json();
        if (!body.is_object() || !body.contains("ports") || !body["ports"].is_object()) {
          return refused(400, "A ports object is required", "invalid_port_key");
        }
        std::lock_guard lock(st->mu);
        return applyPorts(entry(r, a), body["ports"]);
      }));
  sim.backend.on(
      "GET", "/services/{id}/quelvo-awg-params",
      sim.signedIn([st, entry](const FakeRequest& r, const SimSession&, const SimAccount& a) {
        std::lock_guard lock(st->mu);
        ServicePorts& s = entry(r, a);
        // Unlike a port update, the PUT does not use up a step itself: of the two reads it asks
        // for, the first still reports applying and the second has the new set in force.
        if (s.awgReads > 0 && --s.awgReads == 0) s.awg = s.awgPending;
        json data = s.awg;
        // Compared with a freshly built default, so a set equal to the seeded one counts as not
        // custom once it is in force.
        data["is_custom"] = s.awg != ServicePorts().awg;
        data["quelvo_awg_applying"] = s.awgReads > 0;
        data["quelvo_awg_active"] = s.awgReads == 0;
        return FakeResponse::success(data);
      }));
  sim.backend.on(
      "PUT", "/services/{id}/quelvo-awg-params",
      sim.signedIn([st, entry](const FakeRequest& r, const SimSession&, const SimAccount& a) {
        const json body = r.json();
        if (!body.is_object()) return refused(400, "A parameter set is required", "");
        const json& jc = body.contains("jc") ? body["jc"] : json();
        // Accepts 1 up to but not including 13; a missing "jc" is null and fails the number test.
        // The refusal comes with HTTP 200, so a client has to look at "status" in the body.
        if (!jc.is_number() || jc.get<double>() < 1 || jc.get<double>() >= 13) {
          return FakeResponse::json(200, {{"status", "error"},
                                          {"message", "Junk packet count out of range"},
                                          {"error_code", "jc_out_of_range"}});
        }
        std::lock_guard lock(st->mu);
        ServicePorts& s = entry(r, a);
        // The body replaces the whole set and is not merged: a key left out is gone once the
        // change is in force. A second PUT during the countdown takes the first one's place and
        // starts the count again.
        s.awgPending = body;
        s.awgReads = 2;
        json data = body;
        data["is_custom"] = true;
        data["quelvo_awg_applying"] = true;
        data["quelvo_awg_active"] = false;
        return FakeResponse::success(data);
      }));
}
