/*
 * Adds the blocked-site custody to a FakeDaemon through handlers for two methods. A connect that
 * carries a descriptor stores it as the custody and gets a receipt in its successful reply; later
 * block-notice requests must name that same custody and are turned away once it is retired.
 * Handlers and model share one State behind one mutex, so a test can change the script between
 * requests. The mutex is released before a tamper or eventSource callback runs, so those callbacks
 * may call the model.
 */
#include "fakes/block_notice_model.h"

#include <algorithm>

namespace quelvo::fakes {

// Owned jointly by the model and the handlers, which capture this pointer and not the model
// itself. Methods ending in Locked expect the caller to hold mu.
struct BlockNoticeModel::State {
  mutable std::mutex mu;
  BlockNoticeScript script;
  nlohmann::json custody;  // the accepted descriptor's configuration
  bool retired = false;

  // The identity fields echo the custody and the rest comes from the script, where one value can
  // fill several keys: historyGeneration becomes both history_generation and generation. The
  // custody must be an object here, since value() throws on null.
  nlohmann::json snapshotLocked() const {
    nlohmann::json out = nlohmann::json::object();
    out["schema_version"] = 1;
    out["supported"] = true;
    out["owner_epoch"] = custody.value("owner_epoch", "");
    out["command_nonce"] = custody.value("command_nonce", "");
    out["payload_sha256"] = script.payloadSha256;
    out["auth_binding"] = custody.value("auth_binding", "");
    out["service_id"] = custody.value("service_id", "");
    out["profile_scope"] = script.profileScope;
    out["owner_start_profile_scope"] = script.profileScope;
    out["applied_payload_sha256"] = script.payloadSha256;
    out["owner_start_history_generation"] = script.ownerStartHistoryGeneration;
    out["history_generation"] = script.historyGeneration;
    out["generation"] = script.historyGeneration;
    out["native_generation"] = script.nativeGeneration;
    out["native_notice_producer"] = script.nativeProducer;
    out["events"] = script.events;
    out["native_notice_outcomes"] = script.outcomes;
    return out;
  }
  bool refusedLocked(const std::string& operation) const {
    return std::find(script.refused.begin(), script.refused.end(), operation) !=
           script.refused.end();
  }
};

namespace {

// Call it without holding mu: it locks to copy the tamper, then runs the copy unlocked on the
// finished answer.
DaemonAnswer blockNoticeAnswer(const std::shared_ptr<BlockNoticeModel::State>& state,
                               const std::string& operation, nlohmann::json answer) {
  std::function<void(const std::string&, nlohmann::json&)> tamper;
  {
    std::lock_guard lock(state->mu);
    tamper = state->script.tamper;
  }
  if (tamper) tamper(operation, answer);
  return DaemonAnswer::ok(std::move(answer));
}

}  // namespace

BlockNoticeModel::BlockNoticeModel(FakeDaemon& daemon, BlockNoticeScript script)
    : daemon_(daemon), state_(std::make_shared<State>()) {
  state_->script = std::move(script);
  auto state = state_;
  daemon.on("connect", [state](const DaemonRequest& request, FakeDaemon& d) {
    DaemonAnswer answer = d.defaultAnswer(request);
    const nlohmann::json config =
        request.params.is_object()
            ? request.params.value("block_notice_configuration", nlohmann::json())
            : nlohmann::json();
    if (!config.is_object()) return answer;
    {
      std::lock_guard lock(state->mu);
      // A refused receipt leaves the previous custody and its retired flag as they were, and the
      // connect still gets its ordinary answer.
      if (state->refusedLocked("receipt")) return answer;
      state->custody = config;
      state->retired = false;
    }
    // The receipt rides on the connect's own answer, whenever that comes.
    auto decorate = [state, config](DaemonAnswer base) {
      // A failed connect gets no receipt, though the custody stored above stays in place.
      if (!base.reply || base.reply->value("ok", false) != true) return base;
      nlohmann::json receipt;
      {
        std::lock_guard lock(state->mu);
        receipt = state->snapshotLocked();
      }
      receipt["descriptor_sha256"] = config.value("descriptor_sha256", "");
      std::function<void(const std::string&, nlohmann::json&)> tamper;
      {
        std::lock_guard lock(state->mu);
        tamper = state->script.tamper;
      }
      if (tamper) tamper("receipt", receipt);
      nlohmann::json data = (*base.reply).value("data", nlohmann::json::object());
      if (!data.is_object()) data = nlohmann::json::object();
      data["block_notice_receipt"] = receipt;
      (*base.reply)["data"] = data;
      return base;
    };
    // A delayed answer has its real reply only after `then` has run, so the receipt must be added
    // to that result; one put on the outer answer would be lost.
    if (answer.then) {
      auto then = answer.then;
      answer.then = [then, decorate](FakeDaemon& daemon) { return decorate(then(daemon)); };
      return answer;
    }
    return decorate(std::move(answer));
  });
  daemon.on("kestrix.block_notice", [state](const DaemonRequest& request, FakeDaemon&) {
    const nlohmann::json& p = request.params;
    if (!p.is_object()) return DaemonAnswer::error("bad_request", "parameters needed");
    const std::string operation = p.value("kestrix_request", "");
    std::function<nlohmann::json()> source;
    {
      std::lock_guard lock(state->mu);
      const nlohmann::json& c = state->custody;
      const bool same = c.is_object() && p.value("owner_epoch", "") == c.value("owner_epoch", "") &&
                        p.value("command_nonce", "") == c.value("command_nonce", "") &&
                        p.value("auth_binding", "") == c.value("auth_binding", "");
      // A null custody (no descriptor yet), a mismatch in one of the three fields and a retired
      // custody all get this same error. It comes before the refusal check, so a refused operation
      // with a wrong nonce still answers unknown_custody.
      if (!same || state->retired) return DaemonAnswer::error("unknown_custody", "no such custody");
      if (state->refusedLocked(operation)) return DaemonAnswer::error("refused", operation);
      source = state->script.eventSource;
    }
    if (operation == "block_notice_snapshot") {
      // The source runs between two locked sections. Its events replace the script's, so later
      // receipts and snapshot() calls show them too.
      nlohmann::json events = source ? source() : nlohmann::json();
      nlohmann::json answer;
      {
        std::lock_guard lock(state->mu);
        if (source) state->script.events = events;
        answer = state->snapshotLocked();
      }
      return blockNoticeAnswer(state, operation, std::move(answer));
    }
    if (operation == "block_notice_configure") {
      bool accepted = false;
      {
        std::lock_guard lock(state->mu);
        accepted = state->script.accepted;
      }
      return blockNoticeAnswer(state, operation, {{"accepted", accepted}});
    }
    if (operation == "block_notice_notice") {
      nlohmann::json answer;
      {
        std::lock_guard lock(state->mu);
        answer = state->snapshotLocked();
      }
      // A notice answer is a snapshot without its lists. The current_ values are copies, so with
      // nativeGeneration 1 both native_generation and current_native_generation are 1 unless the
      // tamper makes them differ.
      answer.erase("events");
      answer.erase("native_notice_outcomes");
      answer["notice_id"] = p.value("notice_id", "");
      answer["current_history_generation"] = answer["history_generation"];
      answer["current_native_generation"] = answer["native_generation"];
      answer["current_applied_payload_sha256"] = answer["applied_payload_sha256"];
      return blockNoticeAnswer(state, operation, std::move(answer));
    }
    if (operation == "block_notice_retire") {
      {
        std::lock_guard lock(state->mu);
        // From here even a second retire answers unknown_custody, until a connect with a new
        // descriptor clears the flag.
        state->retired = true;
      }
      return blockNoticeAnswer(state, operation, {{"retired", true}});
    }
    return DaemonAnswer::error("bad_request", "unknown request " + operation);
  });
}

// The change runs with mu held, so it must not call the model's own methods: the mutex is not
// recursive and would deadlock.
void BlockNoticeModel::edit(const std::function<void(BlockNoticeScript&)>& change) {
  std::lock_guard lock(state_->mu);
  change(state_->script);
}

// With an eventSource set, the next snapshot request overwrites what is added here.
void BlockNoticeModel::addEvent(nlohmann::json event) {
  std::lock_guard lock(state_->mu);
  state_->script.events.push_back(std::move(event));
}

nlohmann::json BlockNoticeModel::custody() const {
  std::lock_guard lock(state_->mu);
  return state_->custody;
}

bool BlockNoticeModel::retired() const {
  std::lock_guard lock(state_->mu);
  return state_->retired;
}

nlohmann::json BlockNoticeModel::snapshot() const {
  std::lock_guard lock(state_->mu);
  return state_->snapshotLocked();
}

// Filters the daemon's log on the params alone, so requests that were answered with an error count
// as well.
std::vector<nlohmann::json> BlockNoticeModel::requests(const std::string& operation) const {
  std::vector<nlohmann::json> out;
  for (const auto& r : daemon_.requests("kestrix.block_notice"))
    if (r.params.is_object() && r.params.value("kestrix_request", "") == operation)
      out.push_back(r.params);
  return out;
}

std::vector<nlohmann::json> BlockNoticeModel::configurations() const {
  std::vector<nlohmann::json> out;
  // A configure without a configuration yields null, which keeps the positions equal to those in
  // requests().
  for (const auto& params : requests("block_notice_configure"))
    out.push_back(params.value("configuration", nlohmann::json()));
  return out;
}

}  // namespace quelvo::fakes
