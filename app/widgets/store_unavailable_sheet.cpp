#include "widgets/store_unavailable_sheet.h"

#include <any>

#include "localization/translations.h"
#include "services/quelvo_outbound_links.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "utils/my_navigator.h"
#include "widgets/app_icons.h"
#include "widgets/bottom_sheet.h"
#include "widgets/buttons/pressable.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/controls.h"
#include "widgets/inherited.h"
#include "widgets/pop_once.h"
#include "widgets/scroll.h"
#include "widgets/semantics.h"
#include "widgets/text.h"

namespace quelvo {

namespace {

constexpr double kStoreSheetMaxWidth = 560;
constexpr double kStoreSheetMaxHeight = 0.92;

void storeSheetRecord(const char* name, const std::string& productId, const std::string& store,
                      std::optional<std::string> reason = std::nullopt) {
  TrialOfferAnalytics::PurchaseArgs args;
  args.detail = store;
  args.reason = std::move(reason);
  spawn(TrialOfferAnalytics::recordPurchase(name, productId, args), "store sheet telemetry");
}

Widget storeSheetStep(int n, const char* key) {
  namespace c = checkout_colors;
  Widget badge = Container(
      {.width = 24,
       .height = 24,
       .decoration = BoxDecoration{.color = c::accent, .circle = true},
       .alignment = Alignment::center(),
       .child = Text(std::to_string(n),
                     {.style = {.size = 12, .weight = FontWeight::bold, .color = Colors::white}})});
  return Row({badge, SizedBox(10, 0),
              Expanded(Text(tr(key), {.style = {.size = 14, .color = Colors::white}}))});
}

// One payment method: plain (muted border) or tappable (highlighted border).
Widget storeSheetChip(const std::string& label, std::function<void()> onTap, Key key = {}) {
  namespace c = checkout_colors;
  Widget chip = Container(
      {.padding = EdgeInsets::symmetric(12, 8),
       .decoration = BoxDecoration{.border = {1, onTap ? c::accent : c::muted.withAlpha(0.4)},
                                   .stadium = true},
       .child = Text(label, {.style = {.size = 13, .color = Colors::white}, .maxLines = 1})});
  if (!onTap) return Semantics({.label = label, .child = chip});
  return Pressable({.key = std::move(key),
                    .onPressed = std::move(onTap),
                    .focusRadius = 18,
                    .label = label,
                    .child = chip});
}

}  // namespace

Task<void> StoreUnavailableSheet::_openSite(BuildContext& context) const {
  storeSheetRecord("store_unavailable_site_opened", productId, store);
  BuildContext* at = &context;
  const auto stillOpen = open;
  Task<bool> opened = launchUrl(siteUrl, LaunchMode::externalApplication);
  try {
    co_await opened;
  } catch (const std::exception&) {
    // Closed all the same.
  }
  if (*stillOpen) MyNavigator::pop(*at);
}

Task<void> StoreUnavailableSheet::_payHere(BuildContext& context,
                                           std::optional<std::string> methodCode) const {
  storeSheetRecord("store_unavailable_pay_in_app", productId, store, methodCode);
  if (*open) MyNavigator::pop(context);
  if (!onPayHere) co_return;
  Task<void> paid = onPayHere(std::move(methodCode));
  co_await paid;
}

Widget StoreUnavailableSheet::build(BuildContext& context) const {
  namespace c = checkout_colors;
  const bool here = static_cast<bool>(onPayHere);
  const TrNamedArgs args{{"store", store}};
  BuildContext* at = &context;
  auto self = std::static_pointer_cast<const StoreUnavailableSheet>(shared_from_this());
  Widgets rows{
      Icon(here ? app_icons::creditCard : app_icons::storefront, {.size = 40, .color = c::accent}),
      Text(tr(here ? "store_unavailable_inapp_title" : "store_unavailable_title", args),
           {.style = {.size = 20, .weight = FontWeight::bold, .color = Colors::white}}),
      Text(tr(here ? "store_unavailable_inapp_body" : "store_unavailable_body", args),
           {.style = {.size = 14, .color = c::muted}})};
  if (store == "App Store") {
    rows.push_back(TextButton({.key = Key("store-unavailable-help"),
                               .label = tr("store_unavailable_help"),
                               .onPressed =
                                   [] {
                                     spawn(launchUrl("https://support.apple.com/apps",
                                                     LaunchMode::externalApplication),
                                           "store help");
                                   },
                               .tooltip = tr("store_unavailable_help")}));
  }
  if (!here) {
    rows.push_back(storeSheetStep(1, "store_unavailable_step_signin"));
    rows.push_back(storeSheetStep(2, "store_unavailable_step_pay"));
    rows.push_back(storeSheetStep(3, "store_unavailable_step_back"));
  }
  rows.push_back(Text(tr(here ? "store_unavailable_inapp_methods" : "store_unavailable_methods"),
                      {.style = {.size = 13, .weight = FontWeight::semiBold, .color = c::muted}}));
  Widgets chips;
  if (here) {
    for (const auto& [code, name] : payMethods) {
      chips.push_back(storeSheetChip(
          name, [self, at, code = code] { spawn(self->_payHere(*at, code), "store pay here"); },
          Key("store-unavailable-pay-" + code)));
    }
  } else {
    for (const auto& name : methods) chips.push_back(storeSheetChip(name, {}));
  }
  rows.push_back(Semantics(
      {.role = SemanticsRole::group,
       .label = tr(here ? "store_unavailable_inapp_methods" : "store_unavailable_methods"),
       .child = Wrap(chips, {.spacing = 8, .runSpacing = 8})}));
  const char* mainKey = here ? "store_unavailable_pay_in_app" : "store_unavailable_open_site";
  rows.push_back(FilledButton(
      {.key = Key(here ? "store-unavailable-pay-in-app" : "store-unavailable-open-site"),
       .label = tr(mainKey),
       .onPressed =
           [self, at, here] {
             if (here) {
               spawn(self->_payHere(*at, std::nullopt), "store pay here");
             } else {
               spawn(self->_openSite(*at), "store open site");
             }
           },
       .tooltip = tr(mainKey),
       .height = 46.0,
       .expand = true}));
  rows.push_back(TextButton({.key = Key("store-unavailable-close"),
                             .label = tr("store_unavailable_close"),
                             .onPressed = [at] { MyNavigator::pop(*at); },
                             .tooltip = tr("store_unavailable_close")}));
  const double bottom = mediaOf(context).padding.bottom;
  const double maxHeight = mediaOf(context).size.height * kStoreSheetMaxHeight;
  Widget handle = Container({.width = 44,
                             .height = 4,
                             .decoration = BoxDecoration{.color = c::muted.withAlpha(0.5),
                                                         .radius = BorderRadius::circular(2)}});
  Widget body = Column(
      {SizedBox(0, 10), Center(handle),
       Flexible(
           ScrollView({.padding = EdgeInsets::only(20, 14, 20, bottom + 12),
                       .child = Column(rows, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                              .mainAxisSize = MainAxisSize::min,
                                              .spacing = 12}),
                       .shrinkWrap = true}))},
      {.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min});
  return Align(
      {.alignment = Alignment::bottomCenter(),
       .child = ConstrainedBox(
           {.maxWidth = kStoreSheetMaxWidth,
            .maxHeight = maxHeight,
            .child = Semantics(
                {.key = Key("store-unavailable-sheet"),
                 .role = SemanticsRole::group,
                 .label =
                     tr(here ? "store_unavailable_inapp_title" : "store_unavailable_title", args),
                 .child = Container(
                     {.decoration = BoxDecoration{.color = c::background,
                                                  .radius = BorderRadius::vertical(24, 0)},
                      .child = body})})})});
}

Task<void> showStoreUnavailableSheet(BuildContext& context, std::vector<std::string> methods,
                                     StorePayHere onPayHere,
                                     std::vector<std::pair<std::string, std::string>> payMethods,
                                     std::string productId, std::string siteUrl) {
  storeSheetRecord("store_unavailable_shown", productId, "Google Play",
                   onPayHere ? "pay_in_app" : "open_site");
  auto sheet = std::make_shared<StoreUnavailableSheet>();
  sheet->store = "Google Play";
  sheet->methods = std::move(methods);
  sheet->siteUrl = std::move(siteUrl);
  sheet->productId = std::move(productId);
  sheet->payMethods = std::move(payMethods);
  sheet->onPayHere = std::move(onPayHere);
  const auto open = sheet->open;
  Widget widget = sheet;
  BottomSheetOptions options{.builder = [widget](BuildContext&) { return widget; },
                             .name = "store-unavailable-sheet",
                             .style = {.scrollControlled = true,
                                       .maxHeightFraction = kStoreSheetMaxHeight,
                                       .showDragHandle = false,
                                       .background = Colors::transparent}};
  Task<std::optional<std::any>> showing = showModalBottomSheet(context, std::move(options));
  Task<void> closing = clearOpenWhenClosed(std::move(showing), open);
  co_await closing;
}

}  // namespace quelvo
