/*
 * Draws an accent-bordered note with a tilted crypto badge, a title and a text, and adds a button
 * when the caller supplies a pay-once callback. The widget keeps no state: build derives
 * everything from the options and the translations.
 */
#include "widgets/checkout/crypto_only_note.h"

#include "localization/translations.h"
#include "widgets/app_icons.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/checkout/checkout_method_grid.h"
#include "widgets/controls.h"
#include "widgets/icon_mark.h"
#include "widgets/semantics.h"
#include "widgets/text.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {

// About 7 degrees.
constexpr double kCryptoBadgeTilt = -0.12;  // radians: the badge leans a little

}  // namespace

Widget CryptoOnlyNote::build(BuildContext&) const {
  namespace c = checkout_colors;
  // Used twice, as the visible heading and as the label of the semantics group, so the two always
  // agree.
  const std::string title = tr("crypto_only_note_title");
  // The glyph is looked up in the method grid, so the badge matches the crypto tile there. It
  // takes the dark background colour because the mark behind it is white.
  auto badge = Transform(
      {.rotation = kCryptoBadgeTilt,
       .child = IconMark(44, {.color = Colors::white, .radius = BorderRadius::circular(12)},
                         Icon(CheckoutMethodGrid::methodIcon("cryptomus"),
                              {.size = 26, .color = c::background}))});
  Widgets rows{
      Row({badge, SizedBox(12, 0),
           Expanded(Column(
               {Text(title,
                     {.style = {.size = 15, .weight = FontWeight::bold, .color = Colors::white}}),
                SizedBox(0, 4),
                Text(tr("crypto_only_note_text"), {.style = {.size = 13, .color = c::muted}})},
               {.crossAxisAlignment = CrossAxisAlignment::start,
                .mainAxisSize = MainAxisSize::min}))})};
  // The gap is added together with the button, so a note without the action has no empty strip at
  // its foot.
  if (o.onPayOnce) {
    rows.push_back(SizedBox(0, 12));
    // The content is a custom row of text and icon instead of a plain label, so both set their
    // dark colour themselves, and the tooltip repeats the text for the button as a whole.
    rows.push_back(FilledButton(
        {.key = Key("crypto-only-pay-once"),
         .child = Row(
             {Text(tr("crypto_only_pay_once"),
                   {.style = {.size = 14, .weight = FontWeight::semiBold, .color = c::background}}),
              SizedBox(6, 0), Icon(app_icons::openInNew, {.size = 18, .color = c::background})},
             {.mainAxisAlignment = MainAxisAlignment::center}),
         .onPressed = o.onPayOnce,
         .tooltip = tr("crypto_only_pay_once"),
         .background = Colors::white,
         .foreground = c::background,
         .height = 44.0,
         .expand = true}));
  }
  return Semantics(
      {.key = Key("crypto-only-note"),
       .role = SemanticsRole::group,
       .label = title,
       .child = Container({.padding = EdgeInsets::all(16),
                           .decoration = BoxDecoration{.color = c::tileSelected,
                                                       .border = {1, c::accent},
                                                       .radius = BorderRadius::circular(16)},
                           .child = Column(rows, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                  .mainAxisSize = MainAxisSize::min})})});
}

Widget MakeCryptoOnlyNote(CryptoOnlyNoteOptions options) {
  return widgetWithOptions<CryptoOnlyNote>(std::move(options));
}

}  // namespace quelvo
