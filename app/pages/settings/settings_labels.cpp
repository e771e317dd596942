/*
 * Turns settings state into short display texts, each with a fallback for a missing or unknown
 * value, without keeping state of its own.
 */
#include "pages/settings/settings_labels.h"

#include "localization/app_languages.h"
#include "localization/ascii_trim.h"
#include "localization/locale_tag.h"
#include "localization/text_case.h"
#include "localization/translations.h"
#include "widgets/update/update_texts.h"

namespace quelvo {
namespace {}  // namespace

std::string settingsLanguageLabel(const std::string& localeName) {
  const std::string code = canonicalLanguageCode(localeName);
  for (const auto& language : appLanguages()) {
    if (language.code == code) return std::string(language.nativeName);
  }
  return upperAscii(code);
}

std::string settingsAboutSubtitle(const std::string& version) {
  // Trimmed before the empty test, so a label of nothing but blanks also gets the plain subtitle.
  const std::string label = trimAscii(updateVersionLabel(version), kLineBlanks);
  if (label.empty()) return tr("about_app_subtitle");
  return tr("about_app_subtitle_version", {{"version", label}});
}

std::string settingsAboutVersionBadge(const std::string& version) {
  // Without a '+', find returns npos and substr takes the whole text: "1.4.2+87" and "1.4.2" both
  // give "v1.4.2", while "+87" gives no badge.
  const std::string marketing = trimAscii(version.substr(0, version.find('+')), kLineBlanks);
  return marketing.empty() ? std::string() : "v" + marketing;
}

std::string settingsKestrixModeLabel(const std::string& mode) {
  if (mode == "u1") return "KESTRIX 1";
  if (mode == "u2") return "KESTRIX 2";
  return "Auto";
}

std::string settingsSubscriptionsBadge(const std::optional<ActiveServiceList>& services) {
  // An unset list and an empty one both count as 0.
  const size_t n = services ? services->size() : 0;
  if (n == 0) return tr("settings_badge_subscriptions");
  return tr("settings_badge_active_vpns", {{"count", std::to_string(n)}});
}

}  // namespace quelvo
