/*
 * Keeps the state of every view of the page in one class, whose methods are spread over several
 * source files. build() reads the phase from the controller and shows the matching view; taps
 * change the controller or a field here, and the next build derives the view again. The setup and
 * the home country arrive as tasks, and a generation counter turns away a setup that comes too
 * late. In the pair view a finished run goes through _route(), whose one result feeds the legs,
 * the extra exits and the accept button, so that these agree.
 */
#pragma once
// The best-location page: shows a best-location run (intro, measuring, results, failure) and
// reports the user's choice through three callbacks: a new location, an owned one, or a route of
// an entry and exits with per-country exit rules and the home country direct. The run belongs to
// the opener; the page only drives and shows it.
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "features/best_location/best_location_controller.h"
#include "foundation/notifier.h"
#include "foundation/task.h"
#include "services/location_rtt_cache/location_rtt_cache.h"
#include "services/page_route_args.h"
#include "utils/app_routes.h"
#include "widgets/element.h"
#include "widgets/text.h"

namespace quelvo {

// One row of the pick sheet.
struct BestLocationPickItem {
  std::optional<std::string> flag;
  // For a leg change this is the package id, which comes back as the pick and which _route() later
  // looks up in the run.
  std::string key;
  std::string label;
  std::optional<std::string> note;
  std::optional<std::string> right;
  std::optional<Color> rightColor;
};

class BestLocationPage : public StatefulWidget {
 public:
  explicit BestLocationPage(BestLocationPageArgs a) : args(std::move(a)) {}
  BestLocationPageArgs args;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "BestLocationPage"; }
};
Widget MakeBestLocationPage(BestLocationPageArgs args);

// The values of the pair view, computed afresh on every build.
struct BestLocationRoute {
  // When this is empty, _route() stops early, so there is no exit either and all the lists are
  // empty.
  std::optional<LocationLatency> entry;
  std::vector<LocationLatency> candidates;
  std::optional<LocationLatency> exit;
  // At most three places offered besides the exit; chosenExtras is the ticked part of them.
  std::vector<LocationLatency> alternatives;
  std::vector<LocationLatency> chosenExtras;
  std::vector<CustomExit> rules;
  // The main exit first, then the ticked extras, then the exits named by rules. No package appears
  // twice, and the entry is never among them.
  std::vector<LocationLatency> routeExits;
  // The entry and those route exits that the user doesn't own yet. Whether it is empty decides
  // between the buy button and the one for owned places, and its size goes into the buy label.
  std::vector<LocationLatency> newPicks;
};

class BestLocationPageState : public State<BestLocationPage> {
 public:
  // ---- frame, modes and setup (best_location_page.cpp) ----
  void initState() override;
  void didUpdateWidget(const BestLocationPage& old) override;
  void dispose() override;
  Widget build(BuildContext& context) override;
  void _acceptSetup(Task<BestLocationSetup> setup);
  void _retrySetup();
  BestLocationMode mode();
  void _setMode(BestLocationMode m);
  void _onChange();
  // True after a failed setup too, since only a stored setup ends it; _setupFailed tells the two
  // cases apart.
  bool _preparing() const { return !_setup.has_value(); }
  // Gives the controller's own list, so an edit made through it needs no writing back and isn't
  // lost when this state goes.
  std::vector<CustomExitRow>& _rows() { return controller().customExitRows; }
  // Holds copies, so an entry doesn't depend on the controller's country list once it is made.
  struct EarlierEntry {
    VpnCountry country;
    VpnPackage package;
    LocationRtt row;
  };
  std::vector<EarlierEntry> _earlier() const;
  Widget _intro();
  Widget _modeCard(BestLocationMode m, IconData icon, const std::string& title,
                   const std::string& body, Key key);
  Widget _radio(bool selected);
  Widget _fullSpeedOption();
  Widget _earlierCard(const std::vector<EarlierEntry>& entries);
  Widget _setupStatus();
  Widget _benefits();
  Widget _point(IconData icon, const std::string& text);
  static TextStyle _t(double size, Color color = Colors::white, std::optional<double> height = {},
                      FontWeight weight = FontWeight::regular);

  // ---- measuring and results (best_location_results.cpp) ----
  std::set<std::string> _owned() const;
  bool _isOwned(const LocationLatency& pick) const;
  std::optional<LocationLatency> _ownedFit(const BestLocationResult& outcome,
                                           const std::vector<LocationLatency>& top) const;
  Widget _measuring();
  Widget _row(const LocationLatency& l);
  Widget _downloadProgress();
  Widget _downloadSummary();
  Widget _results();
  Widget _choice(const LocationLatency& pick, int rank);
  Widget _ownedCard(const LocationLatency& owned);
  Widget _failed();
  Widget _retry();
  static std::string _countryName(const VpnCountry& country);
  static std::string _cityName(const VpnPackage& package);
  static std::string _label(const LocationLatency& l);
  static Widget _flag(const VpnCountry& country, double size = 20);
  static Widget _codeFlag(const std::string& code, double size = 20);
  static Widget _badge(const std::string& text);
  static Widget _primaryButton(Key key, const std::string& label, std::function<void()> action);
  static std::string _buyLabel(int count);
  static Color _latencyColor(std::optional<int64_t> ms);
  static Widget _msFigure(const LocationLatency& l);

  // ---- paired route (best_location_pair.cpp) ----
  BestLocationRoute _route(const BestLocationResult& result);
  std::optional<LocationLatency> _entryFor(const BestLocationResult& result) const;
  std::vector<LocationLatency> _exitsFrom(const BestLocationResult& result,
                                          const std::optional<LocationLatency>& entry) const;
  Widget _pair(const BestLocationResult& result);
  Widget _leg(Color accent, const std::string& title, const std::string& hint, Key key,
              const LocationLatency& leg, std::function<void()> change, bool owned);
  Widget _legBody(const std::string& title, const std::string& hint, const LocationLatency& leg,
                  std::function<void()> change, bool owned);
  Task<void> _changeLeg(BestLocationResult result, LocationLatency leg,
                        std::function<void(const std::string&)> onPicked,
                        std::optional<LocationLatency> except);
  Widget _extraExit(const LocationLatency& l);
  Widget _backToSingle();
  Widget _upsellToPair();
  Widget _routeDiagram();

  // ---- custom exits and the pick sheet (best_location_custom_exits.cpp) ----
  std::vector<CustomExit> _buildRules(const BestLocationResult& result) const;
  Widget _customExits(const BestLocationResult& result, const LocationLatency& entry,
                      const LocationLatency& exit);
  Widget _ruleRow(const CustomExitRow& row, const LocationLatency& entry,
                  const std::optional<LocationLatency>& exitResult,
                  const BestLocationResult& result);
  int _nextRowId() const;
  std::vector<RuleCountry> _ruleCountries() const;
  std::vector<BestLocationPickItem> _countryItems(int rowId) const;
  std::vector<BestLocationPickItem> _exitItems(const BestLocationResult& result,
                                               const LocationLatency& entry) const;
  Task<std::optional<std::string>> _pickSheet(std::vector<BestLocationPickItem> items,
                                              std::string searchHint,
                                              std::optional<std::string> selected,
                                              std::string title);
  Task<void> _pickRuleCountry(int rowId);
  Task<void> _pickRuleExit(int rowId, BestLocationResult result, LocationLatency entry);
  static std::vector<BestLocationPickItem> _filterItems(
      const std::vector<BestLocationPickItem>& items, const std::string& query);
  static Widget _pickerField(std::optional<std::string> flag, Key key, const std::string& text,
                             std::function<void()> onTap, bool placeholder,
                             std::optional<std::string> right = std::nullopt,
                             std::optional<Color> rightColor = std::nullopt);
  static Widget _codeFlagOrDot(const std::optional<std::string>& code, double size);
  static std::string _msText(const LocationLatency& l);

  // ---- home-direct route (best_location_home_direct.cpp) ----
  std::optional<DirectCountry> _home() const;
  // The switch alone isn't enough: with no home country known it counts as off, so the accepted
  // route doesn't ask for a direct country that isn't there.
  bool _homeDirectOn() const { return _homeDirect && _home().has_value(); }
  void _acceptHome(DirectCountryLookup home);
  Widget _homeDirectCard(const DirectCountry& home);
  Widget _homeDirectNote();
  // The card and the note: one switch, one ground that lights green while home goes direct.
  struct HomeDirectFrame {
    Key key;
    double outlineAlpha = 0;
    double radius = 0;
    EdgeInsets padding;
  };
  Widget _homeDirectSwitch(Key key);
  Widget _homeDirectFrame(HomeDirectFrame look, Widget row);

  // ---- fields ----
  std::optional<BestLocationMode> _mode;
  // On by default, and put back on when the controller changes.
  bool _homeDirect = true;
  std::optional<BestLocationSetup> _setup;
  std::optional<DirectCountry> _loadedHome;
  bool _setupFailed = false;
  // The number of the latest accepted preparation. An answer is stored only if it still carries
  // this number, so each new attempt must raise it.
  int _setupGeneration = 0;
  int _homeGeneration = 0;
  // Flipped by the toggle in the pair view, which stays visible while this is set.
  bool _ignoreOwned = false;
  // Ticked places, kept by location and not by package id. A tick stays when its place leaves the
  // alternatives, but _route() counts it as an extra only while the place is listed.
  std::set<std::string> _extraExits;

  // Needs a controller in the arguments; dispose() tests the pointer before it calls this. The
  // reference is read from the widget each time, so it follows a change of controller and
  // shouldn't be kept across a wait.
  BestLocationController& controller() const { return *widget().args.controller; }
  const BestLocationPageArgs& args() const { return widget().args; }

 private:
  void listen();
  Subscription controllerSub_, cacheSub_;
  // True from entering the speed test gate until dispose() leaves it.
  bool entered_ = false;
};

}  // namespace quelvo
