#include "features/nopay/doors/nopay_door_list.h"

#include <cctype>
#include <exception>
#include <set>

#include "features/nopay/nopay_config.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "localization/ascii_trim.h"
#include "localization/text_case.h"
#include "services/prefs/prefs.h"

namespace quelvo {

namespace {

constexpr Logger kNopayDoorListLog("nopay");

std::string nopayDoorListLower(std::string_view s) { return lowerAscii(trimAscii(s)); }

int64_t nopayDoorListMs(WallTime t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

std::optional<WallTime> nopayDoorListTime(const NopayJson& map, std::string_view key) {
  const auto ms = jInt(map, key);
  // Milliseconds beyond a few centuries do not fit the clock.
  if (!ms || *ms > 9'000'000'000'000 || *ms < -9'000'000'000'000) return std::nullopt;
  return WallTime(std::chrono::milliseconds(*ms));
}

}  // namespace

NopayDoorList::NopayDoorList()
    : NopayDoorList(NopayConfig::current().doorDomains, NopayConfig::current().doorLabels) {}

NopayDoorList::NopayDoorList(std::vector<std::string> domains, std::vector<std::string> labels)
    : trust_(domains), domains_(std::move(domains)), labels_(std::move(labels)) {}

std::vector<std::string> NopayDoorList::builtInHosts() const {
  std::vector<std::string> hosts;
  if (domains_.empty()) return hosts;
  for (const auto& label : labels_) hosts.push_back(label + "." + domains_[0]);
  return hosts;
}

std::vector<std::string> NopayDoorList::fallbackHosts() const {
  std::vector<std::string> hosts;
  for (const auto& label : labels_) {
    for (const auto& domain : domains_) hosts.push_back(label + "." + domain);
  }
  return hosts;
}

std::vector<Door> NopayDoorList::collectTrustedDoors(const std::vector<std::string>& hosts) const {
  std::set<std::string> seen;
  std::vector<Door> out;
  const auto offer = [&](const Door& door) {
    const std::string host = nopayDoorListLower(door.host);
    if (!trust_.isTrusted(door) || seen.contains(host)) return;
    seen.insert(host);
    out.push_back(door);
  };
  for (const auto& d : serverDoors_) offer(d);
  for (const auto& d : txtDoors_) offer(d);
  for (const auto& h : hosts) offer(Door::forHost(nopayDoorListLower(h)));
  return out;
}

std::vector<Door> NopayDoorList::doors() const {
  if (!serverGaveDoors()) return {};
  return collectTrustedDoors(builtInHosts());
}

std::vector<Door> NopayDoorList::fallbackDoors() const {
  if (savedAt_ && serverDoors_.empty()) return {};
  return collectTrustedDoors(fallbackHosts());
}

bool NopayDoorList::txtIsStale() const {
  if (!txtAt_) return true;
  return scheduler().wallNow() - *txtAt_ >= std::chrono::seconds(kNopayTxtStaleAfterS);
}

void NopayDoorList::syncPins() { pins_->replaceFrom(doors()); }

std::vector<Door> NopayDoorList::parseTxt(std::string_view text) const {
  std::string clean;
  for (char c : text) {
    if (c != '"') clean.push_back(c);
  }
  std::vector<Door> out;
  std::string piece;
  const auto flush = [&] {
    if (piece.empty()) return;
    Door door = Door::forHost(nopayDoorListLower(piece));
    if (trust_.isTrusted(door)) out.push_back(std::move(door));
    piece.clear();
  };
  for (char c : clean) {
    if (c == ',' || std::isspace(static_cast<unsigned char>(c))) {
      flush();
    } else {
      piece.push_back(c);
    }
  }
  flush();
  return out;
}

Task<void> NopayDoorList::load() {
  Prefs* prefs = nullptr;
  try {
    Task<Prefs*> opening = Prefs::instance();
    prefs = co_await opening;
  } catch (const std::exception& e) {
    kNopayDoorListLog.warn("door cache not read: {}", e.what());
  }
  const auto text = prefs ? prefs->getString(kNopayDoorsCacheKey) : std::nullopt;
  if (!text) {
    syncPins();
    co_return;
  }
  const NopayJson cache = parseJsonBounded(*text);
  if (cache.is_discarded() || !cache.is_object()) {
    syncPins();
    co_return;
  }
  try {
    std::vector<Door> doors;
    for (const auto& d : jObjects(cache, "doors")) doors.push_back(Door::fromJson(d));
    serverDoors_ = std::move(doors);
    const NopayJson& scope = nopayMember(cache, "scope");
    if (!scope.is_null() && !scope.is_string()) throw NopayFormatException("scope");
    scope_ = nopayDoorsScopeFromWire(jString(cache, "scope"));
    const NopayJson& ttl = nopayMember(cache, "ttl_s");
    if (!ttl.is_null() && !ttl.is_number()) throw NopayFormatException("ttl_s");
    ttlS_ = jInt(cache, "ttl_s").value_or(3600);
    savedAt_ = nopayDoorListTime(cache, "saved_at");
    const NopayJson& txt = nopayMember(cache, "txt");
    if (!txt.is_null() && !txt.is_array()) throw NopayFormatException("txt");
    std::string joined;
    for (const auto& host : jStrings(cache, "txt")) joined += (joined.empty() ? "" : ",") + host;
    txtDoors_ = parseTxt(joined);
    txtAt_ = nopayDoorListTime(cache, "txt_at");
  } catch (const NopayFormatException&) {
    serverDoors_.clear();
  }
  syncPins();
}

std::string NopayDoorList::cacheText() const {
  NopayOrderedJson out = NopayOrderedJson::object();
  out["saved_at"] = savedAt_ ? NopayOrderedJson(nopayDoorListMs(*savedAt_)) : nullptr;
  out["ttl_s"] = ttlS_;
  out["scope"] = nopayWire(scope_);
  NopayOrderedJson doors = NopayOrderedJson::array();
  for (const auto& d : serverDoors_) doors.push_back(d.toJson());
  out["doors"] = std::move(doors);
  NopayOrderedJson txt = NopayOrderedJson::array();
  for (const auto& d : txtDoors_) txt.push_back(d.host);
  out["txt"] = std::move(txt);
  out["txt_at"] = txtAt_ ? NopayOrderedJson(nopayDoorListMs(*txtAt_)) : nullptr;
  return out.dump();
}

// Each write stores the state current when it runs, so the last update wins on disk.
Task<bool> NopayDoorList::persist() {
  return writes_.run<bool>([this]() -> Task<bool> {
    try {
      Task<Prefs*> opening = Prefs::instance();
      Prefs* prefs = co_await opening;
      Task<bool> setting = prefs->setString(kNopayDoorsCacheKey, cacheText());
      co_return co_await setting;
    } catch (const std::exception& e) {
      kNopayDoorListLog.warn("door cache not written: {}", e.what());
      co_return false;
    }
  });
}

Task<void> NopayDoorList::persisted() {
  Task<bool> last = writes_.run<bool>([]() -> Task<bool> { co_return true; });
  co_await last;
}

Task<void> NopayDoorList::update(std::vector<Door> doors, NopayDoorsScope scope) {
  serverDoors_ = std::move(doors);
  scope_ = scope;
  savedAt_ = scheduler().wallNow();
  syncPins();
  Task<bool> writing = persist();
  co_await writing;
}

void NopayDoorList::updateFromTxt(std::string_view text) {
  txtDoors_ = parseTxt(text);
  txtAt_ = scheduler().wallNow();
  syncPins();
  spawn(persist(), "nopay door cache");
}

Task<void> NopayDoorList::refreshFromDns(NopayTxtLookup& resolver) {
  if (!serverGaveDoors() || !txtIsStale()) co_return;
  try {
    Task<std::optional<std::string>> looking = resolver.lookup();
    const auto text = co_await looking;
    if (text && !parseTxt(*text).empty()) updateFromTxt(*text);
  } catch (const std::exception& e) {
    kNopayDoorListLog.warn("door TXT lookup failed: {}", e.what());
  }
}

}  // namespace quelvo
