#pragma once
// A tapped end notice, kept process-wide until the trial's home hooks take it, and the root
// navigator's record of the pages it pushed, which tells whether a purchase is under way.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/notifier.h"
#include "widgets/navigator.h"

namespace quelvo {

// The pages during which a tapped notice leaves the navigator alone.
inline constexpr const char* kNopayPurchaseRoutes[] = {"Subscription Page", "Add New Server Page",
                                                       "Gift Purchase Page"};

class NopayRouteStack : public NavigatorObserver {
 public:
  void didPush(const Route& route, const Route* previous) override;
  void didReplace(const Route* newRoute, const Route* oldRoute) override;

  // Whether an active purchase-type page is open; routes no longer active are dropped first.
  bool has();
  size_t size() const { return routes_.size(); }
  void clear() { routes_.clear(); }

 private:
  std::vector<std::weak_ptr<const Route>> routes_;
};

class NopayEndTap {
 public:
  // The kind of the last tapped notice that nobody took; the home hooks listen to it.
  static ValueNotifier<std::optional<std::string>>& pending();
  // Observes the root navigator.
  static NopayRouteStack& routes();
  // Whether a purchase-type page was open at the last tap.
  static bool routeOpen();

  static void tapped(std::string kind);
  static std::optional<std::string> take();
  static void resetForTest();
};

// The start-up's notice seams answer the trial's kinds and taps, and the root navigator's
// observers gain the route stack after those installed before.
void installNopayEndNeighbours();

}  // namespace quelvo
