/*
 * Turns the text a user typed into one normalised relay target and decides whether two such texts
 * mean the same. Validation trims the text, drops a scheme and trailing slashes and dots, then
 * reads two slash-separated parts as an address prefix and otherwise takes the first part as an
 * address or, failing that, a domain. The CIDR form is built on that result, and the comparison of
 * two targets is built on the CIDR form. A refusal is an ordinary result carrying an error key.
 */
#include "services/split_routing/relay_routing_rule_validator.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "foundation/regex.h"
#include "models/lenient_text.h"
#include "utils/ip_address_text.h"

namespace quelvo {
namespace {

// The longest text form a DNS name can have.
constexpr size_t kMaxDomainLength = 253;

const RelayRuleValidation& emptyFailure() {
  static const RelayRuleValidation failure{false, std::nullopt, std::nullopt,
                                           "relay_rule_error_empty"};
  return failure;
}

const RelayRuleValidation& invalidFailure() {
  static const RelayRuleValidation failure{false, std::nullopt, std::nullopt,
                                           "relay_rule_error_invalid"};
  return failure;
}

// Needs at least one dot and a last label of two or more letters, so "localhost" fails. "*" is
// accepted only as the whole first label, and the lookarounds refuse a hyphen at either end of the
// labels before the last. Only lower case matches, so the caller lowers the host first.
const Regex& domainRegex() {
  static const Regex r =
      Regex::compile(
          R"(^(\*|(?!-)[a-z0-9-]{1,63}(?<!-))(\.(?!-)[a-z0-9-]{1,63}(?<!-))*\.[a-z]{2,63}$)")
          .value();
  return r;
}

const Regex& schemeRegex() {
  static const Regex r = Regex::compile(R"(^[a-zA-Z][a-zA-Z0-9+.-]*://)").value();
  return r;
}

// Surrounding white space, an optional sign, then decimal digits or "0x" and hexadecimal digits.
std::optional<int64_t> readInteger(std::string_view raw) {
  const std::string text = trimText(raw);
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // A lone sign or a bare "0x" has no digits and is no number.
  if (i >= text.size()) return std::nullopt;
  uint64_t value = 0;
  // The negative range reaches one further than the positive one, hence the two limits for the
  // magnitude.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    // Tested before multiplying, so the value cannot wrap. For 9223372036854775808 the last digit
    // gives (limit - 8) / 10 = 922337203685477579, which is less than the 922337203685477580 read
    // so far, so it is refused; ending in 7 it would pass.
    if (value > (limit - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base))
      return std::nullopt;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  // The magnitude of INT64_MIN does not fit in int64_t, so it cannot be made by negation.
  if (negative) return value == (uint64_t{1} << 63) ? INT64_MIN : -static_cast<int64_t>(value);
  return static_cast<int64_t>(value);
}

bool endsWithAny(const std::string& text, std::string_view chars) {
  return !text.empty() && chars.find(text.back()) != std::string_view::npos;
}

// Empty parts are kept and there is always at least one, which lets validate use parts.front()
// unchecked.
std::vector<std::string> splitOnSlash(const std::string& text) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    const size_t at = text.find('/', from);
    if (at == std::string::npos) {
      parts.push_back(text.substr(from));
      return parts;
    }
    parts.push_back(text.substr(from, at - from));
    from = at + 1;
  }
}

}  // namespace

std::string RelayRoutingRuleValidator::_stripBracketsAndPort(std::string_view raw) {
  const std::string text = trimText(raw);
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string::npos) return text.substr(1);
    // What follows the bracket is dropped with it: "[::1]:443" gives "::1".
    return text.substr(1, close - 1);
  }
  // Only a single colon can introduce a port, since an unbracketed IPv6 address has at least two.
  // "example.com:443" gives "example.com", while "::1" stays whole.
  const size_t colon = text.find(':');
  if (colon != std::string::npos && text.find(':', colon + 1) == std::string::npos &&
      readInteger(std::string_view(text).substr(colon + 1))) {
    return text.substr(0, colon);
  }
  return text;
}

std::optional<std::string> RelayRoutingRuleValidator::_maskAddress(std::string_view address,
                                                                   int prefix) {
  auto ip = parseIpAddress(std::string(address));
  if (!ip) return std::nullopt;
  for (size_t i = 0; i < ip->size(); ++i) {
    const int keep = std::clamp(prefix - 8 * static_cast<int>(i), 0, 8);
    ip->bytes[i] &= static_cast<unsigned char>((0xFF << (8 - keep)) & 0xFF);
  }
  return ipAddressText(*ip);
}

RelayRuleValidation RelayRoutingRuleValidator::validate(std::string_view input) {
  std::string text = trimText(input);
  if (text.empty()) return emptyFailure();
  if (auto scheme = schemeRegex().match(text)) text.erase(0, scheme->end());
  while (endsWithAny(text, "/.")) {
    text.pop_back();
    text = trimText(text);
  }

  const std::vector<std::string> parts = splitOnSlash(text);
  if (parts.size() == 2 && !trimText(parts[1]).empty()) {
    const auto prefix = readInteger(parts[1]);
    const std::string address = _stripBracketsAndPort(parts[0]);
    const auto ip = parseIpAddress(address);
    if (!prefix || !ip) return invalidFailure();
    const int64_t bound = ip->bits();
    // Compared as 64-bit values before the cast to int below, so a huge number cannot be cut down
    // to a valid prefix.
    if (*prefix < 0 || *prefix > bound) return invalidFailure();
    const auto network = _maskAddress(address, static_cast<int>(*prefix));
    if (!network) return invalidFailure();
    return {true, RelayRuleTargetType::ip, *network + "/" + std::to_string(*prefix), ""};
  }

  std::string host = trimText(parts.front());
  while (endsWithAny(host, ".")) {
    host.pop_back();
    host = trimText(host);
  }
  host = _stripBracketsAndPort(host);
  if (parseIpAddress(host)) return {true, RelayRuleTargetType::ip, host, ""};
  host = lowerAscii(host);
  // The length first: the pattern never sees an overlong text.
  if (host.size() > kMaxDomainLength || !domainRegex().matches(host)) return invalidFailure();
  return {true, RelayRuleTargetType::domain, host, ""};
}

std::optional<std::string> RelayRoutingRuleValidator::canonicalCidr(std::string_view target) {
  const RelayRuleValidation v = validate(target);
  if (!v.isValid || v.targetType != RelayRuleTargetType::ip || !v.normalized) return std::nullopt;
  if (v.normalized->find('/') != std::string::npos) return v.normalized;
  const auto ip = parseIpAddress(*v.normalized);
  if (!ip) return std::nullopt;
  return *v.normalized + (ip->v6 ? "/128" : "/32");
}

bool RelayRoutingRuleValidator::sameTarget(std::string_view a, std::string_view b) {
  const auto left = canonicalCidr(a);
  const auto right = canonicalCidr(b);
  if (left && right) return *left == *right;
  return normalisedName(a) == normalisedName(b);
}

}  // namespace quelvo
