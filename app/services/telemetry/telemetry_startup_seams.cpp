/*
 * Fills the start-up hooks with telemetry's implementations, so that the start-up code can reach
 * them without calling telemetry directly. Most hooks simply forward to ClientDiagnostics or
 * TrialOfferAnalytics; app errors and diagnostic properties are first turned into JSON. The API
 * hook is the exception: it wraps the one already there, which is why the API's own hooks must be
 * installed first.
 */
#include "services/telemetry/telemetry_startup_seams.h"

#include <nlohmann/json.hpp>

#include "foundation/scrub.h"
#include "services/diagnostics/diagnostic_interactions.h"
#include "services/diagnostics/diagnostic_navigation_observer.h"
#include "services/my_api/client_diagnostics.h"
#include "services/startup/startup_seams.h"
#include "services/telemetry/telemetry_install.h"
#include "services/telemetry/trial_offer_analytics.h"

namespace quelvo {
namespace {

// Texts of app errors and places are cut as the error event wants them.
constexpr size_t kAppErrorTextLimit = 1000;
constexpr size_t kAppErrorPlaceLimit = 120;

void appError(std::string message, std::string where, std::string code) {
  // The whole text is scrubbed before it is cut, so the limit applies to what scrubbing leaves.
  std::string error = scrubText(message);
  if (error.size() > kAppErrorTextLimit) error.resize(kAppErrorTextLimit);
  if (where.size() > kAppErrorPlaceLimit) where.resize(kAppErrorPlaceLimit);
  ClientDiagnostics::record("app_error",
                            ClientDiagnostics::Props{{"error", error},
                                                     {"code", code.empty() ? "unknown" : code},
                                                     {"where", where},
                                                     {"occurrence_count", 1}});
}

void recordDiagnostic(std::string name, std::map<std::string, std::string> props) {
  // Starts as an object so that an empty map is recorded as {} and not as null.
  ClientDiagnostics::Props json = ClientDiagnostics::Props::object();
  for (auto& [k, v] : props) json[k] = v;
  ClientDiagnostics::record(name, std::move(json));
}

std::vector<NavigatorObserver*> navigatorObservers() {
  return {&DiagnosticNavigationObserver::instance()};
}

}  // namespace

void installTelemetryStartupSeams() {
  auto& s = startupSeams();
  // Fetched before install replaces the hook, and captured by value so that the new hook can run
  // it first and telemetry's plugs after it.
  auto apiHooks = s.installApiHooks.fallback();
  s.installApiHooks.install([apiHooks] {
    if (apiHooks) apiHooks();
    installTelemetry();
  });
  s.installLifecycleTracking.install([] { ClientDiagnostics::installLifecycleTracking(); });
  s.handOverBeforeExit.install([] { return ClientDiagnostics::handOverBeforeExit(); });
  s.appError.install(appError);
  s.recordDiagnostic.install(recordDiagnostic);
  s.navigatorObservers.install(navigatorObservers);
  s.diagnosticInteractions.install(
      [](Widget child) { return DiagnosticInteractions(std::move(child)); });
  s.recordAppOpen.install([](bool cold) { return TrialOfferAnalytics::recordAppOpen(cold); });
  s.flushTelemetry.install([] { return TrialOfferAnalytics::flush(); });
}

}  // namespace quelvo
