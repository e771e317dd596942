#pragma once
// Gift codes: their canonical form, the code carried by an incoming link, and the code a link left
// waiting to be redeemed ("gift_pending_code"), which the root opens the redeem page for now and
// at every start until it is redeemed or dismissed. Codes are bearer values: never logged.
#include <optional>
#include <string>
#include <string_view>

#include "foundation/notifier.h"
#include "foundation/task.h"

namespace quelvo {

inline constexpr std::size_t kGiftLinkMaxLength = 600;

// White space in the Unicode sense, the byte-order mark included, as the body of a regex
// character class; spelled out so it does not hang on how the regex library reads "\\s".
inline constexpr const char* kGiftBlankClass =
    "\\t\\n\\x0b\\f\\r \\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}"
    "\\x{205f}\\x{3000}\\x{feff}";

struct GiftCode {
  // Upper-cased, blanks, "-", en and em dashes, "_" and "." removed, then 16 of A-Z 0-9.
  static std::optional<std::string> normalize(std::optional<std::string_view> text);
  // The canonical code (else the text upper-cased) in groups of four joined by "-".
  static std::string format(std::string_view code);
};

class GiftLinks {
 public:
  static GiftLinks& instance();

  // The code of a site link ("/gift/<code>", "/<ll>/gift/<code>"), an app link
  // ("quelvovpn://gift/<code>"), a "gift_code" query of either, or a "gift_code=" text.
  static std::optional<std::string> codeFromText(std::optional<std::string_view> text);

  // The start-up's pending gift notifier: the pending code for the running process.
  ValueNotifier<std::optional<std::string>>& pendingCode();
  // Keeps the link's code pending (with notification); false and nothing changed without one.
  Task<bool> consider(std::string text);
  Task<void> setPending(std::string code, bool notify = true);
  // The stored code, else the code offered in this run (kept in memory when it could not be
  // stored).
  Task<std::optional<std::string>> pending();
  Task<void> clearPending();
};

// Installs GiftLinks::pending as the start-up's pending gift reader and fills the dispatcher's
// gift entry.
void installGiftLinks();

}  // namespace quelvo
