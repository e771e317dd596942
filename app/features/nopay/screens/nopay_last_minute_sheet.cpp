/*
 * Shows two sheets of the trial: a time warning that offers to keep the VPN, sign in or wait, and
 * a question about allowing notices. The warning's body listens to the engine and redraws with
 * each change, so countdown, price and place follow the current view; once the trial is neither
 * running nor vpnOff, it closes itself. Buttons and that self-closing answer through the same
 * sheet closer, and a sheet that ends without an answer counts as later, or as false for notices.
 * The engine is held by plain pointer and used again after the sheet closes, so it must outlive
 * the whole call.
 */
#include "features/nopay/screens/nopay_last_minute_sheet.h"

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "features/nopay/flow_bc/nopay_kit_flag.h"
#include "features/nopay/nopay_palette.h"
#include "features/nopay/screens/nopay_sheet_kit.h"
#include "features/nopay/ui/nopay_country_code.h"
#include "features/nopay/ui/nopay_tr.h"
#include "foundation/notifier.h"
#include "localization/translations.h"
#include "models/wire_name_table.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/text.h"

namespace quelvo {

namespace {

// The bonus sheet's own wording: it is fixed text, not translated through the assets.
struct NopayBonusTexts {
  const char* title;
  const char* text;
};
constexpr NopayBonusTexts kBonusRunningEn{
    "Bonus +1 hour active — keep this VPN",
    "Your tested route is ready. Keep this VPN for yourself now or continue testing."};
constexpr NopayBonusTexts kBonusRunningRu{
    "Бонус +1 час подключён — сохраните этот VPN",
    "Маршрут уже подобран и проверен на вашем провайдере. Закрепите этот VPN за собой сейчас "
    "или продолжите тест."};
// The ten minutes named here match the 600-second limit in nopayLastMinuteCopy; change both
// together.
constexpr NopayBonusTexts kBonusLastTenEn{
    "Less than 10 minutes of bonus time left",
    "Keep your tested VPN route in 1 tap so it stays connected without interruption."};
constexpr NopayBonusTexts kBonusLastTenRu{
    "До конца бонусного часа меньше 10 минут",
    "Сохраните протестированный VPN за собой в 1 шаг, чтобы маршрут продолжал работать без "
    "обрыва."};

// The locale tag already reads legacy codes in their current form.
bool nopayInterfaceRussian() { return Translations::locale().languageCode == "ru"; }

// Owns its strings, so fixed bonus wording and translated text can be returned the same way.
struct NopayLastMinuteCopy {
  std::string title;
  std::string text;
};

// Picks the wording by seconds left. In the bonus hour, 601 gives the running text, 600 and 61 the
// last-ten-minutes text, and 60 falls through to the general last-minute text. Without the bonus,
// the general text is used whatever the time.
NopayLastMinuteCopy nopayLastMinuteCopy(bool bonus, int64_t left) {
  if (bonus && left > 60) {
    const bool ru = nopayInterfaceRussian();
    const NopayBonusTexts& t = left > 600 ? (ru ? kBonusRunningRu : kBonusRunningEn)
                                          : (ru ? kBonusLastTenRu : kBonusLastTenEn);
    return {t.title, t.text};
  }
  return {npTr("last_title"), npTr("last_text")};
}

Widget nopayPlaceCard(const NopayHomeView& view, const std::optional<NopayPriceLine>& price) {
  const bool pair = view.isPair();
  Widgets label{Text(view.exitPlace.label(),
                     {.key = Key("nopay-last-place"),
                      .style = {.size = 15, .weight = FontWeight::bold, .color = Colors::white},
                      .maxLines = 2,
                      .overflow = TextOverflow::ellipsis})};
  std::string parts;
  // Reads entryPlace without a check, relying on isPair() being true only when an entry place is
  // set.
  if (pair) parts = npTr("row_entry", {{"city", view.entryPlace->cityName}});
  if (view.ruDirect) {
    // The separator goes in only between two parts: a pair with a direct country reads "entry ·
    // direct", while either part alone has no dot, and with neither the line is left out.
    if (!parts.empty()) parts += " \u00b7 ";
    parts += npTr("check_direct", {{"country", view.directCountryName}});
  }
  if (!parts.empty())
    label.push_back(Text(parts, {.key = Key("nopay-last-route"),
                                 .style = {.size = 12.5, .color = nopay_palette::muted},
                                 .maxLines = 2,
                                 .overflow = TextOverflow::ellipsis}));
  Widgets row;
  // A country value that is not a two-letter code gets no flag, and the text starts at the card's
  // edge.
  if (npTwoLetterCode(view.exitPlace.country)) row.push_back(npFlag(view.exitPlace.country, 28));
  // Expanded gives the label the width left by the flag and price, so long place names wrap and
  // then shorten instead of pushing the price out.
  row.push_back(Expanded(Column(std::move(label), {.crossAxisAlignment = CrossAxisAlignment::start,
                                                   .mainAxisSize = MainAxisSize::min,
                                                   .spacing = 3})));
  // Prices may not be known yet; the card then shows the place alone, and a later engine change
  // can add the price.
  if (price)
    row.push_back(Column(
        {Text(npPrice(*price),
              {.key = Key("nopay-last-price"),
               .style = {.size = 15, .weight = FontWeight::bold, .color = Colors::white},
               .align = TextAlign::end}),
         Text(npTr(pair ? "two_vpn" : "one_vpn"),
              {.style = {.size = 12, .color = nopay_palette::muted}, .align = TextAlign::end})},
        {.crossAxisAlignment = CrossAxisAlignment::end,
         .mainAxisSize = MainAxisSize::min,
         .spacing = 2}));
  return Container({.key = Key("nopay-last-card"),
                    .padding = EdgeInsets::all(14),
                    .decoration = BoxDecoration{.color = Color::rgb(0x0C1322),
                                                .border = {1, nopay_palette::border},
                                                .radius = BorderRadius::circular(14)},
                    .child = Row(std::move(row), {.spacing = 12})});
}

class NopayLastMinuteBodyState;

class NopayLastMinuteBodyWidget
    : public StatefulOf<NopayLastMinuteBodyWidget, NopayLastMinuteBodyState> {
 public:
  // Filled by NopayLastMinuteBody right after construction, before the state reads the engine
  // through it.
  NopayLastMinuteBodyOptions o;
  std::string typeName() const override { return "NopayLastMinuteBody"; }
};

class NopayLastMinuteBodyState : public State<NopayLastMinuteBodyWidget> {
 public:
  void initState() override {
    sub_ = engine().addListener([this] { _changed(); });
  }
  // The listener holds a plain `this`, so the subscription has to end with the state.
  void dispose() override { sub_.reset(); }

  // A trial that stops running takes the sheet away; the closer does nothing once it left.
  void _changed() {
    if (!mounted()) return;
    const NopayHomeStage stage = engine().view().stage;
    // A switched-off VPN does not end the trial, so the sheet stays up and redraws with the new
    // remaining time.
    if (stage == NopayHomeStage::running || stage == NopayHomeStage::vpnOff) {
      setState();
      return;
    }
    nopayCloser(context())(std::any(NopayLastMinuteChoice::later));
  }

  Widget build(BuildContext& context) override {
    const NopayHomeView& view = engine().view();
    const bool bonus = widget().o.bonus;
    std::optional<NopayPriceLine> price;
    // A pair of places is priced as two VPNs, so the price has to follow the same isPair() test as
    // the caption on the card.
    if (view.prices)
      price = view.isPair() ? view.prices->perMonthPair() : view.prices->perMonthOne();
    // A missing time reads as zero, which shows an empty countdown and the general last-minute
    // text, even in the bonus hour.
    const int64_t left = view.remainingSeconds.value_or(0);
    const NopayLastMinuteCopy copy = nopayLastMinuteCopy(bonus, left);
    const auto close = nopayCloser(context);
    // Returns a tap handler holding its own copies of the closer and the choice, since taps come
    // after build() has returned.
    auto closeWith = [close](NopayLastMinuteChoice choice) {
      return [close, choice] { close(std::any(choice)); };
    };

    Widgets rows;
    // The "tnum" feature gives digits equal width, so the countdown does not shift as it ticks.
    rows.push_back(NopaySheetHeader(
        {.icon = app_icons::timer,
         .title = copy.title,
         .accent = nopay_palette::orange,
         .trailing = Text(npCountdown(left), {.key = Key("nopay-last-countdown"),
                                              .style = {.size = 17,
                                                        .weight = FontWeight::bold,
                                                        .color = nopay_palette::orange,
                                                        .fontFeatures = "tnum"}})}));
    rows.push_back(nopaySheetText(copy.text, Key("nopay-last-text")));
    rows.push_back(nopayPlaceCard(view, price));
    std::string keepLabel = npTr("cta_keep");
    // Only the bonus sheet repeats the price on the button, and only once it is known; otherwise
    // the plain label stands.
    if (bonus && price) keepLabel += " \u00b7 " + npPrice(*price);
    rows.push_back(NopayPrimaryButton({.key = Key("nopay-last-keep"),
                                       .label = keepLabel,
                                       .onTap = closeWith(NopayLastMinuteChoice::keep)}));
    // Read from the view on each build, so the button goes away if the user becomes signed in
    // while the sheet is open.
    if (!view.signedIn)
      rows.push_back(NopayOutlineButton({.key = Key("nopay-last-signin"),
                                         .label = npTr("signin_bonus"),
                                         .onTap = closeWith(NopayLastMinuteChoice::signin)}));
    rows.push_back(NopayQuietButton({.key = Key("nopay-last-later"),
                                     .label = npTr("not_now"),
                                     .onTap = closeWith(NopayLastMinuteChoice::later)}));
    return nopaySheetColumn(Key("nopay-last-minute"), std::move(rows));
  }

 private:
  NopayEngine& engine() const { return *widget().o.engine; }
  Subscription sub_;
};

constexpr WireNameTable<NopayLastMinuteChoice, 3> kLastMinuteChoiceNames{{
    {NopayLastMinuteChoice::keep, "keep"},
    {NopayLastMinuteChoice::signin, "signin"},
    {NopayLastMinuteChoice::later, "later"},
}};

}  // namespace

// A choice without a table entry reads as "later", the same value used for a sheet closed without
// an answer. A new choice needs its own row and a larger table size.
std::string toString(NopayLastMinuteChoice choice) {
  return std::string(wireNameIn(kLastMinuteChoiceNames, choice).value_or("later"));
}

Widget NopayLastMinuteBody(NopayLastMinuteBodyOptions options) {
  auto w = std::make_shared<NopayLastMinuteBodyWidget>();
  w->o = options;
  return w;
}

// Reports the opening before the sheet is shown and the closing after its answer, so the two
// events frame the wait. The caller gets the choice and has to act on it; nothing is kept or
// signed in here.
Task<NopayLastMinuteChoice> showNopayLastMinute(BuildContext& context, NopayEngine& engine,
                                                bool bonus) {
  NopayUiEvents& events = engine.ui();
  events.sheetOpened(NpSheet::lastMinute);
  events.screen(NpScreen::a5);
  // Only the ordinary warning counts as a timer warning; the bonus sheet reports just its opening,
  // screen and closing.
  if (!bonus) events.timerWarning("sheet");
  // Captured by value, so the builder does not depend on this local when it runs.
  const NopayLastMinuteBodyOptions body{.engine = &engine, .bonus = bonus};
  Task<std::optional<NopayLastMinuteChoice>> showing = showNopaySheet<NopayLastMinuteChoice>(
      context, [body](BuildContext&) { return NopayLastMinuteBody(body); });
  const std::optional<NopayLastMinuteChoice> answer = co_await showing;
  // An empty answer means the sheet went away without a button, and is reported and returned as
  // later.
  const NopayLastMinuteChoice choice = answer.value_or(NopayLastMinuteChoice::later);
  events.sheetClosed(NpSheet::lastMinute, toString(choice));
  co_return choice;
}

Widget NopayNotifyAskBody() {
  // The Builder supplies a context inside the sheet, which the closer needs to find the sheet it
  // should close.
  return Builder([](BuildContext& context) {
    const auto close = nopayCloser(context);
    return nopaySheetColumn(Key("nopay-notify-ask"),
                            {NopaySheetHeader({.icon = app_icons::notificationsActive,
                                               .title = npTr("notify_ask_title"),
                                               .accent = nopay_palette::orange}),
                             nopaySheetText(npTr("notify_ask_text")),
                             NopayPrimaryButton({.key = Key("nopay-notify-allow"),
                                                 .label = npTr("notify_ask_allow"),
                                                 .onTap = [close] { close(std::any(true)); }}),
                             NopayQuietButton({.key = Key("nopay-notify-skip"),
                                               .label = npTr("notify_ask_skip"),
                                               .onTap = [close] { close(std::any(false)); }})});
  });
}

// True only after the allow button: both skipping and dismissing the sheet give false. The sheet
// only asks; requesting the permission is left to the caller.
Task<bool> showNopayNotifyAsk(BuildContext& context) {
  Task<std::optional<bool>> showing =
      showNopaySheet<bool>(context, [](BuildContext&) { return NopayNotifyAskBody(); });
  const std::optional<bool> answer = co_await showing;
  co_return answer.value_or(false);
}

}  // namespace quelvo
