#pragma once
// The trial's best-location page: measures every trial exit that can be measured (and, with the
// full check, the download speed of the fastest), shows one row per city ranked, and moves the
// trial to the chosen one through the location source, or keeps the current one.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "features/best_location/best_location_controller.h"
#include "features/best_location/https_download_probe.h"
#include "features/nopay/settings/nopay_bypass_probe.h"
#include "features/nopay/settings/screens/nopay_engine_location_source.h"
#include "foundation/notifier.h"
#include "foundation/task.h"
#include "services/page_route_args.h"
#include "utils/app_routes.h"
#include "utils/page_registry.h"
#include "widgets/element.h"

namespace quelvo {

inline constexpr const char* kNopayBestRttSource = "nopay_best";

// What a run measures with; each left out is the desktop's own.
struct NopayBestLocationProbes {
  std::shared_ptr<NopayBypassProbe> bypass;      // samples 2 over the desktop channel
  std::shared_ptr<HttpsDownloadProbe> download;  // the leased download test
};

class NopayBestLocationPageState;
class NopayBestLocationPage : public StatefulOf<NopayBestLocationPage, NopayBestLocationPageState> {
 public:
  NopayBestLocationPage(std::shared_ptr<NopayEngineLocationSource> s,
                        std::shared_ptr<BestLocationController> c,
                        std::shared_ptr<NopayBypassProbe> p)
      : source(std::move(s)), controller(std::move(c)), probe(std::move(p)) {}

  std::shared_ptr<NopayEngineLocationSource> source;
  std::shared_ptr<BestLocationController> controller;
  std::shared_ptr<NopayBypassProbe> probe;

  std::string typeName() const override { return "NopayBestLocationPage"; }

  // True only when the page closed after a switch.
  static Task<bool> open(BuildContext& context, std::shared_ptr<NopayEngineLocationSource> source,
                         NopayBestLocationProbes probes = {});
};

void installNopayBestLocationPages(PageRegistry& pages);

class NopayBestLocationPageState : public State<NopayBestLocationPage> {
 public:
  void initState() override;
  void dispose() override;
  Widget build(BuildContext& context) override;

  // ---- actions and events (nopay_best_location_page.cpp) ----
  void _onChange();
  void _start(bool reuse = true);
  void _cancel();
  Task<void> _apply(LocationLatency entry, int position);
  void _finished(const std::string& result);
  void _log(const std::string& name, NopayJson props);
  int _targets() const;
  int _places() const;
  std::string _via() const;
  std::string _label(const LocationLatency& entry) const;
  static std::string _place(const LocationLatency& entry);
  static std::string _countryName(const VpnCountry& country);
  static std::string _cityName(const VpnPackage& package);
  bool _isCurrent(const LocationLatency& entry) const;
  static std::vector<LocationLatency> _perCity(const std::vector<LocationLatency>& entries);

  // ---- views (screens/nopay_best_location_views.cpp) ----
  Widget _intro();
  Widget _measuring();
  Widget _download();
  Widget _results();
  Widget _failed();
  Widget _row(const LocationLatency& entry, bool current, bool fastest, bool selected,
              std::function<void()> onTap);
  Widget _hint();

  BestLocationPhase _phase = BestLocationPhase::intro;
  MonoTime _runStart{};
  std::optional<std::string> _selected;
  bool _applying = false;
  std::optional<std::string> _error;
  bool _running = false;

  BestLocationController& controller() const { return *widget().controller; }
  NopayEngineLocationSource& source() const { return *widget().source; }

 private:
  Subscription sub_;
};

}  // namespace quelvo
