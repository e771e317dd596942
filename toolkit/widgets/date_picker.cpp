/*
 * Shows a month grid in a dialog and answers the day picked. The state holds a single date, at_,
 * from which build derives the month, the grid and the focus highlight, so moving at_ past a
 * month's end turns the page. Arrow keys and the header buttons go through move, which clamps to
 * the allowed range; Enter, space and a tap go through pick, which pops the dialog with the date.
 * The calendar arithmetic rests on converting a date to a day count and back.
 */
#include "widgets/date_picker.h"

#include <unicode/calendar.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "widgets/controls.h"
#include "widgets/dialog.h"
#include "widgets/focus_traversal.h"
#include "widgets/inherited.h"
#include "widgets/semantics.h"

namespace quelvo {
namespace {

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
long daysFromCivil(int y, int m, int d) {
  // The year is counted from March, so a leap day comes last and shifts no other month. 2024-02-29
  // becomes year 2023 with doy 365, and the result is day 19782.
  y -= m <= 2;
  // Division truncates towards zero, so negative years are shifted to round down: year -1 falls in
  // era -1 with yoe 399, which keeps yoe within 0..399.
  long era = (y >= 0 ? y : y - 399) / 400;
  long yoe = y - era * 400;
  long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}
CivilDate civilFromDays(long z) {
  z += 719468;
  long era = (z >= 0 ? z : z - 146096) / 146097;
  long doe = z - era * 146097;
  // The leap days are taken out before dividing by 365. The last term matters on the final day of
  // an era: doe 146096 gives 145999 / 365 = 399, where without it the result would be 400, a year
  // too far.
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long mp = (5 * doy + 2) / 153;
  int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
}

const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                         "July",    "August",   "September", "October", "November", "December"};
const char* kWeekdays[] = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};

Widget dayButton(std::string label, Key key, bool enabled, bool selected, bool focused,
                 std::function<void()> onPick, const ThemeData& t) {
  // Selection wins over focus for the background, while for the text being disabled wins over
  // both.
  Color bg = selected ? t.primary : focused ? t.selection : Colors::transparent;
  Color fg = !enabled ? t.disabled : selected ? t.onPrimary : t.onSurface;
  // The spoken name is the key without its prefix: "day-2026-02-14" reads as "2026-02-14".
  // Initializers run in order, so the name is read before the key is moved into the
  // GestureDetector.
  return Semantics(
      {.role = SemanticsRole::button,
       .label = key.value().substr(key.value().find('-') + 1),
       .selected = selected,
       .enabled = enabled,
       .onPress = enabled ? onPick : nullptr,
       .child = GestureDetector(
           {.key = std::move(key),
            .onTap = enabled ? onPick : nullptr,
            .enabled = enabled,
            .child = SizedBox(
                {.width = 40,
                 .height = 36,
                 .child = DecoratedBox(
                     BoxDecoration{.color = bg, .stadium = true},
                     Center(Text(std::move(label), {.style = {.size = 13.0, .color = fg}})))})})});
}

class DatePickerWidget : public StatefulWidget {
 public:
  DatePickerOptions o;
  std::unique_ptr<StateBase> createState() const override;
};

class DatePickerState : public State<DatePickerWidget> {
 public:
  void initState() override {
    const auto& o = widget().o;
    // std::clamp needs first <= last. An initial date outside the range still counts as the
    // selected one in build, but the focus starts on the nearest allowed day.
    at_ = std::clamp(o.initial, o.first, o.last);
  }
  Widget build(BuildContext& context) override {
    const auto& t = themeOf(context);
    const auto& o = widget().o;
    int start = firstDayOfWeek(localeOf(context).locale);
    CivilDate first{at_.year, at_.month, 1};
    Widgets rows;
    Widgets head;
    for (int i = 0; i < 7; ++i)
      head.push_back(
          SizedBox({.width = 40,
                    .child = Center(Text(kWeekdays[(start + i) % 7],
                                         {.style = {.size = 12.0, .color = t.muted}}))}));
    rows.push_back(Row(head, {.mainAxisSize = MainAxisSize::min}));
    // Blank cells before the 1st: a month starting on Sunday (0) in a week starting on Monday (1)
    // gives (0 - 1 + 7) % 7 = 6.
    int lead = (first.weekday() - start + 7) % 7;
    int days = CivilDate::daysInMonth(at_.year, at_.month);
    // Starting at -lead puts the 1st in its column. With a lead of 6 the first row covers d =
    // -5..1, and blanks of the same size as a day button fill the places below 1 and past the last
    // day.
    for (int cell = -lead; cell < days; cell += 7) {
      Widgets week;
      for (int i = 0; i < 7; ++i) {
        int d = cell + i + 1;
        if (d < 1 || d > days) {
          week.push_back(SizedBox({.width = 40, .height = 36}));
          continue;
        }
        CivilDate day{at_.year, at_.month, d};
        week.push_back(dayButton(
            std::to_string(d), Key("day-" + day.iso()), day >= o.first && day <= o.last,
            day == o.initial, day == at_, [this, day] { pick(day); }, t));
      }
      rows.push_back(Row(week, {.mainAxisSize = MainAxisSize::min}));
    }
    // The day next to this month on either side decides whether its button works, and is also
    // where the focus lands: the last day of the previous month or the first of the next.
    CivilDate prevEnd = first.addDays(-1), nextStart = first.addDays(days);
    Widget header = Row(
        {IconButton({.key = Key("date-picker-previous"),
                     .icon = Icons::chevronLeft,
                     .onPressed = prevEnd >= o.first
                                      ? std::function<void()>([this, prevEnd] { move(prevEnd); })
                                      : nullptr,
                     .tooltip = "Previous month"}),
         Expanded(Center(Text(std::string(kMonths[at_.month - 1]) + " " + std::to_string(at_.year),
                              {.key = Key("date-picker-month"),
                               .style = {.size = 15.0, .weight = FontWeight::semiBold}}))),
         IconButton({.key = Key("date-picker-next"),
                     .icon = Icons::chevronRight,
                     .onPressed = nextStart <= o.last ? std::function<void()>(
                                                            [this, nextStart] { move(nextStart); })
                                                      : nullptr,
                     .tooltip = "Next month"})});
    // 280 is seven columns of 40, so the header is as wide as the grid below it.
    rows.insert(rows.begin(), SizedBox({.width = 280, .child = header}));
    return Focus({.debugLabel = "date-picker",
                  .autofocus = true,
                  .onKey = [this](const KeyEvent& e) { return key(e); },
                  .child = AlertDialog(
                      {.content = Column(rows, {.mainAxisSize = MainAxisSize::min, .spacing = 2}),
                       .maxWidth = 320})});
  }

 private:
  bool key(const KeyEvent& e) {
    if (!e.down) return false;
    int step = e.key == "ArrowLeft"    ? -1
               : e.key == "ArrowRight" ? 1
               : e.key == "ArrowUp"    ? -7
               : e.key == "ArrowDown"  ? 7
                                       : 0;
    // An arrow counts as handled even at the edge of the range, where the clamp in move leaves the
    // focus in place.
    if (step) return move(at_.addDays(step)), true;
    if (e.key == "Enter" || e.key == "KP_Enter" || e.key == " ") return pick(at_), true;
    return false;
  }
  void move(CivilDate d) {
    const auto& o = widget().o;
    setState([&] { at_ = std::clamp(d, o.first, o.last); });
  }
  void pick(CivilDate d) {
    // The value must be exactly a CivilDate, the type showDatePicker asks showDialog for.
    if (auto* nav = navigatorOf(context())) nav->pop(std::any(d));
  }
  CivilDate at_;
};
std::unique_ptr<StateBase> DatePickerWidget::createState() const {
  return std::make_unique<DatePickerState>();
}

}  // namespace

std::string CivilDate::iso() const {
  char b[16];
  std::snprintf(b, sizeof b, "%04d-%02d-%02d", year, month, day);
  return b;
}
CivilDate CivilDate::addDays(int n) const {
  return civilFromDays(daysFromCivil(year, month, day) + n);
}
int CivilDate::weekday() const {
  long z = daysFromCivil(year, month, day);
  // The second modulo lifts negative remainders for days before 1970: z = -5 gives -1, then 6, a
  // Saturday.
  return static_cast<int>(((z + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
}
int CivilDate::daysInMonth(int y, int m) {
  static const int n[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : n[(m - 1) % 12];
}

std::string TimeOfDay::text() const {
  char b[8];
  std::snprintf(b, sizeof b, "%02d:%02d", hour, minute);
  return b;
}

int firstDayOfWeek(const std::string& locale) {
  // A bare language says nothing about the week; a region does ("en_US" starts on Sunday).
  if (locale.find_first_of("_-") == std::string::npos) return 1;
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> cal(
      icu::Calendar::createInstance(icu::Locale(locale.c_str()), err));
  // When ICU cannot provide a calendar the answer is Monday, as for a locale without a region.
  if (U_FAILURE(err) || !cal) return 1;
  return static_cast<int>(cal->getFirstDayOfWeek(err)) - 1;  // ICU counts Sunday as 1
}

Task<std::optional<CivilDate>> showDatePicker(BuildContext& context, DatePickerOptions o) {
  // The options are captured by value, because the builder can run after this call has returned.
  return showDialog<CivilDate>(context, {.builder =
                                             [o](BuildContext&) {
                                               auto w = std::make_shared<DatePickerWidget>();
                                               w->o = o;
                                               return Widget(w);
                                             },
                                         .name = "date-picker",
                                         .barrierLabel = "Close"});
}

}  // namespace quelvo
