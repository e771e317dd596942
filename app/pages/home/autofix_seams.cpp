/*
 * Supplies the default behaviour behind the seams of home's fixer, and the rule that picks which
 * service a fix may reconnect. One table for the whole process holds the seams: it is built on the
 * first call of autofixSeams() and handed out by reference. A reset puts a new table in its place,
 * so a reference taken earlier must not be used after it. The target rule is a pure function of
 * its arguments and touches neither the table nor the page.
 */
#include "pages/home/autofix_seams.h"

#include <algorithm>

#include "features/autofix/autofix_controller.h"
#include "features/autofix/autofix_events.h"
#include "features/autofix/autofix_trigger.h"
#include "pages/change_location/change_location_page.h"
#include "utils/page_registry.h"

namespace quelvo {

namespace {

Task<void> openChangeLocationFor(BuildContext* context, AccountRequestScope scope,
                                 std::string packageId) {
  // Without a context nothing opens and the task ends at once; otherwise it ends only when the
  // awaited page result arrives, which is dropped.
  if (!context) co_return;
  ChangeLocationArgs args;
  args.accountScope = scope;
  args.packageId = std::move(packageId);
  auto pushed = pages().open(*context, kChangeLocationPageRoute, args);
  (void)co_await pushed;
}

Task<void> openRegisteredAutofixPage(BuildContext* context, AutofixPageArgs args) {
  if (!context) co_return;
  auto pushed = pages().open(*context, kAutofixPageRoute, args);
  (void)co_await pushed;
}

Task<std::optional<AutofixDeviceReport>> collectDeviceReport(std::string serviceId,
                                                             std::string protocol) {
  auto collecting = AutofixController::collectDevice(std::move(serviceId), std::move(protocol));
  co_return co_await collecting;
}

// The window's hold goes after the page: nothing of the page is touched.
std::unique_ptr<AutofixSeams>& autofixSeamsSlot() {
  // A function-local static is built on first use, so code running during static initialisation of
  // another source can already ask for it.
  static std::unique_ptr<AutofixSeams> seams = std::make_unique<AutofixSeams>();
  return seams;
}

}  // namespace

ActiveServicePtr autofixConnectionTargetRule(const ActiveServiceList& services,
                                             const std::optional<AutofixSolution>& solution,
                                             const std::string& serviceId,
                                             const std::optional<LocationSplitConfig>& split) {
  // The first service of the id that a connect may take: not a guest's, not corporate, and for a
  // split solution one that splits.
  const auto usable = [&](const std::string& id, bool splits) -> ActiveServicePtr {
    // Null entries are skipped and list order decides: of two entries with the same id, the first
    // that passes every test wins, not simply the first found.
    for (const auto& s : services) {
      if (s && s->id == id && !s->isGuest() && !s->isCorporate() && (!splits || s->splitTunneling))
        return s;
    }
    return nullptr;
  };
  // Wider than usable(): a corporate service counts as listed, so it can be the exit of a split
  // although it can never be the target itself.
  const bool listed = std::any_of(services.begin(), services.end(), [&](const auto& s) {
    return s && s->id == serviceId && !s->isGuest();
  });
  if (!listed) return nullptr;
  if (!solution || !isSplitKind(solution->kind)) return usable(serviceId, false);
  // The solution, the stored split and the checked service must name the same exit. Checking "B"
  // with entry "A" and others "B" leads to "A"; if the stored split now sends others to "C", the
  // result is null.
  if (!split || solution->exitServiceId != serviceId || split->others != serviceId) return nullptr;
  const std::string& entry = split->entryServiceId;
  if (entry.empty() || entry == serviceId) return nullptr;
  // A splitExisting solution was made for one particular entry, so a different entry in the stored
  // split voids it; other split kinds take the entry the split holds now.
  if (solution->kind == AutofixKind::splitExisting && solution->entryServiceId != entry) {
    return nullptr;
  }
  return usable(entry, true);
}

// The paired-entry defaults give no exit id, report the options as disabled and open nothing, so
// that path stays idle until a seam is replaced.
AutofixSeams::AutofixSeams()
    : createController("AutofixController",
                       [](std::string id, AutofixCallbacks callbacks) {
                         return std::make_shared<AutofixController>(std::move(id),
                                                                    std::move(callbacks));
                       }),
      collectDevice("AutofixController::collectDevice", collectDeviceReport),
      measure("AutofixNetwork::measure",
              [](AutofixMeasureArgs args) { return AutofixNetwork::measure(std::move(args)); }),
      sendEvent("AutofixEvents::send",
                [](std::string name, nlohmann::ordered_json props, std::string id) {
                  AutofixEvents::send(name, props, id);
                }),
      triggerResolved("AutofixTrigger::resolved",
                      [](std::string id) { AutofixTrigger::resolved(id); }),
      openAutofixPage("AutofixPage", openRegisteredAutofixPage),
      pairEntryExitIdFor("PairEntryWatch::exitIdFor",
                         [](std::string) { return std::optional<std::string>(); }),
      pairEntryOptionsEnabled("PairEntryWatch::optionsFor", [](std::string) { return false; }),
      openPairEntryChoice(
          "_openPairEntryChoice",
          [](BuildContext*, std::string, AccountRequestScope) -> Task<void> { co_return; }),
      openChangeLocation("ChangeLocationPage", openChangeLocationFor) {}

void AutofixSeams::resetForTest() { autofixSeamsSlot() = std::make_unique<AutofixSeams>(); }

AutofixSeams& autofixSeams() { return *autofixSeamsSlot(); }

}  // namespace quelvo
