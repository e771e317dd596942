#pragma once
// The protocol ports pages on the settings test's navigator: the fake backend serves the ports
// route from a scripted list of states (the last one repeats), the reconnect and the cache drop
// are counted, time is the fake clock.
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "features/protocol_ports/port_edit_sheet.h"
#include "pages/settings/protocol_ports/protocol_detail_page.h"
#include "pages/settings/protocol_ports/protocol_ports_page.h"
#include "server_settings/server_settings_fixture.h"
#include "services/my_api/protocol_ports_api.h"

namespace quelvo::testing {

using nlohmann::json;

inline json slotJson(int port, json protos = {"tcp"}, bool fixed = false, int end = 0) {
  json s = {{"port", port}, {"protos", std::move(protos)}};
  if (end > port) s["end"] = end;
  if (fixed) s["fixed"] = true;
  return s;
}

// kestrix 443; vless 8443 + 2053 (recommended); shadowsocks 8388 fixed; vmess 9000; wireguard
// 51820 UDP with fallback 1194.
inline json portsProtocols() {
  return json::array({
      {{"protocol", "kestrix"},
       {"defaults", {slotJson(443)}},
       {"slots", {slotJson(443)}},
       {"recommended", true}},
      {{"protocol", "vless"},
       {"defaults", {slotJson(8443), slotJson(2053)}},
       {"slots", {slotJson(8443), slotJson(2053)}},
       {"recommended", true}},
      {{"protocol", "shadowsocks"},
       {"defaults", {slotJson(8388)}},
       {"slots", {slotJson(8388, {"tcp"}, true)}}},
      {{"protocol", "vmess"}, {"defaults", {slotJson(9000)}}, {"slots", {slotJson(9000)}}},
      {{"protocol", "wireguard"},
       {"defaults", {slotJson(51820, {"udp"})}},
       {"slots", {slotJson(51820, {"udp"})}},
       {"fallback", {1194}}},
  });
}

inline json portsState(json protocols, bool applying = false, std::optional<bool> active = true) {
  json data = {{"protocols", std::move(protocols)},
               {"kestrix_extra_supported", true},
               {"applying", applying}};
  if (active) data["active"] = *active;
  return data;
}

// A protocol's slots replaced.
// Pass the slots as json::array(...): a braced single element copies it under clang.
inline json withSlots(json protocols, const std::string& wire, json slots) {
  for (auto& p : protocols) {
    if (p["protocol"] == wire) p["slots"] = std::move(slots);
  }
  return protocols;
}

inline int loadsAnswered = 0;
// The real load, counted once its answer is in.
inline Task<DataOrFailure<ProtocolPortsState>> countedLoad(std::string id) {
  Task<DataOrFailure<ProtocolPortsState>> loading =
      ProtocolPortsApi::getProtocolPorts(std::move(id));
  DataOrFailure<ProtocolPortsState> result = co_await loading;
  ++loadsAnswered;
  co_return result;
}

inline int drops = 0;
inline int portReconnects = 0;
inline Task<void> countDrop(std::string) {
  ++drops;
  co_return;
}
inline Task<bool> countPortReconnect(std::string) {
  ++portReconnects;
  co_return true;
}

class PortsTest : public ServerSettingsTest {
 protected:
  PortsTest() {
    drops = 0;
    portReconnects = 0;
    loadsAnswered = 0;
    backend->on("GET", "/services/{id}/protocol-ports", [this](const fakes::FakeRequest&) {
      std::lock_guard lock(scriptMutex_);
      json next = script_.front();
      if (script_.size() > 1) script_.pop_front();
      if (next.contains("__status")) {
        const int status = next["__status"];
        next.erase("__status");
        return fakes::FakeResponse::json(status, next);
      }
      return fakes::FakeResponse::success(next);
    });
    serve({portsState(portsProtocols())});
  }
  // The GET answers these in turn; the last one repeats.
  void serve(std::deque<json> states) {
    std::lock_guard lock(scriptMutex_);
    script_ = std::move(states);
  }
  size_t gets(const std::string& id = "7") {
    return backend->requests("GET", "/services/" + id + "/protocol-ports").size();
  }
  ProtocolPortsOps ops() {
    ProtocolPortsOps o = ProtocolPortsOps::real();
    o.load = countedLoad;
    o.reconnect = countPortReconnect;
    o.dropCache = countDrop;
    return o;
  }
  void openPorts(const std::string& id = "7") {
    pages_.push_back(MyNavigator::pushToRightRaw(
        *home, kProtocolPortsRoute,
        make<ProtocolPortsPage>(ProtocolPortsPageArgs{
            .serviceId = id, .subtitle = "Norway · 10.1.2.3", .ops = ops()})));
    const int before = loadsAnswered;
    settle();
    EXPECT_TRUE(until([&] { return loadsAnswered > before; }));
    settle();
  }
  // One confirmation poll: the interval on the fake clock, then the GET's round trip.
  void poll(const std::string& id = "7") {
    (void)id;
    const int before = loadsAnswered;
    clock.advance(std::chrono::seconds(3));
    ASSERT_TRUE(until([&] { return loadsAnswered > before; }));
    tester.pump();
  }
  std::string text(const char* key) { return shows(key) ? textOf(key) : std::string(); }

 private:
  std::vector<Task<std::any>> pages_;
  std::mutex scriptMutex_;
  std::deque<json> script_;
};

}  // namespace quelvo::testing
