// The renewal requests that arrive before the application can show them: the newest one is kept
// for the account that asked (also across a restart) and opened once the root navigator and a
// token exist, provided that account is still signed in. Every write and removal of the record
// goes through one chain so that they never overlap.
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

#include "foundation/json_util.h"
#include "foundation/log.h"
#include "foundation/regex.h"
#include "foundation/serial_chain.h"
#include "services/my_api/my_api.h"
#include "services/prefs/prefs.h"
#include "services/service_renewal_action.h"
#include "services/startup/startup_seams.h"
#include "utils/navigator_ready.h"
#include "utils/page_registry.h"
#include "utils/process_instance.h"
#include "widgets/navigator.h"

namespace quelvo {
namespace {

constexpr Logger kServiceRenewalQueueLog("renewal_queue");

struct ServiceRenewalQueue {
  std::shared_ptr<int> generation;
  std::optional<AccountRequestScope> scope;
  TimerHandle poll;
  std::optional<std::string> inFlightId;
  std::shared_ptr<int> inFlightToken;
  SerialChain chain;
};

ServiceRenewalQueue& serviceRenewalQueue() { return processInstance<ServiceRenewalQueue>(); }

// One queued request and its ownership test.
struct ServiceRenewalRequest {
  std::string id;
  bool wantsAutorenew = false;
  std::optional<int> preferredTermMonths;
  AccountRequestScope scope;
  std::shared_ptr<int> generation;

  bool current() const {
    return scope.isCurrentNativeSession() && serviceRenewalQueue().generation == generation;
  }
  std::string record() const {
    nlohmann::json r = {{"id", id}, {"owner", scope.owner()}};
    if (preferredTermMonths == 12) r["preferred_term_months"] = "12";
    if (wantsAutorenew) r["autorenew"] = "1";
    return r.dump();
  }
};

// nullopt text: remove the record.
Task<bool> serviceRenewalMutation(std::optional<std::string> text, ServiceRenewalRequest request) {
  if (!request.current()) co_return false;
  auto getting = Prefs::instance();
  Prefs* prefs = co_await getting;
  if (prefs == nullptr || !request.current()) co_return false;
  auto writing = text ? prefs->setString(kPendingServiceRenewalKey, *text)
                      : prefs->remove(kPendingServiceRenewalKey);
  const bool ok = co_await writing;
  co_return ok&& request.current();
}

Task<bool> serviceRenewalMutate(std::optional<std::string> text, ServiceRenewalRequest request) {
  return serviceRenewalQueue().chain.run<bool>(
      [text, request] { return serviceRenewalMutation(text, request); });
}

bool serviceRenewalIdValid(const std::string& id) {
  static const Regex re = *Regex::compile("^[1-9][0-9]{0,18}$");
  return re.matches(id);
}

Task<void> serviceRenewalTick(ServiceRenewalRequest request, std::shared_ptr<TimerHandle> timer) {
  auto& q = serviceRenewalQueue();
  if (!request.current()) {
    timer->cancel();
    co_return;
  }
  if (navigatorOfKey(oskelNavigatorKey()) == nullptr || !MyAPI::auth() || q.inFlightId) co_return;
  timer->cancel();
  q.inFlightId = request.id;
  q.inFlightToken = request.generation;
  std::exception_ptr error;
  try {
    auto removing = serviceRenewalMutate(std::nullopt, request);
    const bool removed = co_await removing;
    if (removed && request.current()) {
      if (NavigatorState* root = navigatorOfKey(oskelNavigatorKey())) {
        RenewalOpenOptions options;
        options.accountScope = request.scope;
        options.isCurrent = [request] { return std::optional<bool>(request.current()); };
        if (request.preferredTermMonths == 12) options.preferredTermMonths = 12;
        auto opening = ServiceRenewalAction::open(&root->context(), request.id,
                                                  request.wantsAutorenew, std::move(options));
        co_await opening;
      } else {
        auto writing = serviceRenewalMutate(request.record(), request);
        co_await writing;
      }
    }
  } catch (...) {
    error = std::current_exception();
  }
  auto& after = serviceRenewalQueue();
  if (after.inFlightToken == request.generation) {
    after.inFlightId.reset();
    after.inFlightToken.reset();
  }
  if (request.current()) {
    auto replaying = ServiceRenewalAction::restore();
    co_await replaying;
  }
  if (error) std::rethrow_exception(error);
}

Task<void> serviceRenewalEnqueueSeam(std::string serviceId, bool wantsAutorenew) {
  return ServiceRenewalAction::enqueue(std::move(serviceId), wantsAutorenew);
}

Task<void> serviceRenewalRestoreSeam() { return ServiceRenewalAction::restore(); }

}  // namespace

std::optional<PendingServiceRenewal> readPendingServiceRenewal(std::string_view text,
                                                               const std::string& owner) {
  const nlohmann::json record = parseJsonBounded(text);
  if (record.is_discarded() || !record.is_object() || record.size() < 2 || record.size() > 4)
    return std::nullopt;
  const auto* id = jsonMember(record, "id");
  const auto* who = jsonMember(record, "owner");
  if (!id || !who || !id->is_string() || !who->is_string()) return std::nullopt;
  if (who->get_ref<const std::string&>().empty() || *who != owner) return std::nullopt;
  const auto textOf = [&record](const char* key) {
    const auto* v = jsonMember(record, key);
    return v && v->is_string() ? v->get<std::string>() : std::string();
  };
  PendingServiceRenewal pending{.id = id->get<std::string>(),
                                .wantsAutorenew = textOf("autorenew") == "1"};
  if (textOf("preferred_term_months") == "12") pending.preferredTermMonths = 12;
  return pending;
}

Task<void> ServiceRenewalAction::enqueue(std::string serviceId, bool wantsAutorenew,
                                         RenewalEnqueueOptions options) {
  const AccountRequestScope scope =
      options.accountScope ? *options.accountScope : MyAPI::captureAccountRequestScope();
  constexpr std::string_view kAutorenew = ":autorenew";
  std::string id = serviceId;
  if (id.size() > kAutorenew.size() && id.ends_with(kAutorenew))
    id.resize(id.size() - kAutorenew.size());
  if (!serviceRenewalIdValid(id)) co_return;
  auto& q = serviceRenewalQueue();
  if (q.inFlightId == id) co_return;
  ServiceRenewalRequest request{.id = id,
                                .wantsAutorenew = wantsAutorenew,
                                .preferredTermMonths = options.preferredTermMonths,
                                .scope = scope,
                                .generation = std::make_shared<int>(0)};
  q.generation = request.generation;
  q.scope = scope;
  if (!request.current()) co_return;
  auto writing = serviceRenewalMutate(request.record(), request);
  if (!co_await writing) co_return;
  auto& stored = serviceRenewalQueue();
  stored.poll.cancel();
  auto timer = std::make_shared<TimerHandle>();
  *timer = scheduler().periodic(kServiceRenewalPollInterval, [request, timer] {
    spawn(serviceRenewalTick(request, timer), "renewal queue tick");
  });
  stored.poll = *timer;
}

Task<void> ServiceRenewalAction::restore() {
  const AccountRequestScope present = MyAPI::captureAccountRequestScope();
  const auto captured = serviceRenewalQueue().scope;
  const auto generation = serviceRenewalQueue().generation;
  const auto owned = [present, captured, generation] {
    return present.isCurrentNativeSession() && serviceRenewalQueue().generation == generation &&
           (!captured || captured->isCurrentNativeSession());
  };
  if (!owned()) co_return;
  auto getting = Prefs::instance();
  Prefs* prefs = co_await getting;
  if (prefs == nullptr || !owned()) co_return;
  const std::optional<std::string> text = prefs->getString(kPendingServiceRenewalKey);
  if (!text) co_return;
  const auto pending = readPendingServiceRenewal(*text, present.owner());
  if (!pending || !owned()) co_return;
  RenewalEnqueueOptions options;
  options.accountScope = captured ? *captured : present;
  options.preferredTermMonths = pending->preferredTermMonths;
  auto enqueuing = enqueue(pending->id, pending->wantsAutorenew, std::move(options));
  co_await enqueuing;
}

Task<void> ServiceRenewalAction::open(BuildContext* context, std::string serviceId,
                                      bool wantsAutorenew, RenewalOpenOptions options) {
  const AccountRequestScope scope =
      options.accountScope ? *options.accountScope : MyAPI::captureAccountRequestScope();
  const auto callerCurrent = options.isCurrent;
  const auto holds = [scope, callerCurrent] {
    return scope.isCurrentNativeSession() &&
           (!callerCurrent || callerCurrent() != std::optional<bool>(false));
  };
  if (context == nullptr || !context->mounted() || !holds()) co_return;
  if (wantsAutorenew) {
    auto page = openPage(context, std::move(serviceId), scope,
                         {.initialSubscribe = true, .isCurrent = callerCurrent});
    co_await page;
    co_return;
  }
  ServiceRenewalPageArgs args;
  args.serviceId = std::move(serviceId);
  args.accountScope = scope;
  args.isCurrent = [holds]() -> std::optional<bool> { return holds(); };
  args.title = std::move(options.title);
  args.body = std::move(options.body);
  args.at = options.at;
  args.preferredTermMonths = options.preferredTermMonths;
  args.fullPage = false;
  if (!pages().has(kServiceRenewalPageRoute)) {
    kServiceRenewalQueueLog.warn("no renewal page to show");
    co_return;
  }
  auto shown = pages().open(*context, kServiceRenewalPageRoute, args);
  co_await shown;
}

void ServiceRenewalAction::install() {
  auto& s = startupSeams();
  s.enqueueServiceRenewal.install(serviceRenewalEnqueueSeam);
  s.restoreServiceRenewal.install(serviceRenewalRestoreSeam);
}

void ServiceRenewalAction::resetForTest() {
  if (auto& q = processSlot<ServiceRenewalQueue>()) q->poll.cancel();
  renewProcessInstance<ServiceRenewalQueue>();
}

}  // namespace quelvo
