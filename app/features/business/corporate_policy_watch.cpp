/*
 * Compares a company's policy on the server with the one a connection was made under and stops the
 * tunnel on a mismatch. Each start gets its own Start object and owner_ points at the latest, so a
 * running check compares the two to learn whether it was replaced. The first check and the
 * periodic timer both go through _check, which captures the stop before it asks for the policy.
 */
#include "features/business/corporate_policy_watch.h"

#include "foundation/json_util.h"
#include "foundation/log.h"
#include "services/my_api/business_api.h"
#include "services/my_api/uri_component.h"

namespace quelvo {
namespace {

constexpr Logger kLog("CorporatePolicy");

Task<bool> policyMatches(std::string serviceId, std::string organizationId, int64_t version) {
  Task<BusinessReply> request =
      BusinessApi::businessRequest("/me/services/" + encodeUriComponent(serviceId) + "/policy");
  const BusinessReply reply = co_await request;
  if (!reply.isSuccess()) {
    kLog.info("policy not confirmed: {}", reply.failure->message);
    co_return false;
  }
  const nlohmann::json* organization = jsonMember(*reply.data, "organization_id");
  const nlohmann::json* got = jsonMember(*reply.data, "version");
  const bool sameOrganization =
      organization && !organization->is_null() && jsonText(*organization) == organizationId;
  // A policy without a version is version 0.
  const std::optional<int64_t> gotVersion =
      !got || got->is_null() ? std::optional<int64_t>(0) : jsonInteger(*got);
  // An unreadable version gives an empty optional, which equals no number and fails; a missing
  // version passes only for a connection made under version 0.
  co_return sameOrganization&& gotVersion == version;
}

}  // namespace

// State of one start, shared by its timer callback and its checks, so a check that outlasts a
// later start still has its own operations.
struct CorporatePolicyWatch::Start {
  CaptureStop captureStop;
  std::function<bool()> isConnectionCurrent;
  PolicyTest policyUnchanged;
  bool inFlight = false;
  TimerHandle timer;
};

CorporatePolicyWatch::~CorporatePolicyWatch() {
  *alive_ = false;
  cancel();
}

Task<bool> CorporatePolicyWatch::start(CaptureStop captureStop, bool checkImmediately,
                                       std::function<bool()> isConnectionCurrent,
                                       PolicyTest policyUnchanged) {
  cancel();
  auto owner = std::make_shared<Start>();
  owner->captureStop = std::move(captureStop);
  owner->isConnectionCurrent = std::move(isConnectionCurrent);
  owner->policyUnchanged = std::move(policyUnchanged);
  owner_ = owner;
  // Weak, because the timer is kept inside Start: a strong capture would make the object hold
  // itself alive.
  const std::weak_ptr<Start> weak = owner;
  const std::shared_ptr<bool> alive = alive_;
  owner->timer = scheduler().periodic(kCorporatePolicyCheckInterval, [this, weak, alive] {
    const auto start = weak.lock();
    if (!*alive || !start) return;
    spawn(_check(this, start), "corporate policy check");
  });
  timer_ = owner->timer;
  if (!checkImmediately) co_return true;
  Task<bool> check = _check(this, owner);
  co_return co_await check;
}

void CorporatePolicyWatch::cancel() {
  owner_.reset();
  timer_.cancel();
}

Task<bool> CorporatePolicyWatch::_check(CorporatePolicyWatch* watch, std::shared_ptr<Start> start) {
  const std::shared_ptr<bool> alive = watch->alive_;
  // alive is tested first: after the destructor has run, watch dangles and owner_ must not be
  // read.
  const auto holds = [watch, alive, start] { return *alive && watch->owner_ == start; };
  const auto owns = [&] { return holds() && start->isConnectionCurrent(); };
  if (!owns()) {
    start->timer.cancel();
    co_return false;
  }
  // A tick that meets a check still waiting after 60 s returns false without stopping anything.
  if (start->inFlight) co_return false;
  const std::function<Task<void>()> stop = start->captureStop(holds);
  start->inFlight = true;
  bool unchanged = false;
  try {
    Task<bool> test = start->policyUnchanged();
    unchanged = co_await test;
  } catch (const std::exception& e) {
    unchanged = false;
    kLog.warn("check failed: {}", e.what());
  }
  start->inFlight = false;
  // The wait may have let in cancel, a new start or another connection; a result for a replaced
  // start must not stop the newer tunnel.
  if (!owns()) {
    start->timer.cancel();
    co_return false;
  }
  if (unchanged) co_return true;
  start->timer.cancel();
  kLog.info("policy changed or not confirmed: stopping the company VPN");
  if (stop) {
    Task<void> stopping = stop();
    co_await stopping;
  }
  co_return false;
}

CorporatePolicyWatch::PolicyTest CorporatePolicyWatch::policyTest(std::string serviceId,
                                                                  std::string organizationId,
                                                                  int64_t version) {
  return [serviceId, organizationId, version] {
    return policyMatches(serviceId, organizationId, version);
  };
}

}  // namespace quelvo
