/*
 * Shows a dialog with a grid of hours and a grid of minutes, and answers the time chosen. Taps and
 * arrow keys both change at_ through setState, which rebuilds the title and the highlighted
 * choices. OK and Enter pop the route with at_ as its result. Nothing outside the dialog changes
 * before that.
 */
#include <algorithm>
#include <memory>

#include "widgets/controls.h"
#include "widgets/date_picker.h"
#include "widgets/dialog.h"
#include "widgets/focus_traversal.h"
#include "widgets/inherited.h"
#include "widgets/semantics.h"

namespace quelvo {
namespace {

constexpr int kMinuteStep = 5;

// One choice of a grid, filled with the primary colour when on. The same callback serves the
// semantics press and the pointer tap, so assistive tools and the mouse do the same thing.
Widget choice(const std::string& label, Key key, bool on, std::function<void()> onTap,
              const ThemeData& t) {
  return Semantics(
      {.role = SemanticsRole::button,
       .label = label,
       .selected = on,
       .onPress = onTap,
       .child = GestureDetector(
           {.key = std::move(key),
            .onTap = onTap,
            .child = SizedBox(
                {.width = 40,
                 .height = 32,
                 .child = DecoratedBox(
                     BoxDecoration{.color = on ? t.primary : Colors::transparent, .stadium = true},
                     Center(
                         Text(label, {.style = {.size = 13.0,
                                                .color = on ? t.onPrimary : t.onSurface}})))})})});
}

class TimePickerWidget : public StatefulWidget {
 public:
  TimePickerOptions o;
  std::unique_ptr<StateBase> createState() const override;
};

class TimePickerState : public State<TimePickerWidget> {
 public:
  void initState() override {
    at_ = widget().o.initial;
    // Brings an out-of-range initial time into the day, so 24:70 starts as 23:59. The steps in key
    // rely on this range.
    at_.hour = std::clamp(at_.hour, 0, 23), at_.minute = std::clamp(at_.minute, 0, 59);
  }
  Widget build(BuildContext& context) override {
    const auto& t = themeOf(context);
    // Lays values out six to a row: 24 hours make four rows and the 12 regular minutes two. An
    // extra minute goes on a third row, added by the check after the loop.
    auto grid = [&](std::vector<int> values, bool hours) {
      Widgets rows, row;
      for (int v : values) {
        bool on = hours ? v == at_.hour : v == at_.minute;
        std::string label = (v < 10 ? "0" : "") + std::to_string(v);
        row.push_back(choice(
            hours ? label + ":00" : ":" + label,
            Key((hours ? "hour-" : "minute-") + std::to_string(v)), on,
            [this, v, hours] { setState([&] { (hours ? at_.hour : at_.minute) = v; }); }, t));
        // A moved-from vector has no promised contents, so clear makes row empty before the next
        // value goes in.
        if (row.size() == 6)
          rows.push_back(Row(std::move(row), {.mainAxisSize = MainAxisSize::min})), row.clear();
      }
      if (!row.empty()) rows.push_back(Row(std::move(row), {.mainAxisSize = MainAxisSize::min}));
      return Column(std::move(rows), {.mainAxisSize = MainAxisSize::min});
    };
    std::vector<int> hours, minutes;
    for (int h = 0; h < 24; ++h) hours.push_back(h);
    for (int m = 0; m < 60; m += kMinuteStep) minutes.push_back(m);
    // An initial minute off the five-minute step gets its own choice, sorted into place: 7 stands
    // between 05 and 10. It is taken from the options and not from at_, so it stays on offer after
    // another minute is picked.
    if (widget().o.initial.minute % kMinuteStep) {
      minutes.push_back(widget().o.initial.minute);
      std::sort(minutes.begin(), minutes.end());
    }
    return Focus(
        {.debugLabel = "time-picker",
         .autofocus = true,
         .onKey = [this](const KeyEvent& e) { return key(e); },
         .child = AlertDialog(
             {.title = at_.text(),
              .content = Column({grid(hours, true), grid(minutes, false)},
                                {.mainAxisSize = MainAxisSize::min, .spacing = 12}),
              .actions = {TextButton(
                  {.key = Key("time-picker-ok"), .label = "OK", .onPressed = [this] { pick(); }})},
              .maxWidth = 320})});
  }

 private:
  // Up and down step the hour, left and right the minute.
  bool key(const KeyEvent& e) {
    // Key releases are left alone, so one stroke steps once.
    if (!e.down) return false;
    // Adding a full turn before the remainder keeps it from going negative: hour 0 - 1 becomes 23,
    // and minute 3 - 5 becomes 58. Minutes wrap without carrying, so 10:55 plus a step is 10:00.
    auto set = [&](int h, int m) { setState([&] { at_ = {(h + 24) % 24, (m + 60) % 60}; }); };
    if (e.key == "ArrowUp") return set(at_.hour - 1, at_.minute), true;
    if (e.key == "ArrowDown") return set(at_.hour + 1, at_.minute), true;
    if (e.key == "ArrowLeft") return set(at_.hour, at_.minute - kMinuteStep), true;
    if (e.key == "ArrowRight") return set(at_.hour, at_.minute + kMinuteStep), true;
    if (e.key == "Enter" || e.key == "KP_Enter") return pick(), true;
    return false;
  }
  void pick() {
    // The any must hold a TimeOfDay, the type showTimePicker asks showDialog for. Without a
    // navigator nothing happens.
    if (auto* nav = navigatorOf(context())) nav->pop(std::any(at_));
  }
  TimeOfDay at_;
};
std::unique_ptr<StateBase> TimePickerWidget::createState() const {
  return std::make_unique<TimePickerState>();
}

}  // namespace

Task<std::optional<TimeOfDay>> showTimePicker(BuildContext& context, TimePickerOptions o) {
  // The builder keeps its own copy of the options, because the parameter is gone once this
  // function has returned.
  return showDialog<TimeOfDay>(context, {.builder =
                                             [o](BuildContext&) {
                                               auto w = std::make_shared<TimePickerWidget>();
                                               w->o = o;
                                               return Widget(w);
                                             },
                                         .name = "time-picker",
                                         .barrierLabel = "Close"});
}

}  // namespace quelvo
