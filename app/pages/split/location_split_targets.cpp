// The target rules of composed presets: domains, wildcard domains, IP addresses and networks, as
// the custom preset page and the one-click presets normalise, check and split them.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/regex.h"
#include "localization/text_case.h"
#include "models/lenient_text.h"
#include "pages/split/location_split_page.h"
#include "utils/ip_address_text.h"

namespace quelvo {
namespace {

// Longest domain text accepted, tested after normalising has removed trailing dots.
constexpr size_t kMaxDomainLength = 253;

// An optional sign, then decimal digits or hexadecimal after "0x"; nothing on anything else or
// on a value too large to matter.
std::optional<int64_t> readInteger(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  // At least one character must follow the "0x": "0x18" gives 1 * 16 + 8 = 24, while a bare "0x"
  // is read as decimal and refused at the x.
  if (text.size() - i > 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Reached by an empty text and by a lone sign.
  if (i >= text.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    if (digit >= base) return std::nullopt;
    value = value * base + digit;
    // Tested after each digit, so the value stays far from overflowing however long the text is.
    if (value > 1'000'000) return std::nullopt;  // far beyond any prefix length
  }
  return negative ? -value : value;
}

std::vector<std::string> splitAtSlash(const std::string& t) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    const size_t slash = t.find('/', start);
    pieces.push_back(
        t.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) return pieces;
    start = slash + 1;
  }
}

// Byte i keeps its top min(max(prefix - 8i, 0), 8) bits.
std::string networkText(IpAddressBytes a, int64_t prefix) {
  for (size_t i = 0; i < static_cast<size_t>(a.bits() / 8); ++i) {
    const int64_t keep =
        std::min<int64_t>(std::max<int64_t>(prefix - 8 * static_cast<int64_t>(i), 0), 8);
    const unsigned mask = keep == 0 ? 0u : (0xFFu << (8 - keep)) & 0xFFu;
    a.bytes[i] = static_cast<unsigned char>(a.bytes[i] & mask);
  }
  return ipAddressText(a) + "/" + std::to_string(prefix);
}

bool isIpLiteral(const std::string& t) { return parseIpAddress(t).has_value(); }

// Two pieces: an address (brackets allowed) and a prefix within its length.
bool isCidr(const std::string& t) {
  const auto pieces = splitAtSlash(t);
  if (pieces.size() != 2) return false;
  const auto address = parseIpAddress(LocationSplitPage::_stripIpBrackets(pieces[0]));
  const auto prefix = readInteger(trimText(pieces[1]));
  return address && prefix && *prefix >= 0 && *prefix <= address->bits();
}

const Regex& domainPattern() {
  // Compiled once, on first use. A name needs at least one dot, so "localhost" fails; labels run
  // to 63 characters without a hyphen at either end, and a star may stand only as the whole first
  // label.
  static const Regex r =
      Regex::compile(
          R"(^(?:\*|[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?)(?:\.[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?)+$)",
          {.caseless = true})
          .value();
  return r;
}

}  // namespace

std::string LocationSplitPage::_stripIpBrackets(const std::string& s) {
  const std::string t = trimText(s);
  // Only a matched pair with something between is removed, so "[]" stays as it is and fails as an
  // address later.
  if (t.size() > 2 && t.front() == '[' && t.back() == ']')
    return trimText(t.substr(1, t.size() - 2));
  return t;
}

// Rewrites without judging: text it cannot make sense of comes back trimmed and in lower case, and
// the validity tests refuse it afterwards.
std::string LocationSplitPage::normalizeTarget(const std::string& s) {
  // Trimmed of every kind of blank (pasted text brings them); lower-cased as ASCII, as hosts are.
  std::string t = lowerAscii(trimText(s));
  // Text with a scheme is left whole. Its two slashes make at least three pieces, so it is later
  // refused as a network.
  if (t.find("://") != std::string::npos) return t;
  while (!t.empty() && t.back() == '.') t.pop_back();
  if (t.find('/') == std::string::npos) {
    const std::string bare = _stripIpBrackets(t);
    if (isIpLiteral(bare)) return bare;
    // A leading dot is read as a wildcard, and a wildcard over a name that has a dot of its own is
    // reduced to that name: ".example.com" becomes "*.example.com" and then "example.com". ".com"
    // stops at "*.com", as "com" alone would fail the domain pattern.
    if (t.size() >= 2 && t[0] == '.' && t[1] != '.') t = "*" + t;
    if (t.rfind("*.", 0) == 0 && t.find('.', 2) != std::string::npos) return t.substr(2);
    return t;
  }
  const auto pieces = splitAtSlash(t);
  if (pieces.size() != 2) return t;
  const auto address = parseIpAddress(_stripIpBrackets(pieces[0]));
  const auto prefix = readInteger(trimText(pieces[1]));
  if (!address || !prefix) return t;
  // A prefix out of range, such as 33 on an IPv4 address, leaves the text unchanged, so the
  // network check can still refuse it.
  if (*prefix < 0 || *prefix > address->bits()) return t;
  return networkText(*address, *prefix);
}

bool LocationSplitPage::isValidTarget(const std::string& s) {
  const std::string t = normalizeTarget(s);
  if (isIpLiteral(t)) return true;
  if (t.find('/') != std::string::npos) return isCidr(t);
  // The length first: the pattern then never runs on a long text.
  return t.size() <= kMaxDomainLength && domainPattern().matches(t);
}

// A bare address counts as a network too, which sends it to the networks of a composed preset.
bool LocationSplitPage::isNetworkTarget(const std::string& s) {
  const std::string t = normalizeTarget(s);
  if (isIpLiteral(t)) return true;
  return t.find('/') != std::string::npos && isCidr(t);
}

std::string LocationSplitPage::canonicalNetwork(const std::string& s) {
  const auto pieces = splitAtSlash(normalizeTarget(s));
  const auto address = parseIpAddress(_stripIpBrackets(pieces[0]));
  if (!address) return normalizeTarget(s);  // callers pass network targets only
  int64_t prefix = address->bits();
  if (pieces.size() == 2) prefix = readInteger(trimText(pieces[1])).value_or(address->bits());
  prefix = std::min<int64_t>(std::max<int64_t>(prefix, 0), address->bits());
  return networkText(*address, prefix);
}

TrafficPreset composedTrafficPreset(std::string id, std::string name,
                                    const std::vector<std::string>& targets) {
  TrafficPreset preset;
  preset.id = std::move(id);
  preset.name = std::move(name);
  auto addOnce = [](std::vector<std::string>& list, std::string value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(std::move(value));
  };
  for (const auto& target : targets) {
    // Networks are tested first because they would pass the general validity test as well and land
    // among the domains. Targets failing both are dropped silently.
    if (LocationSplitPage::isNetworkTarget(target)) {
      addOnce(preset.networks, LocationSplitPage::canonicalNetwork(target));
    } else if (LocationSplitPage::isValidTarget(target)) {
      // Duplicates are found on the normalised text: "Example.com" and "*.example.com" leave a
      // single "example.com", at the place of the first.
      addOnce(preset.domains, LocationSplitPage::normalizeTarget(target));
    }
  }
  return preset;
}

}  // namespace quelvo
