/*
 * Asks the backend which node a service is on and compares the answer with a baseline kept in
 * preferences. noteConnected, tick and observe end in check, which limits the rate and lets one
 * run go at a time, and check hands over to checkOnce. A differing node must be reported again
 * after a delay; then a live tunnel is told to follow, and the new baseline is saved only once
 * that succeeds. For a tunnel that is not live, the idle action runs and the baseline is updated
 * without a follow.
 */
#include "services/my_vpn/watches/server_node_watch.h"

#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "services/prefs/prefs.h"

namespace quelvo {

ServerNodeWatch::ServerNodeWatch(ServerNodeWatchParts parts) : parts_(std::move(parts)) {}

bool ServerNodeWatch::recentlyChecked(Duration gap) const {
  return lastCheckAt_ && scheduler().now() - *lastCheckAt_ < gap;
}

Task<std::optional<ServerNodeWatch::Baseline>> ServerNodeWatch::readBaseline() {
  try {
    Prefs* prefs = co_await Prefs::instance();
    if (!prefs) co_return std::nullopt;
    const auto text = prefs->getString(kServerNodeWatchPref);
    if (!text) co_return std::nullopt;
    const nlohmann::json value = parseJsonBounded(*text);
    if (!value.is_object()) co_return std::nullopt;
    const auto* service = jsonMember(value, "service");
    const auto* node = jsonMember(value, "node");
    const auto* owner = jsonMember(value, "owner");
    if (!service || !service->is_string() || !node || !node->is_string()) co_return std::nullopt;
    // A missing or null owner reads as the empty text; any other kind of value matches no one.
    if (owner && !owner->is_null() && !owner->is_string()) co_return std::nullopt;
    const std::string savedOwner = owner && owner->is_string() ? owner->get<std::string>() : "";
    // A baseline saved under another owner counts as none, so its node is not used for comparison.
    if (savedOwner != (parts_.owner ? parts_.owner() : std::string())) co_return std::nullopt;
    co_return Baseline{node->get<std::string>(), service->get<std::string>()};
  } catch (...) {
    rethrowIfCancelled();
    co_return std::nullopt;
  }
}

Task<void> ServerNodeWatch::saveBaseline(std::string serviceId, std::string node) {
  try {
    Prefs* prefs = co_await Prefs::instance();
    if (!prefs) co_return;
    const nlohmann::ordered_json value = {{"service", serviceId},
                                          {"node", node},
                                          {"owner", parts_.owner ? parts_.owner() : std::string()}};
    Task<bool> saving = prefs->setString(kServerNodeWatchPref, value.dump());
    co_await saving;
  } catch (...) {
    rethrowIfCancelled();
  }
}

Task<void> ServerNodeWatch::noteConnected(std::string serviceId) {
  auto self = shared_from_this();
  currentServiceId_ = serviceId;
  pendingNode_.reset();
  followAttempts_ = 0;
  // With the saved node gone, the check below finds no baseline and can compare hosts instead of
  // nodes. A failed removal does not keep the timer from starting.
  try {
    Prefs* prefs = co_await Prefs::instance();
    if (prefs) {
      Task<bool> removing = prefs->remove(kServerNodeWatchPref);
      co_await removing;
    }
  } catch (...) {
    rethrowIfCancelled();
  }
  // The timer belongs to this object, so its callback holds a weak pointer; a strong one would
  // form a cycle and keep the watch alive.
  std::weak_ptr<ServerNodeWatch> weak = self;
  timer_ = scheduler().periodic(kServerNodeTick, [weak] {
    if (auto watch = weak.lock()) spawn(watch->tick(), "ServerNodeWatch::tick");
  });
  Task<void> checking = check(serviceId, true, true);
  co_await checking;
}

Task<void> ServerNodeWatch::tick() {
  auto self = shared_from_this();
  std::optional<std::string> serviceId = currentServiceId_;
  if (!serviceId) {
    Task<std::optional<Baseline>> reading = readBaseline();
    const auto baseline = co_await reading;
    if (baseline) serviceId = baseline->service;
  }
  if (!serviceId) co_return;
  const auto state = parts_.lifecycle ? parts_.lifecycle() : std::nullopt;
  // Ticks come every 120 s, but outside the resumed state one is dropped while the last check is
  // under 600 s old: after a check at 0 s, the ticks at 120 to 480 s do nothing. An unknown state
  // is treated like resumed.
  if (state && *state != AppLifecycleState::resumed && recentlyChecked(kServerNodeBackgroundGap)) {
    co_return;
  }
  bool live = false;
  try {
    Task<bool> testing = parts_.live(*serviceId);
    live = co_await testing;
  } catch (...) {
    rethrowIfCancelled();
  }
  if (!live) co_return;
  Task<void> checking = check(*serviceId, true);
  co_await checking;
}

Task<void> ServerNodeWatch::observe(std::optional<std::string> given) {
  auto self = shared_from_this();
  std::optional<std::string> serviceId = given;
  if (!serviceId) {
    Task<std::optional<Baseline>> reading = readBaseline();
    const auto baseline = co_await reading;
    if (baseline) serviceId = baseline->service;
  }
  if (!serviceId) co_return;
  // A service named by the caller may be checked again after 120 s, one known only from the saved
  // baseline after 600 s.
  if (recentlyChecked(given ? Duration(kServerNodeTick) : Duration(kServerNodeBackgroundGap))) {
    co_return;
  }
  Task<void> checking = check(*serviceId);
  co_await checking;
}

Task<void> ServerNodeWatch::check(std::string serviceId, bool force, bool atConnect) {
  auto self = shared_from_this();
  if (checking_) co_return;
  if (parts_.holdingAppTraffic && parts_.holdingAppTraffic()) co_return;
  if (const auto it = blockedUntil_.find(serviceId);
      it != blockedUntil_.end() && scheduler().now() < it->second) {
    co_return;
  }
  // force lifts only this limit; a running check, held app traffic or a block still ends the call
  // above.
  if (!force && recentlyChecked(kServerNodeTick)) co_return;
  checking_ = true;
  // Stamped before the request, so a check that fails also counts towards the gaps.
  lastCheckAt_ = scheduler().now();
  try {
    Task<void> checking = checkOnce(serviceId, atConnect);
    co_await checking;
  } catch (...) {
    rethrowIfCancelled();
  }
  checking_ = false;
}

Task<void> ServerNodeWatch::checkOnce(std::string serviceId, bool atConnect) {
  const KestrixNodeRevisionArgs plain{false, true};
  Task<KestrixNodeRevision> asking = parts_.revision(serviceId, plain);
  const KestrixNodeRevision first = co_await asking;
  // Either status silences this service for 1800 s, forced checks included; the block is kept per
  // service id, so others go on.
  if (first.status == 400 || first.status == 404) {
    blockedUntil_[serviceId] = scheduler().now() + kServerNodeBlock;
    co_return;
  }
  if (first.status != 200 || !first.node || first.node->empty()) co_return;
  const std::string node = *first.node;

  Task<std::optional<Baseline>> reading = readBaseline();
  const auto baseline = co_await reading;
  if (baseline && baseline->service == serviceId) {
    if (baseline->node == node) {
      pendingNode_.reset();
      followAttempts_ = 0;
      co_return;
    }
  } else {
    std::optional<std::string> running;
    if (atConnect && !hostProbed_.count(serviceId)) {
      Task<std::optional<std::string>> looking = parts_.runningHost(serviceId);
      running = co_await looking;
    }
    const std::string backendHost = first.host.value_or("");
    // Nothing shows a mismatch here, so the node the backend names simply becomes the baseline.
    if (!running || backendHost.empty() || *running == backendHost) {
      Task<void> saving = saveBaseline(serviceId, node);
      co_await saving;
      co_return;
    }
    // The tunnel runs on another node than the backend names.
    hostProbed_.insert(serviceId);
  }

  // A node that has used up its three tries is given up before the 20 s wait and the second
  // request.
  if (pendingNode_ == node && followAttempts_ >= kServerNodeMaxFollows) co_return;
  Task<void> waiting = sleep(kServerNodeConfirmDelay);
  co_await waiting;
  const KestrixNodeRevisionArgs fresh{true, true};
  Task<KestrixNodeRevision> confirming = parts_.revision(serviceId, fresh);
  const KestrixNodeRevision second = co_await confirming;
  if (second.status != 200 || second.node != node) co_return;

  Task<bool> testing = parts_.live(serviceId);
  const bool live = co_await testing;
  if (!live) {
    Task<void> dropping = parts_.idle(serviceId);
    co_await dropping;
    Task<void> saving = saveBaseline(serviceId, node);
    co_await saving;
    co_return;
  }
  // Another node starts a fresh count, so tries spent on the previous one do not limit it.
  if (pendingNode_ != node) {
    pendingNode_ = node;
    followAttempts_ = 0;
  }
  if (followAttempts_ >= kServerNodeMaxFollows) co_return;
  // Counted before the call, so a follow that returns false or throws still uses up a try. An
  // existing baseline then stays as it was, and the next check sees the difference again.
  ++followAttempts_;
  Task<bool> following = parts_.follow(serviceId);
  const bool followed = co_await following;
  if (!followed) co_return;
  Task<void> saving = saveBaseline(serviceId, node);
  co_await saving;
  pendingNode_.reset();
  followAttempts_ = 0;
}

}  // namespace quelvo
