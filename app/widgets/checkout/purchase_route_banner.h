#pragma once
// What the purchase sets up, above its checkout: the location or chain of locations, a way back
// to change it, and the switch that sends local sites directly.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "widgets/element.h"

namespace quelvo {

// One hop of a route: labels in the interface language and a two-letter country code.
struct PurchaseRouteHop {
  std::string city;
  std::string country;
  std::string flag;
};

// The country whose sites may go direct: its code and name.
struct PurchaseHomeCountry {
  std::string code;
  std::string name;
};

struct PurchaseRouteLineOptions {
  std::vector<PurchaseRouteHop> route;
  std::string label;
  double fontSize = 14.5;
  double flagSize = 15;
};
Widget PurchaseRouteLine(PurchaseRouteLineOptions options);
// The name a hop shows: "country · city" for the only hop of a route when the city differs,
// else the city, else the country.
std::string purchaseRouteHopName(const PurchaseRouteHop& hop, size_t hops);

struct PurchaseRouteBannerOptions {
  std::vector<PurchaseRouteHop> route;
  std::string label;
  std::optional<PurchaseHomeCountry> home;
  bool homeDirect = false;
  std::function<void(bool)> onHomeDirect;  // none: the switch cannot change
  std::function<void()> onChange;
};

class PurchaseRouteBanner : public StatelessWidget {
 public:
  PurchaseRouteBannerOptions o;
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "PurchaseRouteBanner"; }
};
Widget MakePurchaseRouteBanner(PurchaseRouteBannerOptions options);

}  // namespace quelvo
