// Links from outside: any text gives a share token and a referral code of their shapes or none,
// a plan only beside a code, any argument list (NUL-separated in the input) a link of an allowed
// scheme or none, and any JSON a deferred match that is matched only with a code.
#include <string>
#include <vector>

#include "foundation/json_util.h"
#include "fuzz_input.h"
#include "models/referral_deferred_match.h"
#include "services/link_reception.h"
#include "services/links/incoming_link_uri.h"
#include "services/referral_links.h"
#include "services/share_links.h"

using namespace quelvo;

namespace {

bool incomingTokenShaped(const std::string& token) {
  if (token.size() < 32 || token.size() > 64) return false;
  for (const char c : token) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool incomingCodeShaped(const std::string& code) {
  if (code.size() < 6 || code.size() > 16) return false;
  for (const char c : code) {
    const bool letter = c >= 'A' && c <= 'Z' && c != 'I' && c != 'O' && c != 'S';
    const bool digit = c >= '2' && c <= '9' && c != '5';
    if (!letter && !digit) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  if (auto token = ShareLinks::tokenFromText(text)) FUZZ_CHECK(incomingTokenShaped(*token));
  const auto code = ReferralLinks::codeFromText(text);
  if (code) FUZZ_CHECK(incomingCodeShaped(*code));
  if (auto plan = ReferralLinks::planFromText(text)) {
    FUZZ_CHECK(code.has_value());
    FUZZ_CHECK(*plan == "personal" || *plan == "shared" || *plan == "choice" || *plan == "free");
  }
  if (ReferralLinks::promoFromText(text)) FUZZ_CHECK(code.has_value());

  std::vector<std::string> args;
  std::size_t start = 0;
  while (start <= text.size() && args.size() < 8) {
    const std::size_t end = std::min(text.find('\0', start), text.size());
    args.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (auto link = LinkReception::linkFromArgs(args)) {
    FUZZ_CHECK(!link->empty() && link->size() <= kIncomingLinkMaxLength);
    const auto uri = IncomingLinkUri::parse(*link);
    FUZZ_CHECK(uri && (uri->scheme == "quelvovpn" || uri->scheme == "quelvoconnect" ||
                       uri->scheme == "http" || uri->scheme == "https"));
  }

  const nlohmann::json value = parseJsonBounded(text);
  if (value.is_discarded()) return 0;
  const ReferralDeferredMatch match = ReferralDeferredMatch::fromJson(value);
  if (match.status == ReferralDeferredStatus::matched) FUZZ_CHECK(!match.code.empty());
  if (match.promoPercent) FUZZ_CHECK(*match.promoPercent >= 1 && *match.promoPercent <= 99);
  return 0;
}
