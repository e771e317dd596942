/*
 * Shows that the purchased route now belongs to the user: a badge, a title, one sentence and the
 * route's row, above a single button that closes the page. The arguments go from the page registry
 * through MakeNopayYoursPage into the widget, and its state reads them back through widget(). Two
 * flags decide what the page says: `switched` picks the logged detail and the sentence, `direct`
 * extends the sentence and is handed to the row. Both are taken as given and never worked out
 * again here.
 */
#include "features/nopay/checkout/nopay_yours_page.h"

#include <utility>

#include "features/nopay/checkout/nopay_checkout_card.h"
#include "features/nopay/nopay_palette.h"
#include "features/nopay/screens/nopay_sheet_kit.h"
#include "features/nopay/ui/nopay_card_look.h"
#include "features/nopay/ui/nopay_ui_events.h"
#include "localization/translations.h"
#include "widgets/basic.h"
#include "widgets/icon_mark.h"
#include "widgets/others/primary_background.h"
#include "widgets/scroll.h"
#include "widgets/semantics.h"
#include "widgets/signal_colors.h"
#include "widgets/snack_bar.h"

namespace quelvo {
namespace {

class NopayYoursPageState;

class NopayYoursPage : public StatefulOf<NopayYoursPage, NopayYoursPageState> {
 public:
  // A null engine in the arguments falls back to the shared one, so `engine` is never null and
  // initState can use it unchecked.
  explicit NopayYoursPage(NopayYoursArgs a)
      : engine(a.engine ? a.engine : &Nopay::engine()),
        plan(std::move(a.plan)),
        switched(a.switched),
        direct(a.direct) {}
  // Not owned: the engine has to outlive the page.
  NopayEngine* engine;
  NopayOrderPlan plan;
  bool switched;
  bool direct;
  std::string typeName() const override { return "NopayYoursPage"; }
};

Widget yoursCheckBadge() {
  return IconMark(88,
                  BoxDecoration{.color = signal_colors::success.withAlpha(0.16),
                                .border = BorderSide{2, signal_colors::success},
                                .circle = true},
                  Icon(Icons::check, {.size = 48, .color = signal_colors::success}));
}

class NopayYoursPageState : public State<NopayYoursPage> {
 public:
  // Logging here rather than in build keeps a rebuild from logging the screen a second time.
  void initState() override {
    widget().engine->ui().screen(NpScreen::a8, widget().switched ? "switched" : "ready");
  }

  Widget build(BuildContext& context) override {
    const NopayYoursPage& w = widget();
    // Fetched while the context is at hand and captured by value, so the button's handler holds no
    // reference to the context.
    auto close = nopayCloser(context);
    Widget body = Column(
        {yoursCheckBadge(),
         Text(tr("nopay.a4.yours_title"),
              {.key = Key("nopay-yours-title"),
               .style = {.size = 24, .weight = FontWeight::bold, .color = nopay_palette::text},
               .align = TextAlign::center}),
         Text(nopayYoursText(w.switched, w.direct),
              {.key = Key("nopay-yours-text"),
               .style = {.size = 15, .color = nopay_palette::muted, .height = 1.4},
               .align = TextAlign::center}),
         Container({.decoration = npCardDecoration(14),
                    .child = NopayRouteRow(w.plan, w.direct, {.key = Key("nopay-yours-row")})})},
        {.crossAxisAlignment = CrossAxisAlignment::center,
         .mainAxisSize = MainAxisSize::min,
         .spacing = 18});
    // The scroll area takes the height the button leaves, so a long translation scrolls while the
    // button stays in place. With shrinkWrap a short body keeps its own height and can be centred.
    return PrimaryBackground(Padding(
        EdgeInsets::only(20, 32, 20, 24),
        Column({Expanded(Center(ScrollView({.child = std::move(body), .shrinkWrap = true}))),
                // A notice of the switch floats above the page's one way on.
                SnackBarKeepClear(NopayPrimaryButton({.key = Key("nopay-yours-go"),
                                                      .label = tr("nopay.a4.yours_go"),
                                                      .onTap = [close] { close({}); }}))},
               {.crossAxisAlignment = CrossAxisAlignment::stretch, .spacing = 16})));
  }
};

}  // namespace

Widget MakeNopayYoursPage(NopayYoursArgs args) {
  return std::make_shared<NopayYoursPage>(std::move(args));
}

void installNopayYoursPages(PageRegistry& pages) {
  // The registry hands over a const reference, so the arguments are copied once here and then
  // moved into the widget.
  pages.add<NopayYoursArgs>(kNopayYoursPageRoute,
                            [](const NopayYoursArgs& a) { return MakeNopayYoursPage(a); });
}

// With `switched` false and `direct` true this gives the ready sentence, one blank and the direct
// sentence. The blank is added here, so the translations need none at their ends.
std::string nopayYoursText(bool switched, bool direct) {
  std::string text = switched ? tr("nopay.a4.yours_text") : tr("nopay.a4.yours_text_ready");
  if (direct) text += " " + tr("nopay.a4.yours_text_direct");
  return text;
}

}  // namespace quelvo
