/*
 * Recognises gift codes in typed text and links, and keeps one code pending until it is cleared. A
 * link passes through codeFromText and GiftCode::normalize; consider then hands the code to
 * setPending, which writes it to the preferences and to the start-up's notifier. pending reads
 * those two places in the same order, and clearPending empties both. installGiftLinks has to run
 * before the start-up and the link dispatcher can reach any of this.
 */
#include "features/gift/gift_links.h"

#include <vector>

#include "foundation/exception_text.h"
#include "foundation/log.h"
#include "foundation/regex.h"
#include "localization/locale_format.h"
#include "models/cancel_reason.h"
#include "models/lenient_text.h"
#include "services/links/incoming_link_uri.h"
#include "services/prefs/prefs.h"
#include "services/share_links.h"
#include "services/startup/startup_seams.h"

namespace quelvo {
namespace {

constexpr Logger kGiftLinksLog("GiftLinks");
constexpr const char* kGiftPendingCodeKey = "gift_pending_code";

const Regex& giftCodeShape() {
  // Compiled once on first use and never freed, so the returned reference stays valid until the
  // process ends. The anchors make the whole text count, not a part of it.
  static const auto* shape = new Result<Regex>(Regex::compile("^[A-Z0-9]{16}$"));
  return shape->value();
}

const Regex& giftCodeSeparators() {
  // The hyphen is escaped because a bare one inside a character class would form a range.
  static const auto* separators =
      new Result<Regex>(Regex::compile(std::string("[") + kGiftBlankClass + "\\-–—_.]"));
  return separators->value();
}

bool giftLanguagePrefix(const std::string& segment) {
  // Lower-case ASCII only: "en" passes, "EN" and "eng" do not.
  return segment.size() == 2 && segment[0] >= 'a' && segment[0] <= 'z' && segment[1] >= 'a' &&
         segment[1] <= 'z';
}

}  // namespace

std::optional<std::string> GiftCode::normalize(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  // Full Unicode upper case: "ſ" becomes "S" and then fits the shape.
  const std::string code = giftCodeSeparators().replace(upperCaseCode(*text), "");
  // The shape is tested last, since it accepts neither small letters nor separators:
  // "abcd-efgh-jklm-npqr" is first turned into "ABCDEFGHJKLMNPQR".
  if (!giftCodeShape().matches(code)) return std::nullopt;
  return code;
}

std::string GiftCode::format(std::string_view code) {
  std::string text;
  if (auto canonical = normalize(code)) {
    text = *canonical;
  } else {
    text = upperCaseCode(code);
  }
  // Groups of four characters, not bytes: a code that does not normalise may hold any text.
  std::string out;
  int inGroup = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // In UTF-8 the bytes of the form 10xxxxxx continue a character, so any other byte starts one.
    // Only starts are counted, which keeps a dash from splitting a character.
    const bool starts = (byte & 0xC0) != 0x80;
    if (starts) {
      // The dash is written before the fifth character, not after the fourth, so none trails:
      // sixteen characters give "ABCD-EFGH-JKLM-NPQR".
      if (inGroup == 4) {
        out += '-';
        inGroup = 0;
      }
      ++inGroup;
    }
    out += text[i];
  }
  return out;
}

std::optional<std::string> GiftLinks::codeFromText(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  const std::string trimmed = trimText(*text);
  // The limit counts UTF-16 units after trimming, not bytes: 600 units pass, 601 are refused.
  if (trimmed.empty() || utf16CodeUnits(trimmed) > kGiftLinkMaxLength) return std::nullopt;
  if (const auto uri = IncomingLinkUri::parse(trimmed)) {
    const bool web = uri->isSiteLink();
    const bool app = uri->scheme == "quelvovpn";
    if (!web && !app) return std::nullopt;
    const std::vector<std::string>& segments = uri->segments;
    // A recognised path form is final, even with a malformed code.
    if (app && uri->host == "gift" && segments.size() == 1) return GiftCode::normalize(segments[0]);
    if (web && segments.size() == 2 && segments[0] == "gift")
      return GiftCode::normalize(segments[1]);
    if (web && segments.size() == 3 && giftLanguagePrefix(segments[0]) && segments[1] == "gift")
      return GiftCode::normalize(segments[2]);
    // Reached only when no path form matched, so a code in the path wins over one in the query.
    if (auto value = uri->queryValue("gift_code")) return GiftCode::normalize(*value);
    return std::nullopt;
  }
  // Text that is not a link must begin with the key itself; a bare code is not taken here.
  if (trimmed.rfind("gift_code=", 0) != 0) return std::nullopt;
  if (auto value = incomingQueryValue(trimmed, "gift_code")) return GiftCode::normalize(*value);
  return std::nullopt;
}

GiftLinks& GiftLinks::instance() {
  static auto* links = new GiftLinks();
  return *links;
}

ValueNotifier<std::optional<std::string>>& GiftLinks::pendingCode() {
  return startupSeams().giftCodePending;
}

Task<bool> GiftLinks::consider(std::string text) {
  const std::optional<std::string> code = codeFromText(text);
  if (!code) co_return false;
  Task<void> storing = setPending(*code, true);
  co_await storing;
  co_return true;
}

Task<void> GiftLinks::setPending(std::string code, bool notify) {
  try {
    Prefs* prefs = co_await Prefs::instance();
    Task<bool> writing = prefs->setString(kGiftPendingCodeKey, code);
    // A write can fail by answering false as well as by throwing. Both are only logged, so the
    // code still reaches the notifier below.
    if (!co_await writing) kGiftLinksLog.debug("GiftLinks: could not persist code: not written");
  } catch (const std::exception&) {
    // The error only: the code is a bearer value.
    kGiftLinksLog.debug("GiftLinks: could not persist code: {}",
                        describeCurrentException().logLine());
  }
  // Comes after the write attempt, so listeners are told once storing has been tried. With notify
  // false the notifier keeps its old value.
  if (notify) pendingCode().setValue(std::move(code));
}

Task<std::optional<std::string>> GiftLinks::pending() {
  std::optional<std::string> code;
  try {
    Prefs* prefs = co_await Prefs::instance();
    code = prefs->getString(kGiftPendingCodeKey);
  } catch (const std::exception&) {
  }
  // The stored code wins over the one in memory, and an empty stored string counts as none.
  if (code && !code->empty()) co_return code;
  // A code whose write failed is still offered for the rest of this run.
  co_return pendingCode().value();
}

Task<void> GiftLinks::clearPending() {
  try {
    Prefs* prefs = co_await Prefs::instance();
    Task<bool> removing = prefs->remove(kGiftPendingCodeKey);
    (void)co_await removing;
  } catch (const std::exception&) {
  }
  // Stands outside the try, so the code in memory is dropped even when the preferences throw. An
  // already empty notifier is not set again.
  if (pendingCode().value()) pendingCode().setValue(std::nullopt);
}

namespace {
Task<bool> giftLinksConsider(std::string text) {
  Task<bool> considering = GiftLinks::instance().consider(std::move(text));
  co_return co_await considering;
}
}  // namespace

void installGiftLinks() {
  startupSeams().pendingGift.install([] { return GiftLinks::instance().pending(); });
  // The dispatcher's gift entry: after the connect links, before the promo links.
  auto& handlers = linkHandlers();
  // The first handler only tests whether the text carries a code and changes nothing; the second
  // also makes that code pending.
  handlers.giftCode.install(
      [](std::string text) { return GiftLinks::codeFromText(text).has_value(); });
  handlers.giftLinks.install(&giftLinksConsider);
}

}  // namespace quelvo
