// The daemon's side of the blocked-site custody on a FakeDaemon: "connect" with a
// "block_notice_configuration" answers a receipt that echoes the descriptor, and
// "kestrix.block_notice" serves snapshot, configure, notice and retire for that custody. Events,
// generations, outcomes, refusals and tampering are scriptable; every request stays in the
// daemon's log.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_daemon.h"

namespace quelvo::fakes {

struct BlockNoticeScript {
  std::string payloadSha256 = std::string(64, 'c');
  std::string profileScope = std::string(64, 'd');
  std::string historyGeneration = std::string(32, 'e');
  std::string ownerStartHistoryGeneration = std::string(32, 'f');
  int64_t nativeGeneration = 1;
  bool nativeProducer = false;
  bool accepted = true;  // configure's answer
  nlohmann::json events = nlohmann::json::array();
  nlohmann::json outcomes = nlohmann::json::array();
  // Operations ("receipt", "block_notice_snapshot", ...) answered with an error.
  std::vector<std::string> refused;
  // Changes an answer before it is sent (operation, answer).
  std::function<void(const std::string&, nlohmann::json&)> tamper;
  // Events read at every snapshot in place of `events` (the simulator's clock).
  std::function<nlohmann::json()> eventSource;
};

class BlockNoticeModel {
 public:
  // Installs its handlers on the daemon; the daemon must outlive the model's use.
  explicit BlockNoticeModel(FakeDaemon& daemon, BlockNoticeScript script = {});

  void edit(const std::function<void(BlockNoticeScript&)>& change);
  void addEvent(nlohmann::json event);
  // The custody the last accepted descriptor opened (null before), and whether it was retired.
  nlohmann::json custody() const;
  bool retired() const;
  // The snapshot the model would answer now.
  nlohmann::json snapshot() const;
  // "kestrix.block_notice" requests of one operation, params as sent.
  std::vector<nlohmann::json> requests(const std::string& operation) const;
  // The configurations received with configure, in order.
  std::vector<nlohmann::json> configurations() const;

  struct State;

 private:
  FakeDaemon& daemon_;
  std::shared_ptr<State> state_;
};

}  // namespace quelvo::fakes
