/*
 * Builds the home page card for a paired entry notice, along with the pill button that the choice
 * page uses too. The card's build passes the notice and the options to small helpers that pick the
 * texts, the tone, the icon and the progress bar, then assembles the rows from their answers.
 * Those helpers keep no state, and the current time is passed in, so a card changes only when it
 * is built again with other inputs or another language. An absent button text leaves out the
 * button row, and an empty callback shows a button as disabled.
 */
#include "features/pair_entry/pair_entry_cards.h"

#include "localization/locale_format.h"
#include "localization/translations.h"
#include "utils/service_dates.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/buttons/brand_colors.h"
#include "widgets/buttons/card_close_button.h"
#include "widgets/buttons/pressable.h"
#include "widgets/controls.h"
#include "widgets/icon_mark.h"
#include "widgets/notice_impression.h"
#include "widgets/semantics.h"
#include "widgets/signal_colors.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

constexpr Color kPairEntryCardBase = Color::argb(0xFF111B30);
constexpr Color kPairEntryCardMuted = Color::argb(0xFFB4C0D8);
constexpr double kPairEntryCardButtonWidth = 220;
// Used when neither the current entry nor the free option states a limit.
constexpr int64_t kPairEntryDefaultSpeed = 10;

// hourglass_empty, timer, cloud_sync, swap_horiz, pause, link_off, speed

IconData pairEntryCardIcon(PairEntryNotice notice) {
  // There is no default label, so a compiler that checks switches over enums can point out a
  // notice that was added without an icon.
  switch (notice) {
    case PairEntryNotice::trial:
    case PairEntryNotice::trialRemind:
      return app_icons::hourglass;
    case PairEntryNotice::trialLastDay:
      return app_icons::timer;
    case PairEntryNotice::provisioning:
      return app_icons::cloudSync;
    case PairEntryNotice::trialPending:
      return Icons::powerSettings;
    case PairEntryNotice::switching:
    case PairEntryNotice::freeSwitching:
      return app_icons::swap;
    case PairEntryNotice::grace:
      return app_icons::pause;
    case PairEntryNotice::directFallback:
      return app_icons::linkOff;
    case PairEntryNotice::freeEntry:
      return app_icons::speed;
  }
  // Reached only for a value outside the cases above; it keeps the function from ending without a
  // result.
  return app_icons::hourglass;
}

Color pairEntryToneColor(PairEntryCardTone tone) {
  switch (tone) {
    case PairEntryCardTone::warning:
      return signal_colors::pending;
    case PairEntryCardTone::positive:
      return signal_colors::confirmed;
    case PairEntryCardTone::accent:
      // Accent leaves the switch and shares the final return, so an unlisted tone also gets the
      // brand colour.
      break;
  }
  return brand::gradientRight;
}

// Returns null when there is no current entry or it has no trial. The pointer leads into options,
// so it must not be kept longer than they are.
const EntryTrial* pairEntryTrial(const EntryOptions& options) {
  if (!options.currentEntry || !options.currentEntry->trial) return nullptr;
  return &*options.currentEntry->trial;
}

// Holds the arguments and builds from them; a.options must be set, since build dereferences it
// without a check.
class PairEntryHomeCardWidget : public StatelessWidget {
 public:
  PairEntryHomeCardArgs a;
  std::string typeName() const override { return "PairEntryHomeCard"; }
  Widget build(BuildContext& context) const override;
};

Widget PairEntryHomeCardWidget::build(BuildContext& context) const {
  const EntryOptions& options = *a.options;
  const PairEntryCardTexts texts = pairEntryCardTexts(
      a.notice, options, a.now, Translations::language(), serviceDateLocale(context));
  // One tone colours the icon, the progress bar, the border and the gradient, each at its own
  // opacity, so a new tone needs only a colour in pairEntryToneColor.
  const Color tone = pairEntryToneColor(pairEntryCardTone(a.notice));
  const double badge = a.compact ? 34 : 40;
  const double gap = a.compact ? 10 : 14;

  Widgets words;
  words.push_back(Text(texts.title, {.key = Key("pair-entry-card-title"),
                                     .style = {.size = a.compact ? 14.0 : 15.0,
                                               .weight = FontWeight::bold,
                                               .color = Colors::white,
                                               .height = 1.25},
                                     .maxLines = 3,
                                     .overflow = TextOverflow::ellipsis}));
  // The compact card drops the body text here and in the accessibility description below; the two
  // conditions belong together, so that a screen reader hears what is shown.
  if (!a.compact) {
    words.push_back(
        Text(texts.body, {.key = Key("pair-entry-card-body"),
                          .style = {.size = 13.0, .color = kPairEntryCardMuted, .height = 1.3},
                          .maxLines = 3,
                          .overflow = TextOverflow::ellipsis}));
  }
  Widgets head;
  // The icon takes 55 percent of the badge: 22 in the normal badge of 40, 18.7 in the compact one
  // of 34.
  head.push_back(IconMark(
      badge,
      BoxDecoration{
          .color = tone.withOpacity(0.18), .border = {1, tone.withOpacity(0.5)}, .circle = true},
      Icon(pairEntryCardIcon(a.notice), {.size = badge * 0.55, .color = tone})));
  head.push_back(Expanded(Column(std::move(words), {.crossAxisAlignment = CrossAxisAlignment::start,
                                                    .mainAxisSize = MainAxisSize::min,
                                                    .spacing = 4})));
  // The card can be closed only if the caller supplied a handler; otherwise the words take up the
  // freed width.
  if (a.onDismiss) {
    head.push_back(CardCloseButton({.key = Key("pair-entry-card-close"),
                                    .onPressed = a.onDismiss,
                                    .size = a.compact ? 28.0 : 32.0,
                                    .buttonKey = Key("pair-entry-card-close-button")}));
  }
  Widgets rows;
  rows.push_back(
      Row(std::move(head), {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 12}));
  const PairEntryCardBar bar = pairEntryCardBar(a.notice, options);
  if (bar != PairEntryCardBar::none) {
    ProgressOptions progress{.key = Key("pair-entry-card-progress"),
                             .color = tone,
                             .trackColor = tone.withOpacity(0.18),
                             .thickness = 3};
    // A full bar gets a fixed value of 1.0. For a moving bar the value is left unset, which is the
    // only difference between the two.
    if (bar == PairEntryCardBar::full) progress.value = 1.0;
    rows.push_back(ProgressBar(std::move(progress)));
  }
  if (texts.button) {
    // The column stretches its children to the card's width, so Center is needed for the button to
    // keep its own width of 220. With an empty onAction the button still appears, drawn as
    // disabled.
    rows.push_back(
        Center(SizedBox({.width = kPairEntryCardButtonWidth,
                         .child = PairEntryPillButton(Key("pair-entry-card-button"), *texts.button,
                                                      a.onAction, a.compact ? 32 : 44)})));
  }
  Widget card = Container(
      {.padding = EdgeInsets::all(gap),
       .decoration = BoxDecoration{.color = kPairEntryCardBase,
                                   .gradient = Gradient::linear(
                                       Alignment::topLeft(), Alignment::bottomRight(),
                                       {{0, tone.withOpacity(0.22)}, {1, tone.withOpacity(0.05)}}),
                                   .border = {1, tone.withOpacity(0.45)},
                                   .radius = BorderRadius::circular(a.compact ? 16 : 20)},
       .child = Column(std::move(rows), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                         .mainAxisSize = MainAxisSize::min,
                                         .spacing = a.compact ? 8.0 : 12.0})});
  Widget described = Semantics({.role = SemanticsRole::group,
                                .label = texts.title,
                                .description = a.compact ? std::string() : texts.body,
                                .child = std::move(card)});
  // The reported reason is built from the notice name, so renaming a notice in pairEntryNoticeName
  // also changes what is reported. A heightFactor of 1.0 keeps Align as tall as the card instead
  // of letting it fill the height on offer.
  return NoticeImpression(
      {.key = Key("pair-entry-card"),
       .reason = "pair_entry_" + pairEntryNoticeName(a.notice),
       .severity = "info",
       .presentation = "banner",
       .screen = std::string("HomePage"),
       .serviceId = std::to_string(options.exitServiceId),
       .child = Align({.alignment = Alignment::topCenter(),
                       .heightFactor = 1.0,
                       .child = ConstrainedBox(
                           {.maxWidth = kPairEntryCardMaxWidth, .child = std::move(described)})})});
}

}  // namespace

// Returns a translation key, not a text; the caller translates it with the count. Zero and
// negative days give the "today" key, 1 gives "tomorrow", and from 2 on the plural form of the
// language is appended: 3 days with the form "few" gives "pe_remind_days.few".
std::string pairEntryReminderKey(int64_t daysLeft, std::string_view language) {
  if (daysLeft < 1) return std::string(TrKey("pe_remind_today"));
  if (daysLeft == 1) return std::string(TrKey("pe_remind_tomorrow"));
  std::string form = pluralCategory(language, static_cast<double>(daysLeft));
  // Accepts the bare code and codes with a region such as "ar_EG" or "ar-EG". The separator is
  // part of the test so that a longer code that merely starts with "ar" doesn't match.
  const bool arabic =
      language == "ar" || language.starts_with("ar_") || language.starts_with("ar-");
  // The "zero" and "two" forms are kept for Arabic alone. A language that has its own form for 2,
  // such as Slovenian, therefore gets "pe_remind_days.other" for two days.
  if ((form == "zero" || form == "two") && !arabic) form = "other";
  return "pe_remind_days." + form;
}

// The limit of the entry in use comes first, then the one offered by the free option, then the
// default. With 20 on the current entry and 10 on the free option the result is 20.
int64_t pairEntrySpeedLimit(const EntryOptions& options) {
  if (options.currentEntry && options.currentEntry->speedLimitMbps)
    return *options.currentEntry->speedLimitMbps;
  if (const EntryOption* freeOption = options.option(EntryKind::free);
      freeOption && freeOption->speedLimitMbps)
    return *freeOption->speedLimitMbps;
  return kPairEntryDefaultSpeed;
}

// Chooses title, body and optional button text for a notice; std::nullopt means the card has no
// button. Only the trial reminder uses now and language; the other texts come from tr and trArgs,
// which are given no language here. dateLocale shapes the dates of the trial and grace titles.
PairEntryCardTexts pairEntryCardTexts(PairEntryNotice notice, const EntryOptions& options,
                                      WallTime now, std::string_view language,
                                      std::string_view dateLocale) {
  const EntryTrial* trial = pairEntryTrial(options);
  switch (notice) {
    case PairEntryNotice::switching:
      return {tr("pe_switching_title"), tr("pe_switching_preparing"), std::nullopt};
    case PairEntryNotice::provisioning:
      return {tr("pe_prov_title"), tr("pe_prov_body"), std::nullopt};
    case PairEntryNotice::trialPending:
      return {tr("pe_pending_title"), tr("pe_pending_body"), std::nullopt};
    case PairEntryNotice::trial: {
      // The skeleton asks for a short month and a day, such as "Mar 5" in English. Without trial
      // data the date is empty and the title is still built.
      const std::string date =
          trial ? formatDateTimeSkeleton(trial->until, "MMMd", dateLocale) : std::string();
      return {trArgs("pe_remind_date", {date}), tr("pe_trial_body"), tr("pe_trial_button")};
    }
    case PairEntryNotice::trialRemind: {
      // Without trial data 1 is assumed, which selects the "tomorrow" title. With 3 days left, 3
      // both picks the plural key and fills in the count.
      const int64_t days = trial ? trial->daysLeft(now) : 1;
      const std::string title = Translations::translate(
          language, pairEntryReminderKey(days, language), {}, {{"count", std::to_string(days)}});
      return {title, tr("pe_remind_body"), tr("pe_trial_button")};
    }
    case PairEntryNotice::trialLastDay:
      return {tr("pe_remind_today"), tr("pe_last_body"), tr("pe_trial_button")};
    case PairEntryNotice::freeEntry:
      return {trArgs("pe_free_title", {std::to_string(pairEntrySpeedLimit(options))}),
              tr("pe_free_body"), tr("pe_free_button")};
    case PairEntryNotice::freeSwitching:
      return {tr("pe_freesw_title"), tr("pe_freesw_body"), std::nullopt};
    case PairEntryNotice::grace: {
      // The conditional produces a temporary optional, and binding it to a const reference keeps
      // it alive until the end of this block, so hold can be read on the lines below.
      const auto& hold = options.currentEntry ? options.currentEntry->holdUntil : std::nullopt;
      const std::string date = hold ? formatServiceDate(*hold, dateLocale) : std::string();
      return {trArgs("pe_grace_title", {date}), tr("pe_grace_body"), tr("pe_gone_button")};
    }
    case PairEntryNotice::directFallback:
      return {tr("pe_direct_title"), tr("pe_direct_body"), tr("pe_gone_button")};
  }
  // Covers a value outside the cases above with empty texts and no button.
  return {};
}

// Notices that aren't listed, including ones added later, get the accent tone, so a new notice
// that should warn must be named here.
PairEntryCardTone pairEntryCardTone(PairEntryNotice notice) {
  switch (notice) {
    case PairEntryNotice::trialLastDay:
    case PairEntryNotice::grace:
    case PairEntryNotice::directFallback:
      return PairEntryCardTone::warning;
    case PairEntryNotice::freeEntry:
      return PairEntryCardTone::positive;
    default:
      return PairEntryCardTone::accent;
  }
}

PairEntryCardBar pairEntryCardBar(PairEntryNotice notice, const EntryOptions& options) {
  switch (notice) {
    case PairEntryNotice::switching:
      // The bar is full once a switch record exists and has left the preparing state, whichever
      // state follows. With no record, or while it is preparing, the bar keeps moving.
      if (options.entrySwitch && options.entrySwitch->state != EntrySwitchState::preparing)
        return PairEntryCardBar::full;
      return PairEntryCardBar::moving;
    case PairEntryNotice::provisioning:
    case PairEntryNotice::freeSwitching:
      return PairEntryCardBar::moving;
    default:
      return PairEntryCardBar::none;
  }
}

// Heights below 40 use the small look: 32 gives text size 14 and side padding 14, while 44 or 52
// gives 16 and 20.
Widget PairEntryPillButton(Key key, std::string label, std::function<void()> onPressed,
                           double height) {
  // Must be read before onPressed is moved into Pressable below, because a moved-from function no
  // longer tells whether there was a handler.
  const bool enabled = static_cast<bool>(onPressed);
  BoxDecoration look = enabled ? BoxDecoration{.gradient = brand::gradient(), .stadium = true}
                               : BoxDecoration{.color = brand::darkField,
                                               .border = {1, brand::darkFieldBorder},
                                               .stadium = true};
  Widget text = Text(label, {.style = {.size = height < 40 ? 14.0 : 16.0,
                                       .weight = FontWeight::bold,
                                       .color = enabled ? Colors::white : brand::mutedLight},
                             .maxLines = 1,
                             .overflow = TextOverflow::ellipsis,
                             .align = TextAlign::center});
  return Pressable({.key = std::move(key),
                    .onPressed = std::move(onPressed),
                    .focusRadius = height / 2,
                    .label = label,
                    .child = Container({.height = height,
                                        .padding = EdgeInsets::symmetric(height < 40 ? 14 : 20, 0),
                                        .decoration = look,
                                        .alignment = Alignment::center(),
                                        .child = std::move(text)})});
}

// The arguments are moved into the widget, which keeps them for as long as it may be built.
Widget PairEntryHomeCard(PairEntryHomeCardArgs args) {
  auto w = std::make_shared<PairEntryHomeCardWidget>();
  w->a = std::move(args);
  return w;
}

}  // namespace quelvo
