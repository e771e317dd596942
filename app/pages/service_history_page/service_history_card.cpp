// One service of the history as a card: the place with its flag, tier and address, the status
// chip, the date cells, the notes, the buttons its status allows and the fold-out timeline.
#include <algorithm>
#include <cmath>

#include "localization/locale_format.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "pages/service_history_page/service_history_state.h"
#include "services/service_place.h"
#include "utils/service_dates.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/controls.h"
#include "widgets/home/service_place_flag.h"
#include "widgets/semantics.h"
#include "widgets/signal_colors.h"
#include "widgets/suspended_services/suspended_views.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

// Amber marks suspension and its deadline, green a paid or running service, blue what is waiting,
// grey what has ended. The group headings in the page's layout repeat these four values as
// literals, so a change here has to be made there too for chips and headings to match.
constexpr Color kHistoryAmber = Color::argb(0xFFFFB86B);
constexpr Color kHistoryGreen = Color::argb(0xFF78D6A2);
constexpr Color kHistoryBlue = Color::argb(0xFF8FA9FF);
constexpr Color kHistoryGrey = Color::argb(0xFF8C9BB5);
constexpr Color kHistoryCardFill = Color::argb(0xFF0E1A30);
constexpr Color kHistoryTimelineLine = Color::argb(0xFF26395C);
// From this width a card has three date cells in a row and its status beside its place.
constexpr double kHistoryWideCard = 420;

// A note with an icon. The key sits on the text, not on the row. Expanded makes a long text wrap
// in the remaining width, and the start alignment keeps the icon beside its first line.
Widget historyLine(const std::string& key, IconData icon, const std::string& text, Color color) {
  return Padding(
      EdgeInsets{.top = 8},
      Row({Icon(icon, {.size = 16, .color = color}), SizedBox(8, 0),
           Expanded(Text(text, {.key = Key(key), .style = {.size = 13, .color = color}}))},
          {.crossAxisAlignment = CrossAxisAlignment::start}));
}

struct HistoryDateCell {
  std::string key, label, value;
  // White unless a cell has something to stress: green for a service without end, amber for a
  // coming deletion.
  Color color = Colors::white;
};

// Collects the dates in a fixed order: added, paid until, suspended, canceled, will be deleted. A
// date that is missing gives no cell, so the result may be empty and _card then leaves out the
// whole block. A suspended service with an added, a paid, a suspended and a restore date gets four
// cells.
std::vector<HistoryDateCell> historyDateCells(const ServiceHistoryItem& item,
                                              const std::string& locale) {
  // Dereferences without a test, so each call below has to stand behind a check of the same date.
  const auto date = [&](const std::optional<ServiceHistoryItem::Time>& t) {
    return formatServiceDate(*t, locale);
  };
  std::vector<HistoryDateCell> cells;
  const std::string& id = item.id;
  if (item.dateAdded) {
    cells.push_back({"history-added-" + id,
                     tr(item.isPending() ? "service_order_created" : "service_date_added"),
                     date(item.dateAdded)});
  }
  // An endless service is tested first, so a paid-until date it may also carry is not shown. An
  // unpaid order gets neither cell, as nothing has been paid for yet.
  if (!item.isPending() && item.isForever()) {
    cells.push_back({"history-paid-until-" + id, tr("service_date_paid_until"),
                     tr("service_forever"), kHistoryGreen});
  } else if (!item.isPending() && item.paidUntil) {
    cells.push_back(
        {"history-paid-until-" + id, tr("service_date_paid_until"), date(item.paidUntil)});
  }
  // Not tied to the status: a canceled or running service that carries a suspension date shows it
  // as well.
  if (item.dateSuspended) {
    cells.push_back(
        {"history-suspended-" + id, tr("service_date_suspended"), date(item.dateSuspended)});
  }
  if (item.isCanceled() && item.dateCanceled) {
    cells.push_back(
        {"history-canceled-" + id, tr("service_date_canceled"), date(item.dateCanceled)});
  }
  // Only while the service is suspended, since the restore date stands for a deletion still to
  // come. _card repeats it in a note that includes the time.
  if (item.isSuspended() && item.restoreUntil) {
    cells.push_back({"history-will-delete-" + id, tr("service_date_will_delete"),
                     date(item.restoreUntil), kHistoryAmber});
  }
  return cells;
}

// The cells get their width from the space the card really has, which is known only at layout
// time; the closure owns the cells because it runs after this function has returned.
Widget historyDateCellsView(std::vector<HistoryDateCell> cells) {
  return LayoutBuilder([cells = std::move(cells)](BuildContext&, const Constraints& c) {
    // An unbounded width cannot be divided, so 360 stands in for it.
    const double width = std::isfinite(c.maxWidth) ? c.maxWidth : 360;
    // On a narrow card of 360 a cell is (360 - 12) / 2 = 174 wide, and two cells with the gap of
    // 12 fill the row. The lower bound keeps a card narrower than 12 from asking for a negative
    // width.
    const double cell = std::max(0.0, (width - 12) / (width >= kHistoryWideCard ? 3 : 2));
    Widgets out;
    for (const auto& d : cells) {
      out.push_back(SizedBox(
          {.width = cell,
           .child = Column(
               {Text(d.label, {.style = {.size = 11, .color = app_colors::muted}}), SizedBox(0, 2),
                Text(d.value,
                     {.key = Key(d.key),
                      .style = {.size = 14, .weight = FontWeight::semiBold, .color = d.color}})},
               {.crossAxisAlignment = CrossAxisAlignment::start,
                .mainAxisSize = MainAxisSize::min})}));
    }
    return Wrap(std::move(out), {.spacing = 12, .runSpacing = 10});
  });
}

// Colours the dot of a timeline event. Kinds that are not named here, including ones the app does
// not know, fall through to blue.
Color historyEventColor(const std::string& kind) {
  if (kind == "paid" || kind == "renewed" || kind == "extended" || kind == "unsuspended")
    return kHistoryGreen;
  if (kind == "suspended") return kHistoryAmber;
  if (kind == "canceled") return kHistoryGrey;
  return kHistoryBlue;
}

// Draws the events as rows of a dot with a connecting line on the left and the texts on the right.
// It reads the list from its end, so it relies on events being stored oldest first. The keys count
// display rows, so row 0 is the newest event and not events[0].
Widget historyTimeline(const ServiceHistoryItem& item, const std::string& locale) {
  Widgets rows;
  const auto& events = item.events;
  for (size_t n = 0; n < events.size(); ++n) {
    // With three events, n = 0, 1, 2 reads the indexes 2, 1, 0.
    const ServiceHistoryEvent& e = events[events.size() - 1 - n];  // newest first
    const bool last = n + 1 == events.size();
    // The translation key is put together from the kind, so an unknown kind is replaced by "other"
    // before the lookup.
    const std::string label =
        tr("service_event." + (serviceEventKindKnown(e.kind) ? e.kind : std::string("other")));
    std::string when =
        formatServiceDate(e.at, locale) + ", " + formatDateTimeSkeleton(e.at, "Hm", locale, {});
    Widgets texts{
        Text(label,
             {.style = {.size = 13, .weight = FontWeight::semiBold, .color = Colors::white}}),
        Text(when, {.style = {.size = 12, .color = app_colors::muted}})};
    // A reason without a translation is shown as the raw code here, while _card drops its reason
    // line in that case.
    if (e.reason) {
      texts.push_back(Text(serviceEndReasonText(e.reason).value_or(*e.reason),
                           {.style = {.size = 12, .color = app_colors::muted}}));
    }
    Widgets rail{Container(
        {.width = 9,
         .height = 9,
         .margin = EdgeInsets{.top = 4},
         .decoration = BoxDecoration{.color = historyEventColor(e.kind), .circle = true}})};
    // The line leads down to the next older event, so the last row has none. Its height is fixed
    // and not measured: 50 when the reason adds a third line of text, else 34. Another text line
    // or a larger font needs new numbers here, or the line no longer fits its row.
    if (!last) {
      rail.push_back(
          Container({.key = Key("history-timeline-line-" + item.id + "-" + std::to_string(n)),
                     .width = 1.5,
                     .height = e.reason ? 50.0 : 34.0,
                     .margin = EdgeInsets{.top = 3},
                     .color = kHistoryTimelineLine}));
    }
    rows.push_back(Row(
        {SizedBox(
             {.width = 14, .child = Column(std::move(rail), {.mainAxisSize = MainAxisSize::min})}),
         SizedBox(8, 0),
         Expanded(Padding(EdgeInsets{.bottom = last ? 0.0 : 8.0},
                          Column(std::move(texts), {.crossAxisAlignment = CrossAxisAlignment::start,
                                                    .mainAxisSize = MainAxisSize::min})))},
        {.key = Key("history-event-" + item.id + "-" + std::to_string(n)),
         .crossAxisAlignment = CrossAxisAlignment::start}));
  }
  return Padding(EdgeInsets{.top = 6},
                 Column(std::move(rows), {.key = Key("history-timeline-" + item.id),
                                          .crossAxisAlignment = CrossAxisAlignment::stretch,
                                          .mainAxisSize = MainAxisSize::min}));
}

// The label also serves as the tooltip. An empty onPressed is handed on as it is; _card relies on
// that for buttons that stay visible while their action is not available.
Widget historyButton(const std::string& key, const std::string& label, IconData icon, bool filled,
                     std::function<void()> onPressed, std::optional<Color> foreground = {}) {
  ButtonOptions o{.key = Key(key),
                  .label = label,
                  .icon = icon,
                  .onPressed = std::move(onPressed),
                  .tooltip = label,
                  .foreground = foreground,
                  .height = 42,
                  .radius = BorderRadius::circular(12)};
  return filled ? FilledButton(std::move(o)) : OutlinedButton(std::move(o));
}

}  // namespace

// Compares the raw status text exactly, so a new or differently written status gets the "unknown"
// label in the quiet blue. An overdue service shares its blue with an unpaid order and differs by
// label only.
ServiceStatusChip serviceStatusChip(const ServiceHistoryItem& item) {
  const std::string& s = item.status;
  if (s == "suspended") return {tr("service_status_suspended"), kHistoryAmber};
  if (s == "canceled") return {tr("service_status_canceled"), kHistoryGrey};
  if (s == "pending") return {tr("service_status_pending"), kHistoryBlue};
  if (s == "past_due") return {tr("service_status_past_due"), kHistoryBlue};
  if (s == "active") return {tr("service_status_active"), kHistoryGreen};
  return {tr("service_status_unknown"), signal_colors::quietBlue};
}

// Gives no value both for a missing reason and for a code without a known translation, and lets
// the caller choose what to show instead.
std::optional<std::string> serviceEndReasonText(const std::optional<std::string>& reason) {
  if (!reason || !serviceEndReasonKnown(*reason)) return std::nullopt;
  return tr("service_end_reason." + *reason);
}

// Builds the card from top to bottom: header, dates, notes, buttons, timeline. The item mostly
// decides which buttons are there, and the actions decide whether they do something; only the pay
// button depends on its action for being shown at all.
Widget ServiceHistoryPageState::_card(BuildContext& context, const ServiceHistoryItem& item,
                                      bool expanded, const ServiceHistoryCardActions& actions,
                                      double) {
  const std::string& id = item.id;
  const std::string locale = serviceDateLocale(context);
  const bool canceled = item.isCanceled();
  // English is used for the place name until the page knows its language.
  const ServicePlace place = ServicePlace::resolve(_language.value_or("en"), item.locationName,
                                                   {.country = item.country, .flag = item.flag});
  std::vector<std::string> parts;
  if (place.city) parts.push_back(*place.city);
  if (!item.label.empty()) parts.push_back(item.label);
  // Added without a condition, so the line below the place is never empty.
  parts.push_back("VPN #" + id);
  std::string sub;
  // The separator goes before each part except the first: city Oslo, label Home and id 7 give
  // "Oslo · Home · VPN #7".
  for (const auto& p : parts) sub += (sub.empty() ? "" : " · ") + p;
  const std::string tier = item.normalizedTier();
  Widgets subRow{Expanded(Text(sub, {.key = Key("history-sub-" + id),
                                     .style = {.size = 12, .color = app_colors::muted},
                                     .maxLines = 2,
                                     .overflow = TextOverflow::ellipsis}))};
  // An address of blanks counts as missing, and a service of the free tier shows none even when it
  // has one.
  if (!trimText(item.ipv4).empty() && tier != "free") {
    subRow.push_back(SizedBox(6, 0));
    subRow.push_back(
        Container({.key = Key("history-ip-" + id), .child = SuspendedIpChip(item.ipv4)}));
  }
  const ServiceStatusChip chip = serviceStatusChip(item);
  // The width limit keeps a long translated status from pushing the place aside; the text may take
  // two lines and is then cut.
  Widget statusChip = ConstrainedBox(
      {.maxWidth = 125,
       .child = Container(
           {.padding = EdgeInsets::symmetric(8, 4),
            .decoration =
                BoxDecoration{.color = chip.color.withOpacity(0.14),
                              .border = {.width = 1, .color = chip.color.withOpacity(0.45)},
                              .radius = BorderRadius::circular(10)},
            .child =
                Text(chip.label,
                     {.key = Key("history-status-" + id),
                      .style = {.size = 11, .weight = FontWeight::semiBold, .color = chip.color},
                      .maxLines = 2,
                      .overflow = TextOverflow::ellipsis,
                      .align = TextAlign::center})})});
  // Flexible lets a long name shrink and end in dots, so the tier badge after it keeps its size.
  Widget placeRow = Row(
      {Flexible(Text(place.name, {.key = Key("history-place-" + id),
                                  .style = {.size = 15,
                                            .weight = FontWeight::semiBold,
                                            .color = canceled ? app_colors::muted : Colors::white},
                                  .maxLines = 1,
                                  .overflow = TextOverflow::ellipsis})),
       SizedBox(6, 0), SuspendedTierBadge(tier)});
  Widget flag = ServicePlaceFlag(
      {.countryCode = place.countryCode, .name = place.name, .size = 28, .dimmed = canceled});
  // Beside a narrow card's place the status would leave the name a few letters: there it goes
  // under the place's lines, and the name has the card's width.
  Widget header = LayoutBuilder([flag, placeRow, statusChip, sub = Row(std::move(subRow))](
                                    BuildContext&, const Constraints& c) {
    // An unbounded width counts as wide. The chip is placed once in either case: in the row when
    // beside holds, else under the lines.
    const bool beside = !std::isfinite(c.maxWidth) || c.maxWidth >= kHistoryWideCard;
    Widgets lines{placeRow, SizedBox(0, 4), sub};
    if (!beside) {
      lines.push_back(SizedBox(0, 6));
      lines.push_back(statusChip);
    }
    Widgets row{flag, SizedBox(10, 0),
                Expanded(Column(std::move(lines), {.crossAxisAlignment = CrossAxisAlignment::start,
                                                   .mainAxisSize = MainAxisSize::min}))};
    if (beside) {
      row.push_back(SizedBox(8, 0));
      row.push_back(statusChip);
    }
    return Row(std::move(row), {.crossAxisAlignment = CrossAxisAlignment::start});
  });

  Widgets rows{header};
  auto cells = historyDateCells(item, locale);
  if (!cells.empty()) {
    rows.push_back(SizedBox(0, 12));
    rows.push_back(historyDateCellsView(std::move(cells)));
  }
  if (canceled) {
    // An unknown reason code leaves the line out, so no raw code appears here.
    if (const auto reason = serviceEndReasonText(item.endReason))
      rows.push_back(
          historyLine("history-end-reason-" + id, Icons::info, *reason, app_colors::muted));
  }
  if (item.isSuspended() && item.restoreUntil) {
    rows.push_back(historyLine("history-will-be-deleted-" + id, app_icons::clock,
                               tr("suspended_will_be_deleted",
                                  {{"date", formatServiceDateTime(*item.restoreUntil, locale)}}),
                               kHistoryAmber));
  }
  Widgets buttons;
  // The action is empty while the card is busy, so this button disappears for that time.
  if (actions.pay) {
    buttons.push_back(historyButton("history-pay-" + id, tr("service_pay_order"),
                                    app_icons::payment, true, actions.pay));
  }
  // Depends on the item and not on the action, so the button keeps its place while the card is
  // busy, with an empty callback.
  if (item.canRestore) {
    buttons.push_back(historyButton("history-restore-" + id, tr("service_history_restore_button"),
                                    app_icons::restoreHistory, true, actions.restore));
  }
  // A known answer is enough to show the button: with canDelete false it appears without an
  // action, and with no value it does not appear.
  if (item.isPending() && item.canDelete.has_value()) {
    buttons.push_back(historyButton("history-delete-" + id, tr("suspended_delete"), Icons::delete_,
                                    false, actions.remove, app_colors::errorText));
  }
  // Both buttons are there for every suspended service. Renew keeps its action while the card is
  // busy; delete has none then, nor when canDelete is false.
  if (item.isSuspended()) {
    buttons.push_back(historyButton("history-renew-" + id, tr("suspended_renew"),
                                    app_icons::autorenew, true, actions.renew));
    buttons.push_back(historyButton("history-delete-" + id, tr("suspended_delete"), Icons::delete_,
                                    false, actions.remove, app_colors::errorText));
  }
  if (!buttons.empty()) {
    rows.push_back(SizedBox(0, 12));
    rows.push_back(Wrap(std::move(buttons), {.spacing = 10, .runSpacing = 8}));
  }
  // Explains the delete button that stands above without an action. A missing canDelete does not
  // count as a refusal, which agrees with _actionsFor.
  if (item.isSuspended() && item.canDelete == false) {
    rows.push_back(historyLine("history-delete-unavailable-" + id, Icons::info,
                               tr("suspended_delete_unavailable"), app_colors::muted));
  }
  // Without events there is no divider and no toggle. The closed label gives the number of events,
  // the open one offers to hide them.
  if (!item.events.empty()) {
    rows.push_back(Divider({.space = 20, .color = kHistoryTimelineLine}));
    const std::string label =
        expanded ? tr("service_events_hide")
                 : tr("service_events_show", {{"count", std::to_string(item.events.size())}});
    rows.push_back(Align(
        {.alignment = Alignment::centerLeft(),
         .child = TextButton({.key = Key("history-events-" + id),
                              .label = label,
                              .icon = expanded ? app_icons::unfoldLess : app_icons::unfoldMore,
                              .onPressed = actions.toggle,
                              .tooltip = label,
                              .foreground = kHistoryBlue})}));
    // The rows are built only for an open card, so a long history costs nothing while folded.
    if (expanded) rows.push_back(historyTimeline(item, locale));
  }
  // Each card is a group of its own, so its buttons read as this VPN's.
  return Semantics(
      {.role = SemanticsRole::group,
       .label = place.name + " · VPN #" + id,
       .child = Container(
           {.key = Key("history-card-" + id),
            .padding = EdgeInsets::all(14),
            .decoration =
                BoxDecoration{.color = kHistoryCardFill,
                              .border = {.width = 1,
                                         .color = item.isSuspended() ? Color::argb(0xFF6B4A22)
                                                                     : Color::argb(0xFF13233F)},
                              .radius = BorderRadius::circular(16)},
            .child = Column(std::move(rows), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                              .mainAxisSize = MainAxisSize::min})})});
}

}  // namespace quelvo
