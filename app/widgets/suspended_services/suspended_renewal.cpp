#include "widgets/suspended_services/suspended_renewal.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

#include "localization/ascii_trim.h"
#include "localization/fixed_point.h"
#include "services/my_api/my_api.h"
#include "services/service_renewal_action.h"
#include "utils/process_instance.h"

namespace quelvo {

namespace {
Task<void> suspendedRenewalOpenPage(BuildContext* context, std::string serviceId,
                                    AccountRequestScope scope, std::function<bool()> stillCurrent) {
  RenewalPageOpenOptions options;
  if (stillCurrent) {
    options.isCurrent = [stillCurrent] { return std::optional<bool>(stillCurrent()); };
  }
  auto page = ServiceRenewalAction::openPage(context, std::move(serviceId), scope, options);
  co_await page;
}

}  // namespace

SuspendedRenewalSeams::SuspendedRenewalSeams()
    : openRenewalPage("ServiceRenewalAction::openPage", suspendedRenewalOpenPage) {}

void SuspendedRenewalSeams::resetForTest() { renewProcessInstance<SuspendedRenewalSeams>(); }

SuspendedRenewalSeams& suspendedRenewalSeams() { return processInstance<SuspendedRenewalSeams>(); }

Task<void> renewSuspended(BuildContext* context, Alive pageAlive, SuspendedService service,
                          std::function<Task<void>()> reload,
                          std::optional<AccountRequestScope> scope,
                          std::function<bool()> stillRelevant) {
  const AccountRequestScope held = scope ? *scope : MyAPI::captureAccountRequestScope();
  auto holds = std::make_shared<std::function<bool()>>(
      [pageAlive, held, relevant = std::move(stillRelevant)] {
        return pageAlive && held.isCurrentNativeSession() && (!relevant || relevant());
      });
  if (!context || !(*holds)()) co_return;
  auto page = suspendedRenewalSeams().openRenewalPage(context, service.id, held,
                                                      [holds] { return (*holds)(); });
  co_await page;
  if (!(*holds)() || !reload) co_return;
  auto again = reload();
  co_await again;
}

std::string tidyServicePrice(const std::string& price, const std::string& currency) {
  const std::string text = trimAscii(price, kLineBlanks);
  if (text.empty()) return {};
  std::string out = text;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc() && end == text.data() + text.size() && std::isfinite(value)) {
    out = fixedPoint(value, value == std::floor(value) && std::fabs(value) < 1e15 ? 0 : 2);
  }
  if (!currency.empty()) out += " " + currency;
  return out;
}

}  // namespace quelvo
