/*
 * Sorts an error text into an issue by the markers it contains, then derives the help for that
 * issue from it and the macOS major version. MacSysextActions asks macSysextOffersSettings and
 * macSysextStepsKey what to show, and its settings button goes through the list from
 * macSysextSettingsPages. An unknown version travels as nullopt, and each function that takes one
 * has its own answer for it. Nothing is kept between calls.
 */
#include "widgets/dialogs/macos_sysext_issue.h"

#include <cctype>

#include "localization/translations.h"
#include "models/wire_name_table.h"
#include "services/telemetry/app_action_events.h"
#include "widgets/basic.h"
#include "widgets/buttons/text_buttons.h"
#include "widgets/text.h"

namespace quelvo {
namespace {
bool has(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}
}  // namespace

std::optional<MacSysextIssue> macSysextIssueOf(std::string_view t) {
  if (!has(t, "SYSTEM_EXTENSION_")) return std::nullopt;
  // The order of the checks matters, as one text can hold several markers.
  // "SYSTEM_EXTENSION_ERROR: move it to /Applications" is a location issue here; tested after the
  // plain error marker it would come out as failed.
  if (has(t, "SYSTEM_EXTENSION_APP_LOCATION") ||
      (has(t, "SYSTEM_EXTENSION_ERROR") && has(t, "/Applications")))
    return MacSysextIssue::location;
  // The restart phrase counts only in a text that also holds the common prefix, because the first
  // check has already turned the others away. It too has to come before the plain error marker.
  if (has(t, "SYSTEM_EXTENSION_REBOOT_REQUIRED") || has(t, "available after the Mac restarts"))
    return MacSysextIssue::rebootRequired;
  if (has(t, "SYSTEM_EXTENSION_DENIED")) return MacSysextIssue::blocked;
  if (has(t, "SYSTEM_EXTENSION_APPROVAL_REQUIRED")) return MacSysextIssue::approval;
  if (has(t, "SYSTEM_EXTENSION_ERROR")) return MacSysextIssue::failed;
  // The prefix with an unknown ending gives no issue, just like a text without the prefix.
  return std::nullopt;
}

bool macSysextOffersSettings(MacSysextIssue issue) {
  return issue == MacSysextIssue::approval || issue == MacSysextIssue::blocked ||
         issue == MacSysextIssue::failed;
}

std::optional<std::string> macSysextStepsKey(MacSysextIssue issue, std::optional<int> major) {
  switch (issue) {
    case MacSysextIssue::approval:
      // An unknown version gets the legacy steps: 15 and up take the first text, 14 or nullopt the
      // second.
      return major && *major >= 15 ? "macos_sysext_steps_approval_15"
                                   : "macos_sysext_steps_approval_legacy";
    case MacSysextIssue::rebootRequired:
      return "macos_sysext_steps_reboot";
    case MacSysextIssue::blocked:
      return "macos_sysext_steps_blocked";
    // The location and failed issues have no steps, so MacSysextActions leaves the text out for
    // them.
    default:
      return std::nullopt;
  }
}

// Walks the runs of digits and stops at the first one followed by a dot and another digit,
// returning the part before the dot. "Build 23 macOS 15.1" gives 15, "macOS 14" falls back to its
// first run and gives 14, and a text without digits gives nullopt.
std::optional<int> macosMajorVersion(std::string_view v) {
  auto digitsAt = [&](size_t i) {
    size_t j = i;
    while (j < v.size() && std::isdigit(static_cast<unsigned char>(v[j]))) ++j;
    return j;
  };
  auto number = [&](size_t i, size_t j) -> std::optional<int> {
    // Nine digits at most fit an int (999999999), so std::stoi cannot throw for range; a longer
    // run yields nullopt.
    if (j - i > 9) return std::nullopt;
    return std::stoi(std::string(v.substr(i, j - i)));
  };
  std::optional<std::pair<size_t, size_t>> first;
  for (size_t i = 0; i < v.size();) {
    if (!std::isdigit(static_cast<unsigned char>(v[i]))) {
      ++i;
      continue;
    }
    size_t j = digitsAt(i);
    if (!first) first = {i, j};
    if (j + 1 < v.size() && v[j] == '.' && std::isdigit(static_cast<unsigned char>(v[j + 1])))
      return number(i, j);
    i = j;
  }
  if (first) return number(first->first, first->second);
  return std::nullopt;
}

std::vector<std::string> macSysextSettingsPages(std::optional<int> major) {
  const std::string login = "x-apple.systempreferences:com.apple.LoginItems-Settings.extension";
  const std::string security = "x-apple.systempreferences:com.apple.preference.security";
  // With the version unknown both pages are listed, security first. Version 15 puts the login
  // items page first, and 14 lists security alone.
  if (!major) return {security, login};
  if (*major >= 15) return {login, security};
  return {security};
}

bool openMacSysextSettings(std::optional<int> major,
                           const std::function<bool(const std::string&)>& open) {
  if (!open) return false;
  for (const auto& page : macSysextSettingsPages(major))
    if (open(page)) return true;
  return false;
}

std::string macSysextIssueName(MacSysextIssue issue) {
  // The names stand in the order of the enumerators, so a new enumerator needs its name at the
  // same position and a larger count.
  static constexpr MemberNames<5> kNames{"approval", "blocked", "failed", "location",
                                         "rebootRequired"};
  return std::string(memberName(kNames, issue, "failed"));
}

Widget MacSysextActions(MacSysextIssue issue, std::function<void()> onRetry,
                        std::optional<int> major) {
  // Reports the press before the action runs. The string it sends is the translation key of the
  // button's text, so renaming that key also changes the reported event.
  auto tapped = [issue](const std::string& key) {
    AppActionEvents::send("ui_action", {{"action", key}, {"issue", macSysextIssueName(issue)}});
  };
  // For location and rebootRequired the row holds only the button that checks again.
  Widgets row;
  if (macSysextOffersSettings(issue))
    row.push_back(TriplyTextButton({.key = Key("home-macos-sysext-settings"),
                                    .text = tr("macos_sysext_open_settings"),
                                    .onPressed = [tapped, major] {
                                      tapped("macos_sysext_open_settings");
                                      openMacSysextSettings(major);
                                    }}));
  row.push_back(TriplyTextButton({.key = Key("home-macos-sysext-retry"),
                                  .text = tr("macos_sysext_check_again"),
                                  .onPressed = [tapped, onRetry] {
                                    tapped("macos_sysext_check_again");
                                    if (onRetry) onRetry();
                                  }}));
  Widgets column{Row(
      row, {.mainAxisAlignment = MainAxisAlignment::center, .mainAxisSize = MainAxisSize::min})};
  if (auto steps = macSysextStepsKey(issue, major))
    column.push_back(Text(tr(*steps), {.key = Key("home-macos-sysext-steps"),
                                       .style = {.size = 13.0, .color = Color::argb(0xFF91A8CE)},
                                       .align = TextAlign::center}));
  return Column(column, {.mainAxisSize = MainAxisSize::min, .spacing = 8});
}

}  // namespace quelvo
