#include "pages/settings/kestrix_diagnostics_sheet.h"

#include <any>
#include <optional>

#include "channels/clipboard.h"
#include "channels/plugin_registry.h"
#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "pages/settings/settings_seams.h"
#include "pages/settings/vpn_settings_seams.h"
#include "services/assistant_draft.h"
#include "services/my_vpn/kestrix/kestrix_canary.h"
#include "utils/my_navigator.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/bottom_sheet.h"
#include "widgets/buttons/pressable.h"
#include "widgets/control_row.h"
#include "widgets/controls.h"
#include "widgets/inherited.h"
#include "widgets/route.h"
#include "widgets/scroll.h"
#include "widgets/settings/kestrix_journal_entry.h"
#include "widgets/settings/settings_sheet_frame.h"
#include "widgets/settings/settings_tiles.h"

namespace quelvo {
namespace {

class KestrixDiagnosticsSheetState;

class KestrixDiagnosticsSheet
    : public StatefulOf<KestrixDiagnosticsSheet, KestrixDiagnosticsSheetState> {
 public:
  explicit KestrixDiagnosticsSheet(KestrixDiagnosticsSheetOptions o) : o(std::move(o)) {}
  KestrixDiagnosticsSheetOptions o;
  std::string typeName() const override { return "KestrixDiagnosticsSheet"; }
};

constexpr Logger kLog("KestrixDiagnosticsSheet");
constexpr const char* kMono = "DejaVu Sans Mono";
constexpr Color kChipFill = Color::argb(0xFF16233B);

Task<void> storeMode(std::string mode) {
  return vpnSettingsSeams().setKestrixDiagnosticMode(std::move(mode));
}
Task<void> clearJournal() { return vpnSettingsSeams().clearKestrixDiagnostics(); }
void openAssistant(std::string draft) { assistantDraftSeams().openWithDraft(std::move(draft)); }

std::string_view modeLabelKey(const std::string& mode) {
  if (mode == kKestrixModeU1) return TrKey("kestrix_mode_u1");
  if (mode == kKestrixModeU2) return TrKey("kestrix_mode_u2");
  return TrKey("kestrix_mode_auto");
}

// A button face whose label shrinks to fit on one line; dimmed while its button is disabled.
Widget buttonFace(IconData icon, const std::string& label, bool enabled) {
  const Color color = enabled ? Colors::white : Colors::white.withAlpha(0.35);
  return Row({Icon(icon, {.size = 18, .color = color}), SizedBox(8, 0),
              Flexible(Text(label, {.style = {.color = color}, .maxLines = 1, .scaleDown = true}))},
             {.mainAxisAlignment = MainAxisAlignment::center});
}

class KestrixDiagnosticsSheetState : public State<KestrixDiagnosticsSheet> {
 public:
  void initState() override {
    _lines = widget().o.lines;
    _mode = widget().o.mode;
  }

  Widget build(BuildContext& context) override {
    Widgets body;
    if (Widget status = _status()) body.push_back(status);
    body.push_back(_modePicker());
    body.push_back(_journal());
    const double bottom = mediaOf(context).padding.bottom;
    return SettingsSheetFrame(
        context, Key("kestrix-diagnostics-sheet"),
        Column({SettingsSheetHandle(), _header(),
                Flexible(ScrollView(
                    {.key = Key("kestrix-diagnostics-scroll"),
                     .padding = EdgeInsets::symmetric(16, 8),
                     .child = Column(body, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                            .mainAxisSize = MainAxisSize::min,
                                            .spacing = 14}),
                     .shrinkWrap = true})),
                _actions(bottom)},
               {.crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min}));
  }

 private:
  // Newest first; the empty-journal text when there is none.
  std::string _text() const {
    if (_lines.empty()) return tr("kestrix_diagnostic_empty");
    std::string text;
    for (auto it = _lines.rbegin(); it != _lines.rend(); ++it) {
      if (!text.empty()) text += '\n';
      text += *it;
    }
    return text;
  }

  Task<void> _copy() {
    const Alive alive = this->alive();
    if (auto clipboard = platformService<Clipboard>()) clipboard->writeText(_text());
    if (!alive) co_return;
    setState([this] { _copied = true; });
    Task<void> waiting = sleep(kKestrixCopiedMarkFor);
    co_await waiting;
    if (alive) setState([this] { _copied = false; });
  }

  Task<void> _clear() {
    const Alive alive = this->alive();
    const auto onClear = widget().o.onClear;
    try {
      if (onClear) {
        Task<void> clearing = onClear();
        co_await clearing;
      }
    } catch (...) {
      rethrowIfCancelled();
      kLog.debug("journal not cleared: {}", describeCurrentException().logLine());
    }
    if (alive) setState([this] { _lines.clear(); });
  }

  void _sendToOskel() {
    const std::string draft =
        kestrixDiagnosticsOskelDraft(_lines, tr("kestrix_diagnostic_oskel_intro"));
    const auto onDraft = widget().o.onDraft;
    MyNavigator::pop(context());
    if (onDraft) onDraft(draft);
  }

  Task<void> _pick(std::string mode) {
    if (mode == _mode) co_return;
    const std::string before = _mode;
    setState([&] {
      _mode = mode;
      _modeError.reset();
    });
    const auto onModeChanged = widget().o.onModeChanged;
    if (!onModeChanged) co_return;
    const Alive alive = this->alive();
    try {
      Task<void> storing = onModeChanged(mode);
      co_await storing;
    } catch (...) {
      rethrowIfCancelled();
      kLog.debug("mode not stored: {}", describeCurrentException().logLine());
      // The mark goes back: a choice that was not kept must not look chosen.
      if (alive && mounted() && _mode == mode)
        setState([&] {
          _mode = before;
          _modeError = tr("kestrix_mode_not_saved");
        });
    }
  }

  Widget _header() {
    BuildContext* at = &context();
    return Padding(
        EdgeInsets::only(16, 2, 8, 4),
        Row({Icon(app_icons::pulse, {.size = 22, .color = kSettingsAccentColor}), SizedBox(10, 0),
             Expanded(
                 Text(tr("kestrix_diagnostic"),
                      {.style = {.size = 18.0, .weight = FontWeight::bold, .color = Colors::white},
                       .maxLines = 1,
                       .overflow = TextOverflow::ellipsis})),
             IconButton({.key = Key("kestrix-diagnostics-close"),
                         .icon = Icons::close,
                         .onPressed = [at] { MyNavigator::pop(*at); },
                         .tooltip = tr("close"),
                         .foreground = kSettingsMuted})}));
  }

  // Only when the journal names a protocol or a pool.
  Widget _status() {
    const KestrixJournalReading reading = KestrixCanary::fromJournal(_lines);
    if (!reading.protocol && !reading.pool) return nullptr;
    Widgets rows;
    if (reading.protocol) {
      rows.push_back(
          Row({Container({.width = 8,
                          .height = 8,
                          .decoration = BoxDecoration{.color = kSettingsGreen, .circle = true}}),
               SizedBox(8, 0),
               Expanded(Text(
                   trArgs("kestrix_diagnostic_protocol", {*reading.protocol}),
                   {.key = Key("kestrix-diagnostics-protocol"),
                    .style = {
                        .size = 14.0, .weight = FontWeight::semiBold, .color = Colors::white}}))}));
    }
    if (reading.pool) {
      rows.push_back(
          Text(*reading.pool,
               {.key = Key("kestrix-diagnostics-pool"),
                .style = {.family = std::string(kMono), .size = 12.0, .color = kSettingsMuted},
                .selectable = true}));
    }
    return Container({.key = Key("kestrix-diagnostics-status"),
                      .padding = EdgeInsets::all(12),
                      .decoration = BoxDecoration{.color = kSettingsCardColor,
                                                  .border = {1, kSettingsCardBorder},
                                                  .radius = BorderRadius::circular(14)},
                      .child = Column(rows, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min,
                                             .spacing = 6})});
  }

  Widget _modePicker() {
    Widgets rows{
        _label(tr("kestrix_diagnostic_mode")),
        Text(tr("kestrix_force_v1_hint"), {.style = {.size = 12.0, .color = kSettingsMuted}})};
    for (const std::string& mode : kestrixDiagnosticModes()) rows.push_back(_modeOption(mode));
    if (_modeError) {
      rows.push_back(Text(*_modeError, {.key = Key("kestrix-mode-error"),
                                        .style = {.size = 12.5, .color = app_colors::errorRed}}));
    }
    return Column(rows, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                         .mainAxisSize = MainAxisSize::min,
                         .spacing = 4});
  }

  Widget _modeOption(const std::string& mode) {
    const bool chosen = mode == _mode;
    auto pick = [this, mode] { spawn(_pick(mode), "kestrix mode"); };
    return ControlRow(
        {.role = SemanticsRole::radioButton,
         .title = tr(modeLabelKey(mode)),
         .checked = chosen,
         .onToggle = pick,
         .child = Pressable(
             {.key = Key("kestrix-mode-" + mode),
              .onPressed = pick,
              .focusRadius = 10,
              .child = Padding(EdgeInsets::symmetric(4, 6),
                               Row({Radio({.selected = chosen,
                                           .onSelected = pick,
                                           .activeColor = kSettingsAccentColor}),
                                    SizedBox(10, 0),
                                    Expanded(Text(tr(modeLabelKey(mode)),
                                                  {.style = {.size = 14.0,
                                                             .weight = chosen ? FontWeight::bold
                                                                              : FontWeight::regular,
                                                             .color = Colors::white}}))}))})});
  }

  Widget _journal() {
    if (_lines.empty()) {
      return Padding(EdgeInsets::symmetric(0, 16),
                     Center(Text(tr("kestrix_diagnostic_empty"),
                                 {.key = Key("kestrix-diagnostics-empty"),
                                  .style = {.size = 13.0, .color = kSettingsMuted},
                                  .align = TextAlign::center})));
    }
    Widgets entries;
    for (auto it = _lines.rbegin(); it != _lines.rend(); ++it) {
      if (!entries.empty()) entries.push_back(Divider({.space = 9, .color = kSettingsCardBorder}));
      entries.push_back(_entry(KestrixJournalEntry::parse(*it)));
    }
    return Container({.key = Key("kestrix-diagnostics-journal"),
                      .padding = EdgeInsets::all(10),
                      .decoration = BoxDecoration{.color = kSettingsCardColor,
                                                  .border = {1, kSettingsCardBorder},
                                                  .radius = BorderRadius::circular(14)},
                      .child = Column(entries, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                .mainAxisSize = MainAxisSize::min})});
  }

  Widget _entry(const KestrixJournalEntry& entry) {
    std::vector<TextSpan> spans;
    if (entry.time) {
      spans.push_back({*entry.time + "  ",
                       {.family = std::string(kMono), .size = 11.0, .color = kSettingsMuted}});
    }
    spans.push_back({entry.message,
                     {.family = std::string(kMono),
                      .size = 12.5,
                      .weight = FontWeight::bold,
                      .color = Colors::white}});
    Widgets parts{RichText(spans, {.selectable = true})};
    if (!entry.fields.empty()) {
      Widgets chips;
      for (const auto& [key, value] : entry.fields) {
        chips.push_back(Container(
            {.padding = EdgeInsets::symmetric(6, 2),
             .decoration = BoxDecoration{.color = kChipFill, .radius = BorderRadius::circular(6)},
             .child = RichText(
                 {{key + " ",
                   {.family = std::string(kMono), .size = 11.0, .color = kSettingsMuted}},
                  {value, {.family = std::string(kMono), .size = 11.0, .color = Colors::white}}},
                 {.selectable = true})}));
      }
      parts.push_back(Wrap(chips, {.spacing = 6, .runSpacing = 4}));
    }
    return Column(parts, {.crossAxisAlignment = CrossAxisAlignment::start,
                          .mainAxisSize = MainAxisSize::min,
                          .spacing = 4});
  }

  Widget _actions(double bottomInset) {
    const bool any = !_lines.empty();
    std::function<void()> send, clear;
    if (any) {
      send = [this] { _sendToOskel(); };
      clear = [this] { spawn(_clear(), "kestrix journal clear"); };
    }
    return Padding(
        EdgeInsets::only(16, 8, 16, 12 + bottomInset),
        Column({FilledButton(
                    {.key = Key("kestrix-diagnostics-oskel"),
                     .child = buttonFace(app_icons::chat, tr("kestrix_diagnostic_send_oskel"), any),
                     .onPressed = send,
                     .expand = true}),
                Row({Expanded(_outlined(Key("kestrix-diagnostics-clear"), Icons::delete_,
                                        tr("clear"), clear)),
                     SizedBox(10, 0),
                     Expanded(_outlined(Key("kestrix-diagnostics-copy"),
                                        _copied ? Icons::check : Icons::contentCopy, tr("copy"),
                                        [this] { spawn(_copy(), "kestrix journal copy"); }))})},
               {.crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min,
                .spacing = 10}));
  }

  Widget _outlined(Key key, IconData icon, const std::string& label,
                   std::function<void()> onPressed) {
    return OutlinedButton({.key = std::move(key),
                           .child = buttonFace(icon, label, onPressed != nullptr),
                           .onPressed = std::move(onPressed),
                           .foreground = Colors::white,
                           .expand = true});
  }

  Widget _label(const std::string& text) {
    return Text(text,
                {.style = {.size = 15.0, .weight = FontWeight::bold, .color = Colors::white}});
  }

  std::vector<std::string> _lines;
  std::string _mode;
  std::optional<std::string> _modeError;
  bool _copied = false;
};

}  // namespace

const std::vector<std::string>& kestrixDiagnosticModes() {
  static const std::vector<std::string> modes{kKestrixModeAuto, kKestrixModeU1, kKestrixModeU2};
  return modes;
}

Task<void> showKestrixDiagnosticsSheet(BuildContext* context) {
  Route* around = context ? routeAround(*context) : nullptr;
  const std::weak_ptr<Route> page =
      around ? std::weak_ptr<Route>(around->weak_from_this()) : std::weak_ptr<Route>();
  std::vector<std::string> lines;
  try {
    Task<std::vector<std::string>> reading = vpnSettingsSeams().kestrixDiagnostics();
    lines = co_await reading;
  } catch (...) {
    rethrowIfCancelled();
    lines.clear();
  }
  std::string mode = kKestrixModeAuto;
  try {
    Task<std::string> readingMode = settingsSeams().kestrixDiagnosticMode();
    mode = co_await readingMode;
  } catch (...) {
    rethrowIfCancelled();
    mode = kKestrixModeAuto;
  }
  // The calling page may have gone while the journal was read.
  const std::shared_ptr<Route> shown = page.lock();
  if (!shown || !shown->isActive()) co_return;
  Task<std::optional<std::any>> showing = showModalBottomSheet(
      *context, {.builder =
                     [lines, mode](BuildContext&) {
                       return Widget(std::make_shared<KestrixDiagnosticsSheet>(
                           KestrixDiagnosticsSheetOptions{.lines = lines,
                                                          .mode = mode,
                                                          .onModeChanged = storeMode,
                                                          .onClear = clearJournal,
                                                          .onDraft = openAssistant}));
                     },
                 .name = "kestrix-diagnostics",
                 .style = {.scrollControlled = true,
                           .maxHeightFraction = kSettingsSheetMaxHeightShare,
                           .showDragHandle = false,
                           .background = Colors::transparent}});
  co_await showing;
}

}  // namespace quelvo
