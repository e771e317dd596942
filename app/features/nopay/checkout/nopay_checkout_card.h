#pragma once
// The card at the top of the purchase page of a tested route: what is bought and until when the
// test runs, the switch that sends the user's own country's sites directly, the cheaper shared
// exit, for a pair the exit alone, and the currency note. Its choices go into the checkout
// context, and then the page closes so the keep flow can act on them.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/nopay/checkout/nopay_order_builder.h"
#include "foundation/task.h"
#include "localization/translations.h"
#include "models/pricing_model.h"
#include "widgets/element.h"

namespace quelvo {

struct NopayCheckoutContext;
struct NopayHomeView;

// What the user chose on the purchase page of the tested route.
enum class NopayCheckoutAction { none, change, exitOnly, sharedExitOnly, freeConnected };

// The translation of "nopay.a4." followed by the key.
std::string tr4(std::string_view key, const TrNamedArgs& args = {});

// "12 EUR" for any currency but USD, "$12" for USD and none.
std::string nopayFormatMoney(std::string_view amount, std::string_view currency);

// The offer of the cheaper shared exit: its key ("shared_exit_offer" or
// "shared_exit_offer_monthly"), arguments and text.
struct NopaySharedExitOffer {
  std::string key;
  TrNamedArgs args;
  std::string text;
};

// The offer from a list of prices; none without an available shared quote with a price.
std::optional<NopaySharedExitOffer> nopaySharedExitOfferFrom(const std::vector<Pricing>& prices);

// The tested route's row, the same on the card and on the page after payment: the plan's country
// (`fallbackTitle` when the plan names none) and city, for a pair the entry's city, the flag for a
// two-letter code, the split mark when `direct`, and an optional trailing note.
struct NopayRouteRowOptions {
  Key key;
  std::string fallbackTitle;
  std::optional<std::string> note;
};
Widget NopayRouteRow(const NopayOrderPlan& plan, bool direct, NopayRouteRowOptions options);

class NopayCheckoutCard : public StatefulWidget {
 public:
  std::shared_ptr<NopayCheckoutContext> context;
  bool sharedExitAllowed = false;
  bool currencyNote = false;
  std::optional<std::vector<Pricing>> sharedExitPricing;

  // The B/C view's quiz answers asked for an entry.
  bool _chosen() const;
  std::optional<NopaySharedExitOffer> _sharedExitOffer() const;
  static std::string _formatMoney(std::string_view amount, std::string_view currency) {
    return nopayFormatMoney(amount, currency);
  }
  // The view of the context's engine, else the hidden view.
  const NopayHomeView& _view() const;
  // The country of the direct note; "" when none.
  std::string _directCountry() const;

  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "NopayCheckoutCard"; }
};

// The card for the purchase page: `sharedExitAllowed` from its in-app checkout layout,
// `currencyNote` for a "payssion_" method.
Widget MakeNopayCheckoutCard(std::shared_ptr<NopayCheckoutContext> context, bool sharedExitAllowed,
                             bool currencyNote,
                             std::optional<std::vector<Pricing>> sharedExitPricing = std::nullopt);

}  // namespace quelvo
