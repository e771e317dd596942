/*
 * Lays out payment methods as equal tiles and reports the tapped id through the caller's callback.
 * build copies the options into a LayoutBuilder, because the tile width is known only at layout
 * time, and turns each id and label key into a MethodTileArgs that methodTile draws. The grid
 * holds no selection of its own: a tap only calls onSelect, and a tile lights up when the options
 * name its id as selected. Icons come from the static methodIcon, which other widgets can use
 * without a grid.
 */
#include "widgets/checkout/checkout_method_grid.h"

#include "localization/translations.h"
#include "widgets/app_icons.h"
#include "widgets/builders.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/semantics.h"
#include "widgets/text.h"
#include "widgets/tv/tv_focus.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {

// Shared by the tile's box and its focus ring, so that the two outlines keep the same corners.
constexpr double kMethodTileRadius = 12;

// One tile's data, already resolved: the label is translated and the width computed before
// methodTile sees it.
struct MethodTileArgs {
  std::string id;
  std::string label;
  bool degraded = false;
  bool selected = false;
  bool showSubtitles = false;
  std::function<void()> onTap;  // none: disabled
  double width = 0;
};

Widget methodTile(const MethodTileArgs& a) {
  namespace c = checkout_colors;
  // One colour for both icon and label, so they change together when the tile is selected.
  const Color fg = a.selected ? Colors::white : c::muted;
  std::optional<Widget> third;
  // The degraded notice takes precedence over a subtitle, so a tile has at most one extra line. It
  // is a mark only: build gives a degraded method the same tap handler as the others.
  if (a.degraded) {
    third = Text(tr("checkout_method_degraded"), {.key = Key("web-method-degraded-" + a.id),
                                                  .style = {.size = 10.5, .color = c::amber},
                                                  .maxLines = 1,
                                                  .overflow = TextOverflow::ellipsis,
                                                  .align = TextAlign::center});
  } else if (a.showSubtitles && (a.id == "stripe_card" || a.id == "cryptomus")) {
    // The id completes the translation key, for example "checkout_method_subtitle_cryptomus". The
    // condition above limits this lookup to two ids, so another id needs both a translation and a
    // place in that condition.
    third =
        Text(tr("checkout_method_subtitle_" + a.id), {.key = Key("web-method-subtitle-" + a.id),
                                                      .style = {.size = 10.5, .color = c::muted},
                                                      .maxLines = 1,
                                                      .overflow = TextOverflow::ellipsis,
                                                      .align = TextAlign::center});
  }
  // The tile height is fixed, so the label gives up its second line when a third text has to fit
  // below it.
  Widgets column{
      Icon(CheckoutMethodGrid::methodIcon(a.id), {.size = 22, .color = fg}), SizedBox(0, 4),
      Text(a.label, {.style = {.size = 12.5, .weight = FontWeight::semiBold, .color = fg},
                     .maxLines = third ? 1 : 2,
                     .overflow = TextOverflow::ellipsis,
                     .align = TextAlign::center})};
  if (third) column.push_back(*third);
  auto box = Container(
      {.width = a.width,
       .height = kCheckoutMethodTileHeight,
       .padding = EdgeInsets::symmetric(6, 4),
       .decoration =
           BoxDecoration{.color = a.selected ? c::tileSelected : c::tile,
                         .border = {a.selected ? 2.0 : 1.0, a.selected ? c::accent : c::border},
                         .radius = BorderRadius::circular(kMethodTileRadius)},
       .child = Column(column, {.mainAxisAlignment = MainAxisAlignment::center,
                                .crossAxisAlignment = CrossAxisAlignment::center})});
  // The semantic label carries the full text even when the visible label is cut with an ellipsis.
  return MakeTvFocusable({.key = Key("web-method-" + a.id),
                          .child = box,
                          .onTap = a.onTap,
                          .radius = kMethodTileRadius,
                          .semanticLabel = a.label});
}

}  // namespace

IconData CheckoutMethodGrid::genericCardIcon() { return app_icons::payment; }  // payment

// Matches ids exactly, case included, and falls through to the generic card, so a new method still
// gets an icon before it is listed here. CryptoOnlyNote takes its badge from here too, so a
// changed glyph shows in both places.
IconData CheckoutMethodGrid::methodIcon(const std::string& id) {
  // The Material font has no Apple logo: Apple Pay (never offered here) takes the generic card.
  if (id == "stripe_card") return app_icons::creditCard;           // credit_card
  if (id == "cryptomus") return app_icons::currencyBitcoin;        // currency_bitcoin
  if (id == "paypal") return app_icons::wallet;                    // account_balance_wallet
  if (id == "payssion_bankcard_ru") return app_icons::creditCard;  // credit_card
  if (id == "payssion_yoomoney_ru") return app_icons::bank;        // account_balance
  if (id == "payssion_sbp_ru") return Icons::qrCode;
  if (id == "payssion_sberpay_ru") return app_icons::savings;  // savings
  if (id == "payssion_tbank_ru") return app_icons::bank;       // account_balance
  if (id == "googlepay") return app_icons::bag;                // shopping_bag
  return genericCardIcon();
}

Widget CheckoutMethodGrid::build(BuildContext&) const {
  // The layout callback captures this copy rather than the widget, so it does not depend on the
  // widget still being there when layout runs.
  const CheckoutMethodGridOptions opts = o;
  return LayoutBuilder([opts](BuildContext&, const Constraints& constraints) {
    const double width = constraints.maxWidth;
    // Three tiles and two gaps fill a row exactly: at a width of 316 each tile gets (316 - 16) / 3
    // = 100. Below 16 the difference turns negative, and the lower bound keeps the width at zero.
    const double tileWidth = std::max(0.0, (width - 2 * kCheckoutMethodGap) / 3);
    Widgets tiles;
    for (const auto& [id, labelKey] : opts.methods) {
      // Stays empty when the grid is disabled or has no onSelect, which makes the tile inert.
      std::function<void()> onTap;
      if (!opts.disabled && opts.onSelect) {
        // The handler owns copies of the callback and the id, since it is called long after this
        // loop has ended.
        onTap = [select = opts.onSelect, id = id] { select(id); };
      }
      tiles.push_back(methodTile({.id = id,
                                  .label = tr(labelKey),
                                  .degraded = opts.degraded.contains(id),
                                  .selected = opts.selected == id,
                                  .showSubtitles = opts.showSubtitles,
                                  .onTap = std::move(onTap),
                                  .width = tileWidth}));
    }
    return Semantics(
        {.role = SemanticsRole::group,
         .label = tr("checkout_methods_group"),
         .child = Wrap(tiles, {.spacing = kCheckoutMethodGap, .runSpacing = kCheckoutMethodGap})});
  });
}

Widget MakeCheckoutMethodGrid(CheckoutMethodGridOptions options) {
  return widgetWithOptions<CheckoutMethodGrid>(std::move(options));
}

}  // namespace quelvo
