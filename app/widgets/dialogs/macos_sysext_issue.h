#pragma once
// Recognising a macOS system-extension problem in an error text, and the help offered for it. This
// system's daemon never reports such markers, so callers always get nothing here and keep their
// ordinary error handling; the functions stay so the shared pages read the same on every platform.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "widgets/element.h"

namespace quelvo {

enum class MacSysextIssue { approval, blocked, failed, location, rebootRequired };

std::optional<MacSysextIssue> macSysextIssueOf(std::string_view errorText);
bool macSysextOffersSettings(MacSysextIssue issue);
std::optional<std::string> macSysextStepsKey(MacSysextIssue issue, std::optional<int> majorVersion);
// The first dotted number of an operating system version text, else its first number.
std::optional<int> macosMajorVersion(std::string_view versionText);
// The settings pages tried, in order.
std::vector<std::string> macSysextSettingsPages(std::optional<int> majorVersion);
// Opens the first page that opens; there are no such pages here, so false.
bool openMacSysextSettings(std::optional<int> majorVersion,
                           const std::function<bool(const std::string&)>& open = nullptr);
std::string macSysextIssueName(MacSysextIssue issue);

// The help row for a recognised issue: open settings (when offered), check again, the steps text.
Widget MacSysextActions(MacSysextIssue issue, std::function<void()> onRetry,
                        std::optional<int> majorVersion = {});

}  // namespace quelvo
