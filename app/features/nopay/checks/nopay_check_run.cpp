/*
 * Judges the results of a check run, turns them into JSON and supplies the addresses to check.
 * Results are a vector of pairs: lookups walk it from the front, and the JSON forms add their keys
 * in its order. Targets are read from the current configuration at each call. Addresses that come
 * from the server or the user are parsed by checkRunParse first, and one that breaks a rule gives
 * no value instead of an error.
 */
#include "features/nopay/checks/nopay_check_run.h"

#include <arpa/inet.h>
#include <gio/gio.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "features/nopay/nopay_config.h"
#include "localization/ascii_trim.h"
#include "localization/text_case.h"

namespace quelvo {

namespace {

// The parts of an address that the rules below look at, copied so that they outlast the parsed
// GUri.
struct CheckRunUri {
  std::string scheme;
  std::string host;
  bool userInfo = false;
};

// The getters lend strings owned by the GUri, so everything is copied before the unref. The scheme
// is lower-cased, which lets "HTTPS" match "https". A missing host becomes "", which both callers
// refuse.
std::optional<CheckRunUri> checkRunParse(const std::string& text) {
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return std::nullopt;
  CheckRunUri out;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  out.scheme = lowerAscii(scheme != nullptr ? scheme : "");
  out.host = host != nullptr ? host : "";
  out.userInfo = g_uri_get_userinfo(uri) != nullptr;
  g_uri_unref(uri);
  return out;
}

bool checkRunLocalIpv4(uint32_t ip) {
  return (ip >> 24) == 127 || (ip >> 16) == 0xA9FE || ip == 0;  // loopback, link-local, any
}

// "localhost" or an address of this machine or its link, in any spelling the system resolver
// reads as a number ("127.1", "2130706433", "0x7f.0.0.1", "::ffff:127.0.0.1"), which is how the
// request's host would be resolved.
bool checkRunLocalHost(std::string_view spelled) {
  std::string host = lowerAscii(spelled);
  while (!host.empty() && host.back() == '.') host.pop_back();
  if (host == "localhost" || host.ends_with(".localhost")) return true;
  // getaddrinfo takes an IPv6 literal without its brackets.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  addrinfo hints{};
  // Numeric only, so no DNS query is made: an ordinary name fails to parse and counts as not
  // local.
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return false;
  bool local = false;
  for (const addrinfo* a = found; a != nullptr && !local; a = a->ai_next) {
    if (a->ai_family == AF_INET) {
      local = checkRunLocalIpv4(
          ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr));
    } else if (a->ai_family == AF_INET6) {
      const in6_addr& ip = reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr;
      uint32_t mapped = 0;
      for (int i = 12; i < 16; ++i) mapped = (mapped << 8) | ip.s6_addr[i];
      local =
          IN6_IS_ADDR_LOOPBACK(&ip) || IN6_IS_ADDR_LINKLOCAL(&ip) || IN6_IS_ADDR_UNSPECIFIED(&ip) ||
          ((IN6_IS_ADDR_V4MAPPED(&ip) || IN6_IS_ADDR_V4COMPAT(&ip)) && checkRunLocalIpv4(mapped));
    }
  }
  freeaddrinfo(found);
  return local;
}

}  // namespace

std::string_view nopayCheckEventName(NopayCheckCategory category) { return nopayWire(category); }

std::string_view nopayCheckConfirmName(NopayCheckCategory category) {
  return category == NopayCheckCategory::localDirect ? "local_direct"
                                                     : nopayCheckEventName(category);
}

std::string_view nopayCheckRunWire(NopayCheckRunKind kind) { return nopayWire(kind); }

NopayOrderedJson NopayCheckResult::toJson() const {
  NopayOrderedJson out = {{"ok", ok}, {"ms", ms}};
  if (err) out["err"] = *err;
  return out;
}

// The pointer leads into `results` and is valid only until that vector changes. Null means the
// category was not part of the run, which is different from having failed.
const NopayCheckResult* NopayCheckRun::result(NopayCheckCategory category) const {
  for (const auto& [c, r] : results) {
    if (c == category) return &r;
  }
  return nullptr;
}

bool NopayCheckRun::passesPick() const {
  const auto* foreign = result(NopayCheckCategory::foreign);
  return foreign != nullptr && foreign->ok;
}

bool NopayCheckRun::passesPickFor(NopayMode mode) const {
  if (!passesPick()) return false;
  if (mode == NopayMode::pair) return true;
  // Only categories with a result count. Video and messenger ok with social failed is 2 of 3 and
  // passes; video alone and failed is 0 of 1 and does not; none present is 0 of 0 and passes.
  int present = 0, ok = 0;
  for (auto c :
       {NopayCheckCategory::video, NopayCheckCategory::social, NopayCheckCategory::messenger}) {
    if (const auto* r = result(c)) {
      ++present;
      ok += r->ok ? 1 : 0;
    }
  }
  return present < 2 ? ok == present : ok >= 2;
}

std::vector<NopayCheckCategory> NopayCheckRun::failed() const {
  std::vector<NopayCheckCategory> out;
  for (const auto& [c, r] : results) {
    if (!r.ok) out.push_back(c);
  }
  return out;
}

NopayOrderedJson NopayCheckRun::eventProps() const {
  NopayOrderedJson out = {{"run", std::string(nopayCheckRunWire(kind))}, {"via", via}, {"ms", ms}};
  for (const auto& [c, r] : results) {
    // The "speed" key is kept for the mbps object below, so a speed entry among the results is
    // left out.
    if (c != NopayCheckCategory::speed) out[std::string(nopayCheckEventName(c))] = r.toJson();
  }
  if (mbps) out["speed"] = {{"mbps", *mbps}};
  return out;
}

NopayOrderedJson NopayCheckRun::confirmChecks() const {
  // Made an object from the start, so a run without results still gives an object.
  NopayOrderedJson out = NopayOrderedJson::object();
  for (const auto& [c, r] : results) {
    if (c == NopayCheckCategory::speed) continue;
    out[std::string(nopayCheckConfirmName(c))] = r.toJson();
    if (c == NopayCheckCategory::localDirect) out["ru_direct"] = r.toJson();
  }
  return out;
}

const std::vector<std::string>& NopayCheckTargets::foreign() {
  return NopayConfig::current().checks.foreign;
}
const std::string& NopayCheckTargets::video() { return NopayConfig::current().checks.video; }
const std::string& NopayCheckTargets::social() { return NopayConfig::current().checks.social; }
const std::string& NopayCheckTargets::messenger() {
  return NopayConfig::current().checks.messenger;
}
const std::string& NopayCheckTargets::speed() { return NopayConfig::current().checks.speed; }

// The comparison is exact, so the caller must pass the code in upper case, as localDirectFor does.
std::optional<std::string> NopayCheckTargets::localDirect(std::string_view country) {
  for (const auto& [code, url] : NopayConfig::current().checks.localDirect) {
    if (code == country) return url;
  }
  return std::nullopt;
}

std::string NopayCheckTargets::russian() { return localDirect("RU").value_or(""); }

std::optional<std::string> NopayCheckTargets::localDirectFor(
    const std::optional<std::string>& country, const std::optional<std::string>& checkUrl) {
  // A refused check address is not an error: control falls through to the country's table entry.
  // An accepted one is returned as trimmed text, not rebuilt from its parsed parts.
  if (checkUrl) {
    const std::string trimmed = trimAscii(*checkUrl);
    // An address with a blank or control byte inside (a NUL would end it early) is malformed.
    const bool clean = std::none_of(trimmed.begin(), trimmed.end(), [](char c) {
      // The cast matters because these functions are undefined for negative values, which bytes
      // above 127 can be as plain char.
      return std::isspace(static_cast<unsigned char>(c)) ||
             std::iscntrl(static_cast<unsigned char>(c));
    });
    const auto parsed = clean ? checkRunParse(trimmed) : std::nullopt;
    // The backend's address must not steer a request at this machine or its link. One with user
    // information is refused too: parsers disagree on which '@' ends it ("https://@w@localhost"),
    // so the host checked here need not be the one a request would reach.
    if (parsed && parsed->scheme == "https" && !parsed->host.empty() && !parsed->userInfo &&
        (NopayConfig::current().allowLocalTargets || !checkRunLocalHost(parsed->host))) {
      return trimmed;
    }
  }
  if (!country) return std::nullopt;
  return localDirect(upperAscii(*country));
}

std::optional<std::string> nopayParseCustomAddress(const std::string& text) {
  std::string address = trimAscii(text);
  // Validation comes before counting, since g_utf8_strlen expects valid text. With an explicit
  // length it also refuses a NUL inside, so the later c_str() calls see the whole text. The limit
  // counts characters: 200 Cyrillic letters pass although they take 400 bytes.
  if (address.empty() ||
      !g_utf8_validate(address.data(), static_cast<gssize>(address.size()), nullptr) ||
      g_utf8_strlen(address.c_str(), -1) > 200) {
    return std::nullopt;
  }
  if (std::any_of(address.begin(), address.end(),
                  [](char c) { return std::isspace(static_cast<unsigned char>(c)); })) {
    return std::nullopt;
  }
  if (address.find("://") == std::string::npos) address = "https://" + address;
  const auto parsed = checkRunParse(address);
  if (!parsed || (parsed->scheme != "https" && parsed->scheme != "http") || parsed->host.empty() ||
      parsed->userInfo) {
    return std::nullopt;
  }
  return address;
}

}  // namespace quelvo
