#pragma once
// The process's doors: those of the last start answer (kept in the preferences), those of the
// DNS TXT record and the built-in hosts, each checked by the trust rule, with the pins of the
// pinned ones kept in step.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/nopay/doors/nopay_door_pins.h"
#include "features/nopay/doors/nopay_door_trust.h"
#include "features/nopay/models/door.h"
#include "foundation/scheduler.h"
#include "foundation/serial_chain.h"
#include "foundation/task.h"

namespace quelvo {

inline constexpr const char* kNopayDoorsCacheKey = "nopay_doors_cache";
inline constexpr int64_t kNopayTxtStaleAfterS = 3600;

// Anything that looks up the door TXT text.
class NopayTxtLookup {
 public:
  virtual ~NopayTxtLookup() = default;
  virtual Task<std::optional<std::string>> lookup() = 0;
};

class NopayDoorList {
 public:
  // The door domains and labels of NopayConfig::current() unless given.
  NopayDoorList();
  NopayDoorList(std::vector<std::string> domains, std::vector<std::string> labels);

  // Reads the door cache; never fails.
  Task<void> load();
  // The doors of a start answer (an empty list included): saved now, pins synced, cache
  // written (awaited).
  Task<void> update(std::vector<Door> doors, NopayDoorsScope scope);
  // Refreshes the TXT doors when the server gave doors and the TXT ones are stale; never fails.
  Task<void> refreshFromDns(NopayTxtLookup& resolver);
  // The TXT doors of the text, saved now, pins synced; the cache write is chained, not awaited.
  void updateFromTxt(std::string_view text);
  // The trusted client doors of a TXT text, in text order.
  std::vector<Door> parseTxt(std::string_view text) const;

  bool serverGaveDoors() const { return !serverDoors_.empty(); }
  // Trusted server, TXT and built-in doors, unless the server gave none.
  std::vector<Door> doors() const;
  // The fallback hosts' doors, unless the server's last answer gave none.
  std::vector<Door> fallbackDoors() const;
  bool txtIsStale() const;
  NopayDoorsScope scope() const { return scope_; }
  const NopayDoorPins& pins() const { return *pins_; }
  // The same pins, shared with the trial's HTTP transport.
  std::shared_ptr<const NopayDoorPins> sharedPins() const { return pins_; }
  int64_t ttlSeconds() const { return ttlS_; }

  // The cache writes started so far have ended.
  Task<void> persisted();

 private:
  std::vector<Door> collectTrustedDoors(const std::vector<std::string>& hosts) const;
  std::vector<std::string> builtInHosts() const;
  std::vector<std::string> fallbackHosts() const;
  void syncPins();
  std::string cacheText() const;
  Task<bool> persist();

  NopayDoorTrust trust_;
  std::vector<std::string> domains_;
  std::vector<std::string> labels_;
  std::vector<Door> serverDoors_;
  std::vector<Door> txtDoors_;
  std::optional<WallTime> txtAt_;
  NopayDoorsScope scope_ = NopayDoorsScope::nopay;
  int64_t ttlS_ = 3600;
  std::optional<WallTime> savedAt_;
  std::shared_ptr<NopayDoorPins> pins_ = std::make_shared<NopayDoorPins>();
  SerialChain writes_;
};

}  // namespace quelvo
