// SuspendedServicesApi::getSuspendedServices: the suspended services that can still be restored.
#include "services/my_api/suspended_services_api.h"

#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "foundation/log.h"
#include "services/my_api/success_envelope.h"

namespace quelvo {
namespace {

constexpr Logger kSuspendedServicesCallLog("API");

// The order of the tests matters: operator[] on a const json needs the key to exist, so contains()
// has to come before it.
bool isSuccessList(const HttpResponse& response) {
  const nlohmann::json& body = response.data();
  return response.status == 200 && saysSuccess(body) && body.contains("data") &&
         body["data"].is_array();
}

// Takes its arguments by value, so they live in the coroutine's frame across the await.
Task<std::optional<std::vector<SuspendedService>>> suspendedCall(SuspendedServicesArgs args) {
  const AccountRequestScope scope =
      args.accountScope ? *args.accountScope : MyAPI::captureAccountRequestScope();
  // Declared outside the try so that a failed request simply leaves it empty, and one test below
  // covers both a missing and an unusable answer.
  std::optional<HttpResponse> response;
  try {
    CallerRequestArgs request;
    request.isCurrent = args.isCurrent;
    auto sent = MyAPI::_callerAccountRequest(MyAPI::currentBase() + "/services/suspended", scope,
                                             std::move(request));
    response = co_await sent;
  } catch (const std::exception& e) {
    kSuspendedServicesCallLog.debug("suspended services unavailable: {}", e.what());
  } catch (...) {
    rethrowIfCancelled();
    // Anything else counts as no answer too.
  }
  // Nothing means the list is unknown; an empty vector means the backend answered that there are
  // no suspended services. Callers must keep the two apart.
  if (!response || !isSuccessList(*response)) co_return std::nullopt;
  std::vector<SuspendedService> out;
  for (const auto& entry : response->data()["data"]) {
    // Entries that aren't objects are skipped without failing the list: an array of one object and
    // one null gives one service.
    if (entry.is_object()) out.push_back(SuspendedService::fromJson(entry));
  }
  co_return out;
}

}  // namespace

// Not a coroutine itself: it hands on the task of suspendedCall, which holds the arguments.
Task<std::optional<std::vector<SuspendedService>>> SuspendedServicesApi::getSuspendedServices(
    SuspendedServicesArgs args) {
  return suspendedCall(std::move(args));
}

}  // namespace quelvo
