/*
 * Turns a split scheme into display texts and draws them as a header and rows with exit marks.
 * splitSchemeTexts makes all the wording, and SplitSchemeLines pairs its result with the exits by
 * position. That pairing rests on one text per line, in the same order, after the header.
 */
#include "widgets/split/split_scheme_lines.h"

#include "localization/translations.h"
#include "models/service_location_label.h"
#include "widgets/basic.h"
#include "widgets/home/sheet/vpn_split_exits_line.h"
#include "widgets/split/location_split_theme.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

// "directly", else the exit's place and its city joined by " · ".
std::string where(const SplitExit& exit, const std::string& language) {
  // A direct exit is settled first, so its label is never asked for. An exit without a label gives
  // an empty text.
  if (exit.direct) return tr("split_exit_direct");
  const std::optional<ServiceLocationLabel> label = exit.label(language);
  if (!label) return {};
  if (label->city && !label->city->empty()) return label->name + " · " + *label->city;
  return label->name;
}

// Prefers the preset's name in the given language. A rule without a preset, or whose preset is not
// in the list, is named by its number.
std::string ruleName(const SplitLine& line, int number, const std::vector<TrafficPreset>& presets,
                     const std::string& language) {
  if (line.presetId) {
    for (const TrafficPreset& p : presets)
      if (p.id == *line.presetId) return p.localizedName(language);
  }
  return trArgs("split_exit_rule_n", {std::to_string(number)});
}

}  // namespace

std::vector<std::string> splitSchemeTexts(const SplitExits& exits,
                                          const std::vector<TrafficPreset>& presets) {
  const std::string language = Translations::language();
  // Stays empty without a service; otherwise the city is preferred over the location's name.
  std::string entry;
  if (exits.service) {
    const ServiceLocationLabel label = serviceLocationLabel(*exits.service, language);
    entry = label.city && !label.city->empty() ? *label.city : label.name;
  }
  std::vector<std::string> out{trArgs("split_exit_connect", {entry})};
  // Counts rule lines only, and counts those named by a preset too. For a preset rule, a rest line
  // and an unnamed rule, the last one gets number 2.
  int rules = 0;
  for (const SplitLine& line : exits.lines) {
    switch (line.kind) {
      case SplitLineKind::rule:
        ++rules;
        out.push_back(ruleName(line, rules, presets, language) + " — " +
                      where(line.exit, language));
        break;
      case SplitLineKind::rest:
        out.push_back(trArgs("split_exit_rest_full", {where(line.exit, language)}));
        break;
      case SplitLineKind::ruSites: {
        const std::optional<ServiceLocationLabel> label = line.exit.label(language);
        // An empty text is added even without a label; skipping it would shift the later texts
        // onto the wrong marks.
        out.push_back(label ? trArgs("split_exit_ru_sites", {label->name}) : std::string());
        break;
      }
    }
  }
  return out;
}

Widget SplitSchemeLines(SplitSchemeLinesOptions o) {
  const std::vector<std::string> texts = splitSchemeTexts(o.exits, o.presets);
  // The header is always there, so front() is valid even for a scheme without lines.
  Widgets column{
      Text(texts.front(),
           {.key = Key("split-scheme-header"),
            .style = {.size = 14, .weight = FontWeight::semiBold, .color = Colors::white}})};
  for (size_t i = 0; i < o.exits.lines.size(); ++i) {
    // Text 0 is the header, so line i takes text i + 1.
    column.push_back(
        Row({VpnSplitExitMark(o.exits.lines[i].exit), SizedBox(8, 0),
             Expanded(Text(texts[i + 1], {.style = {.size = 13, .color = SplitColors::muted}}))},
            {.key = Key("split-scheme-line-" + std::to_string(i))}));
  }
  return Column(std::move(column), {.key = o.key.empty() ? Key("split-scheme-lines") : o.key,
                                    .crossAxisAlignment = CrossAxisAlignment::stretch,
                                    .mainAxisSize = MainAxisSize::min,
                                    .spacing = 6});
}

}  // namespace quelvo
