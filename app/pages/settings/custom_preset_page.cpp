/*
 * Edits one custom traffic preset as a name and a free text of targets, and hands the finished
 * preset back as the result of closing the page. The text is the only store for the targets: it is
 * split into normalized, distinct lines whenever they are needed, and chips write their targets
 * back into it. Saving checks both fields, shows the problems beside them and closes the page only
 * when there are none. Deleting runs the caller's callback and closes without a preset.
 */
#include "pages/settings/custom_preset_page.h"

#include <algorithm>

#include "foundation/regex.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "pages/split/location_split_page.h"
#include "utils/my_navigator.h"
#include "widgets/basic.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/controls.h"
#include "widgets/others/primary_background.h"
#include "widgets/quelvo_app_bar.h"
#include "widgets/scroll.h"
#include "widgets/split/location_split_theme.h"
#include "widgets/texts/texts.h"

namespace quelvo {
namespace {

constexpr double kMaxWidth = 720;
// Shows each accepted form once, using names and address ranges reserved for documentation, so the
// hint points at no real site.
constexpr const char* kExampleTargets =
    "example.com\n*.example.org\n203.0.113.7\n203.0.113.0/24\n2001:db8::/32";

// A run of spaces, line breaks, commas and semicolons counts as one break, so pasted lists in
// several styles split alike. Compiled on first use and kept, as the split is repeated often.
const Regex& separators() {
  static const Regex r = Regex::compile(R"([\s,;]+)").value();
  return r;
}

// Puts a break between lines but none at the end, so the text field does not gain an empty last
// line.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) {
    if (!out.empty()) out += "\n";
    out += l;
  }
  return out;
}

Widget formatLine(const std::string& example, const std::string& key) {
  return Row(
      {Text(example, {.style = {.family = "monospace",
                                .size = 13,
                                .weight = FontWeight::semiBold,
                                .color = SplitColors::accent}}),
       Flexible(Text(" — " + tr(key), {.style = {.size = 13, .color = SplitColors::muted}}))},
      {.crossAxisAlignment = CrossAxisAlignment::start});
}

}  // namespace

// Walks the text from separator to separator and keeps the first appearance of each target. For
// "a.com, b.com;a.com" the breaks lie at 5 to 7 and 12 to 13, so the pieces are a.com, b.com and
// a.com again; the last is dropped as a duplicate.
std::vector<std::string> customPresetLines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  auto take = [&](size_t end) {
    // Separators at the start or end of the text leave a piece of zero length, which is not a
    // target.
    if (end <= start) return;
    std::string line = LocationSplitPage::normalizeTarget(text.substr(start, end - start));
    // Compared after normalizing, so two spellings that normalize to the same target are kept
    // once.
    if (std::find(out.begin(), out.end(), line) == out.end()) out.push_back(std::move(line));
  };
  for (const auto& m : separators().matchAll(text)) {
    take(m.start());
    start = m.end();
  }
  // The last piece has no separator behind it and would be lost without this call.
  take(text.size());
  return out;
}

std::unique_ptr<StateBase> CustomPresetPage::createState() const {
  return std::make_unique<CustomPresetPageState>();
}

Widget MakeCustomPresetPage(std::optional<TrafficPreset> preset, std::function<void()> onDelete) {
  return make<CustomPresetPage>(std::move(preset), std::move(onDelete));
}

// Without a preset both fields stay empty. With one, networks are listed before domains, so the
// order in which the user once typed them is not kept across an edit.
void CustomPresetPageState::initState() {
  if (const auto& p = widget().preset) {
    name_.setText(p->name);
    std::vector<std::string> targets = p->networks;
    targets.insert(targets.end(), p->domains.begin(), p->domains.end());
    targets_.setText(joined(targets));
  }
}

void CustomPresetPageState::dispose() {
  name_.clear();
  targets_.clear();
}

// Returns the first bad line only, since the error text has room for one. An empty list has no bad
// line and gives nullopt, so the caller must check for emptiness itself.
std::optional<std::string> CustomPresetPageState::invalidLine() const {
  for (const auto& line : lines()) {
    if (!LocationSplitPage::isValidTarget(line)) return line;
  }
  return std::nullopt;
}

// Both fields are judged before anything is shown, so a missing name and a bad target appear
// together.
void CustomPresetPageState::_save() {
  const std::string name = trimText(name_.text());
  const std::vector<std::string> all = lines();
  std::optional<std::string> nameProblem, targetsProblem;
  if (name.empty()) nameProblem = tr("location_split_required");
  if (auto bad = invalidLine()) {
    targetsProblem = trArgs("location_split_invalid_line", {*bad});
  } else if (all.empty() || all.size() > kCustomPresetMaxTargets) {
    targetsProblem = tr("location_split_invalid");
  }
  // Also runs when all is well, because assigning nullopt removes the messages of an earlier
  // attempt.
  setState([&] {
    nameError = nameProblem;
    targetsError = targetsProblem;
  });
  if (nameProblem || targetsProblem) return;
  std::string id;
  if (widget().preset) {
    // An edited preset keeps its id, so the result still refers to the same preset.
    id = widget().preset->id;
  } else {
    // A new preset takes its id from the wall clock in microseconds: 1.5 s after the epoch would
    // give "custom:1500000".
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            scheduler().wallNow().time_since_epoch())
                            .count();
    id = "custom:" + std::to_string(micros);
  }
  // The lines passed the check, so each is a network or a domain.
  TrafficPreset preset = composedTrafficPreset(std::move(id), name, all);
  MyNavigator::pop(context(), preset);
}

// Adds to what the user has typed and replaces none of it. With a.com in the field, a chip holding
// a.com and b.com leaves a.com and b.com. The size limit is not checked here but on saving.
void CustomPresetPageState::_applyChip(const SplitTunnelPreset& preset) {
  setState([&] {
    // A name the user has typed stays; one made only of spaces counts as blank and is replaced.
    if (trimText(name_.text()).empty()) name_.setText(tr(preset.nameKey));
    std::vector<std::string> all = lines();
    for (const auto& target : preset.targets) {
      if (std::find(all.begin(), all.end(), target) == all.end()) all.push_back(target);
    }
    // Rewrites the whole field with one target per line, whatever separators it held before.
    targets_.setText(joined(all));
  });
}

Widget CustomPresetPageState::_formatHelp() {
  return Container(
      {.key = Key("location-split-format-help"),
       .padding = EdgeInsets::all(14),
       .decoration = BoxDecoration{.color = SplitColors::card,
                                   .border = {1, SplitColors::outline},
                                   .radius = BorderRadius::circular(14)},
       .child = Column(
           {Text(tr("location_split_format_title"),
                 {.style = {.size = 14, .weight = FontWeight::semiBold, .color = Colors::white}}),
            formatLine("example.com", "location_split_format_domain"),
            formatLine("*.example.com", "location_split_format_wildcard"),
            formatLine("203.0.113.7", "location_split_format_ip"),
            formatLine("203.0.113.0/24 · 2001:db8::/32", "location_split_format_subnet"),
            Text(tr("location_split_format_note"),
                 {.style = {.size = 12, .color = SplitColors::muted, .height = 1.35}})},
           {.crossAxisAlignment = CrossAxisAlignment::stretch,
            .mainAxisSize = MainAxisSize::min,
            .spacing = 6})});
}

Widget CustomPresetPageState::_chips() {
  Widgets chips;
  std::vector<SplitTunnelPreset> all = oneClickSplitTunnelPresets();
  const auto& ru = russianSplitTunnelPresets();
  // The Russian presets are appended to a local copy, so they come after the one-click ones and
  // the shared lists stay untouched.
  all.insert(all.end(), ru.begin(), ru.end());
  for (const auto& preset : all) {
    // The handler captures the preset by value, because the local list it comes from is gone once
    // build returns.
    chips.push_back(Chip({.key = Key("custom-preset-chip-" + preset.id),
                          .label = tr(preset.nameKey),
                          .onSelected = [this, preset] { _applyChip(preset); }}));
  }
  return Column(
      {Text(tr("split_tunnel_quick_presets_label"),
            {.style = {.size = 13, .color = SplitColors::muted}}),
       SizedBox(0, 8), Wrap(std::move(chips), {.spacing = 8, .runSpacing = 8})},
      {.crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min});
}

Widget CustomPresetPageState::build(BuildContext& context) {
  BuildContext* at = &context;
  const bool editing = widget().preset.has_value();
  Widgets actions;
  // Shown only if the caller supplied a way to delete.
  if (widget().onDelete) {
    actions.push_back(IconButton({.key = Key("custom-preset-delete-button"),
                                  .icon = Icons::delete_,
                                  .onPressed =
                                      [this, at] {
                                        // The callback runs before the page closes, and the pop
                                        // carries no preset, unlike the one in _save.
                                        if (widget().onDelete) widget().onDelete();
                                        MyNavigator::pop(*at);
                                      },
                                  .tooltip = tr("location_split_delete"),
                                  .foreground = SplitColors::red}));
  }
  Widget bar = QuelvoAppBar({.title = AppBarTitleText(tr(editing ? "location_split_edit_custom"
                                                                 : "location_split_custom")),
                             .actions = std::move(actions),
                             .centerTitle = false});
  // An empty error text stands for "no problem", which is how a cleared nameError or targetsError
  // reaches the field.
  Widgets form{TextField({.key = Key("custom-preset-name"),
                          .controller = &name_,
                          .label = tr("location_split_name"),
                          .errorText = nameError.value_or(""),
                          .maxLength = kCustomPresetNameMax}),
               TextField({.key = Key("custom-preset-targets"),
                          .controller = &targets_,
                          .label = tr("location_split_networks"),
                          .hint = kExampleTargets,
                          .errorText = targetsError.value_or(""),
                          .keyboard = KeyboardKind::multiline,
                          .showCounter = false,
                          .minLines = 8,
                          .maxLines = 16}),
               _formatHelp(),
               FilledButton({.key = Key("custom-preset-save"),
                             .child = Text(tr("save"), {.style = {.size = 16,
                                                                  .weight = FontWeight::semiBold,
                                                                  .color = Colors::white}}),
                             .onPressed = [this] { _save(); },
                             .background = SplitColors::accent.withAlpha(0.9),
                             .height = 48,
                             .expand = true,
                             .radius = BorderRadius::circular(14)}),
               _chips()};
  Widget content = Align(
      {.alignment = Alignment::topCenter(),
       .child = ConstrainedBox(
           {.maxWidth = kMaxWidth,
            .child = Column(std::move(form), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                              .mainAxisSize = MainAxisSize::min,
                                              .spacing = 14})})});
  return PrimaryBackground(
      Column({bar, Expanded(ScrollView({.key = Key("custom-preset-scroll"),
                                        .padding = EdgeInsets::only(16, 8, 16, 24),
                                        .child = std::move(content)}))},
             {.crossAxisAlignment = CrossAxisAlignment::stretch}),
      BgType::simple, Key("custom-preset-page"));
}

}  // namespace quelvo
