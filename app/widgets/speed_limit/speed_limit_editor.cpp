/*
 * Lets a user choose a speed cap mode, type Mbps per direction and save through the host's
 * callback. The state object owns the mode, both texts and the save status, and build draws from
 * them. Pressing save runs _save, which asks _value for a complete limit: without one it only
 * turns on error messages, with one it starts the coroutine _send. That awaits the callback and
 * writes the outcome back only if the state still exists and its generation number is unchanged.
 */
#include "widgets/speed_limit/speed_limit_editor.h"

#include <algorithm>
#include <exception>

#include "foundation/lifetime.h"
#include "foundation/log.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/controls.h"
#include "widgets/semantics.h"
#include "widgets/signal_colors.h"
#include "widgets/text.h"
#include "widgets/text_field.h"
#include "widgets/text_input_formatter.h"
#include "widgets/tv/tv_focus.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {

class SpeedLimitEditorState;

class SpeedLimitEditor : public StatefulOf<SpeedLimitEditor, SpeedLimitEditorState> {
 public:
  SpeedLimitEditorOptions o;
  std::string typeName() const override { return "SpeedLimitEditor"; }
};

constexpr Logger kSpeedLimitEditorLog("SPEED");

std::string speedLimitFieldText(std::optional<int64_t> kbps) {
  return kbps ? speedLimitKbpsToMbps(*kbps) : std::string();
}

class SpeedLimitEditorState : public quelvo::State<SpeedLimitEditor> {
 public:
  void initState() override {
    const auto& o = widget().o;
    const auto& modes = o.modes;
    // A mode the host does not offer would leave no button selected, so the first offered one
    // replaces it: modes {unlimited, limit} with a value of inherit start in unlimited. An empty
    // list has no front(), so the value's own mode stays.
    const bool allowed = std::find(modes.begin(), modes.end(), o.value.mode) != modes.end();
    _mode = allowed || modes.empty() ? o.value.mode : modes.front();
    _download.setText(speedLimitFieldText(o.value.downloadKbps));
    _upload.setText(speedLimitFieldText(o.value.uploadKbps));
  }
  // A new value from the host after the start leaves the mode and the texts as typed.
  void dispose() override { ++_generation; }

  Widget build(BuildContext&) override;

 private:
  std::string _key(const std::string& part) const { return widget().o.keyPrefix + "-" + part; }

  std::string _modeLabel(SpeedLimitMode mode) const {
    switch (mode) {
      case SpeedLimitMode::limit:
        return tr("speed_limit_mode_limit");
      case SpeedLimitMode::unlimited:
        return tr("speed_limit_mode_unlimited");
      case SpeedLimitMode::inherit:
        break;
    }
    return widget().o.inheritLabel.value_or(tr("speed_limit_mode_inherit_guest"));
  }

  // Typed texts and _submitted survive a change of mode, so going back to limit shows the fields
  // as they were. Error and saved messages are dropped, as they belong to the earlier choice.
  void _select(SpeedLimitMode mode) {
    if (_saving) return;
    setState([&] {
      _mode = mode;
      _error.reset();
      _saved.reset();
    });
  }

  // setState runs even when no message changes, because _field works out its error from the
  // controller's text during build. A failure reported by the host stays until the next save press
  // or mode change.
  void _typed() {
    setState([this] {
      _saved.reset();
      if (_error == tr("speed_limit_err_empty")) _error.reset();
    });
  }

  // Gives none when the input cannot be sent yet. Modes other than limit ignore the texts; limit
  // needs both fields free of errors and at least one cap, so a download cap alone is valid and
  // leaves uploadKbps unset.
  std::optional<SpeedLimit> _value() const {
    if (_mode != SpeedLimitMode::limit) return SpeedLimit{_mode, std::nullopt, std::nullopt};
    if (speedLimitFieldError(_download.text()) || speedLimitFieldError(_upload.text()))
      return std::nullopt;
    const auto down = speedLimitMbpsToKbps(_download.text());
    const auto up = speedLimitMbpsToKbps(_upload.text());
    if (!down && !up) return std::nullopt;
    return SpeedLimit{SpeedLimitMode::limit, down, up};
  }

  // The _saving guard keeps a second press from starting another send while one is running.
  void _save() {
    if (_saving) return;
    const auto value = _value();
    if (!value) {
      setState([this] {
        // From here on blank fields are checked as well, and nothing sets the flag back.
        _submitted = true;
        _saved.reset();
        // Two blank fields, spaces included, get one message for the whole form. Otherwise the
        // fields' own error texts do the telling, and an older message is cleared.
        const bool blank = trimText(_download.text()).empty() && trimText(_upload.text()).empty();
        if (_mode == SpeedLimitMode::limit && blank) {
          _error = tr("speed_limit_err_empty");
        } else {
          _error.reset();
        }
      });
      return;
    }
    spawn(_send(*value), "speed limit save");
  }

  Task<void> _send(SpeedLimit value) {
    // Gives this send its own number; dispose raises the counter, so a send still waiting at that
    // point no longer matches.
    const int64_t generation = ++_generation;
    setState([this] {
      _saving = true;
      _error.reset();
      _saved.reset();
    });
    // The callback is copied into the coroutine, since the widget that holds it may be replaced or
    // removed during the await.
    const SpeedLimitSaveAction action = widget().o.onSave;
    // Has to be taken before the await: afterwards it is what tells whether `this` may still be
    // touched.
    const Alive alive = this->alive();
    std::optional<std::string> failure;
    if (action) {
      // Covers both the call that makes the task and the await, so a std::exception from either
      // becomes a failure text and does not leave _saving set.
      try {
        auto saving = action(value);
        failure = co_await saving;
      } catch (const std::exception& e) {
        kSpeedLimitEditorLog.info("speed limit save failed: {}", e.what());
        failure = tr("unexpected_error");
      }
    }
    // alive comes first because mounted() and _generation belong to an object that may already be
    // destroyed; || stops at the first true test.
    if (!alive || !mounted() || generation != _generation) co_return;
    setState([&] {
      _saving = false;
      // No failure text means success, so one result never shows an error and the saved text
      // together.
      _error = failure;
      if (!failure) _saved = tr("speed_limit_saved");
    });
  }

  // Semantics and GestureDetector both lead to _select. The detector stays active during a save,
  // when the guard in _select drops the tap. The drawn text is excluded because the semantics node
  // already carries the label.
  Widget _modeButton(SpeedLimitMode mode) {
    const bool selected = mode == _mode;
    const std::string label = _modeLabel(mode);
    return Expanded(Semantics(
        {.key = Key(_key("mode-" + std::string(speedLimitModeName(mode)))),
         .role = SemanticsRole::button,
         .label = label,
         .selected = selected,
         .enabled = !_saving,
         .onPress = [this, mode] { _select(mode); },
         .child = GestureDetector(
             {.onTap = [this, mode] { _select(mode); },
              .child = Container(
                  {.height = 40.0,
                   .decoration = BoxDecoration{.color = selected ? app_colors::accent
                                                                 : app_colors::noticeSurface,
                                               .border = {1, app_colors::accent.withOpacity(0.6)},
                                               .radius = BorderRadius::circular(10)},
                   .alignment = Alignment::center(),
                   .child = ExcludeSemantics(
                       Text(label, {.style = {.size = 13.0, .color = Colors::white},
                                    .maxLines = 1,
                                    .overflow = TextOverflow::ellipsis}))})})}));
  }

  Widget _field(const std::string& part, const char* labelKey, TextEditingController& controller) {
    const std::string& text = controller.text();
    std::string errorText;
    // A blank field shows no error until a save has been refused; a field with text is checked at
    // each build.
    if (!trimText(text).empty() || _submitted) {
      if (auto error = speedLimitFieldError(text)) errorText = speedLimitInputErrorText(*error);
    }
    // The formatter rules out a minus sign but not a text such as "1.2.3", which is left to
    // speedLimitFieldError. The field holds the controller's address, so the controller must
    // outlive it.
    return Expanded(TextField({.key = Key(_key(part)),
                               .controller = &controller,
                               .label = tr(labelKey),
                               .errorText = errorText,
                               .keyboard = KeyboardKind::number,
                               .formatters = {allowOnly(CharClass::digits() | CharClass::of(".,"))},
                               .enabled = !_saving,
                               .onChanged = [this](const std::string&) { _typed(); }}));
  }

  SpeedLimitMode _mode = SpeedLimitMode::unlimited;
  TextEditingController _download, _upload;
  bool _saving = false;
  bool _submitted = false;
  std::optional<std::string> _error, _saved;
  int64_t _generation = 0;
};

Widget SpeedLimitEditorState::build(BuildContext&) {
  Widgets buttons;
  for (const auto mode : widget().o.modes) {
    if (!buttons.empty()) buttons.push_back(SizedBox(8, 0));
    buttons.push_back(_modeButton(mode));
  }
  Widgets rows{Row(buttons)};
  if (_mode == SpeedLimitMode::limit) {
    rows.push_back(SizedBox(0, 12));
    rows.push_back(Row({_field("download", "speed_limit_download", _download), SizedBox(12, 0),
                        _field("upload", "speed_limit_upload", _upload)},
                       {.crossAxisAlignment = CrossAxisAlignment::start}));
    rows.push_back(SizedBox(0, 6));
    rows.push_back(Text(tr("speed_limit_empty_direction_hint"),
                        {.style = {.size = 12.0, .color = app_colors::mutedSoft}}));
  }
  if (_error) {
    rows.push_back(SizedBox(0, 8));
    rows.push_back(Text(*_error, {.key = Key(_key("error")),
                                  .style = {.size = 13.0, .color = signal_colors::failure}}));
  }
  if (_saved) {
    rows.push_back(SizedBox(0, 8));
    rows.push_back(Text(*_saved, {.key = Key(_key("saved")),
                                  .style = {.size = 13.0, .color = signal_colors::confirmed}}));
  }
  rows.push_back(SizedBox(0, 12));
  // The spinner takes over the button's key and its height of 44, so the editor keeps its size and
  // the key stays findable while a save runs.
  if (_saving) {
    rows.push_back(Semantics({.key = Key(_key("save")),
                              .label = tr("save"),
                              .enabled = false,
                              .child = SizedBox(0, 44, Center(Spinner({.size = 20})))}));
  } else {
    rows.push_back(FilledButton({.key = Key(_key("save")),
                                 .label = tr("save"),
                                 .onPressed = [this] { _save(); },
                                 .background = app_colors::accent,
                                 .height = 44.0,
                                 .expand = true}));
  }
  return Column(
      rows, {.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min});
}

}  // namespace

std::string speedLimitInputErrorText(SpeedLimitInputError error) {
  return tr(error == SpeedLimitInputError::range ? "speed_limit_err_range"
                                                 : "speed_limit_err_invalid");
}

Widget MakeSpeedLimitEditor(SpeedLimitEditorOptions options) {
  return widgetWithOptions<SpeedLimitEditor>(std::move(options));
}

// The full label goes to semantics, so one cut by the ellipsis is still announced whole, and
// excluding the drawn text avoids a repeat.
Widget SpeedLimitBadge(std::string label, Key key) {
  return Semantics(
      {.key = key,
       .label = label,
       .child = ExcludeSemantics(Container(
           {.padding = EdgeInsets::symmetric(8, 3),
            .decoration = BoxDecoration{.color = app_colors::violet.withOpacity(0.12),
                                        .border = {1, app_colors::violet.withOpacity(0.6)},
                                        .stadium = true},
            .child =
                Row({Icon(app_icons::speed, {.size = 13.0, .color = app_colors::violet}),
                     SizedBox(4, 0),
                     Flexible(Text(label, {.style = {.size = 11.5, .color = app_colors::violet},
                                           .maxLines = 1,
                                           .overflow = TextOverflow::ellipsis}))},
                    {.mainAxisSize = MainAxisSize::min})}))});
}

Widget SpeedLimitKestrixNote(Key key) {
  return Container(
      {.key = key,
       .padding = EdgeInsets::all(10),
       .decoration = BoxDecoration{.color = app_colors::accent.withOpacity(0.10),
                                   .border = {1, app_colors::accent.withOpacity(0.4)},
                                   .radius = BorderRadius::circular(10)},
       .child = Row({Icon(Icons::info, {.size = 16.0, .color = app_colors::accent}), SizedBox(8, 0),
                     Expanded(Text(tr("speed_limit_kestrix_only"),
                                   {.style = {.size = 12.5, .color = Colors::white}}))},
                    {.crossAxisAlignment = CrossAxisAlignment::start})});
}

// An empty function selects the plain text, so there is no focus stop or tap target without
// something to run.
Widget SpeedLimitRecreateHint(std::function<void()> onRecreate, Key key) {
  const std::string text = tr("speed_limit_recreate_hint");
  if (!onRecreate) {
    return Text(text, {.key = key, .style = {.size = 12.0, .color = app_colors::mutedSoft}});
  }
  // A clear fill makes the whole line take the tap, not only its glyphs.
  return MakeTvFocusable(
      {.key = key,
       .child = Container(
           {.color = Colors::transparent,
            .child = Row({Icon(app_icons::restart, {.size = 14.0, .color = signal_colors::pending}),
                          SizedBox(6, 0),
                          Flexible(Text(text, {.style = {.size = 12.0,
                                                         .weight = FontWeight::bold,
                                                         .color = signal_colors::pending,
                                                         .underline = true}}))},
                         {.mainAxisSize = MainAxisSize::min})}),
       .onTap = std::move(onRecreate),
       .radius = 6,
       .semanticLabel = text});
}

}  // namespace quelvo
