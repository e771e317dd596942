#include "services/telemetry/telemetry_startup_seams.h"

#include <nlohmann/json.hpp>

#include "foundation/scrub.h"
#include "services/my_api/client_diagnostics.h"
#include "services/startup/startup_seams.h"
#include "services/telemetry/telemetry_install.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "widgets/navigator.h"

namespace quelvo {
namespace {

// Texts of app errors and places are cut as the error event wants them.
constexpr size_t kAppErrorTextLimit = 1000;
constexpr size_t kAppErrorPlaceLimit = 120;

void appError(std::string message, std::string where, std::string code) {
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
  ClientDiagnostics::Props json = ClientDiagnostics::Props::object();
  for (auto& [k, v] : props) json[k] = v;
  ClientDiagnostics::record(name, std::move(json));
}

// Records the route name as the diagnostic screen on every route change.
class DiagnosticNavigationObserver : public NavigatorObserver {
 public:
  void didPush(const Route& route, const Route*) override { note(&route); }
  void didPop(const Route&, const Route* previous) override { note(previous); }
  void didRemove(const Route&, const Route* previous) override { note(previous); }
  void didReplace(const Route* route, const Route*) override { note(route); }

 private:
  static void note(const Route* route) {
    if (route && !route->name().empty()) ClientDiagnostics::setScreen(route->name());
  }
};

std::vector<NavigatorObserver*> navigatorObservers() {
  static DiagnosticNavigationObserver diagnostics;
  return {&diagnostics};
}

}  // namespace

void installTelemetryStartupSeams() {
  auto& s = startupSeams();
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
  s.recordAppOpen.install([](bool cold) { return TrialOfferAnalytics::recordAppOpen(cold); });
  s.flushTelemetry.install([] { return TrialOfferAnalytics::flush(); });
}

}  // namespace quelvo
