#include "kestrix/core/guard/profile_guard.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <set>

namespace kestrix::core::guard {
namespace {

using Json = nlohmann::ordered_json;

enum class ProfileFormat { wireGuard, xray, openVpn, ppp, openConnect, other };

ProfileFormat formatOf(std::string_view protocol) {
  if (protocol == "quelvo" || protocol == "wireguard") return ProfileFormat::wireGuard;
  if (protocol == "openvpn" || protocol == "softether") return ProfileFormat::openVpn;
  if (protocol == "pptp" || protocol == "l2tp") return ProfileFormat::ppp;
  if (protocol == "openconnect") return ProfileFormat::openConnect;
  for (std::string_view name :
       {"vless", "vless-xhttp", "v2ray", "xray", "shadowsocks", "outline-vpn", "socks5"}) {
    if (protocol == name) return ProfileFormat::xray;
  }
  return ProfileFormat::other;
}

GuardedProfile refused(std::string why) {
  return GuardedProfile{std::nullopt, "profile refused: " + std::move(why)};
}

// ASCII only: std::tolower follows the process locale, and under a Turkish one 'I' is not 'i',
// so a directive in capitals would slip past the names it is checked against.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view trimmed(std::string_view s) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  constexpr std::string_view kBlank = " \t\v\f\r\n";
  for (;;) {
    const auto before = s.size();
    if (s.substr(0, kBom.size()) == kBom) s.remove_prefix(kBom.size());
    const auto first = s.find_first_not_of(kBlank);
    s = first == std::string_view::npos ? std::string_view() : s.substr(first);
    if (s.size() == before) break;
  }
  const auto last = s.find_last_not_of(kBlank);
  return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}

// Keys wg-quick acts on outside the tunnel itself: hooks run as root, "SaveConfig" writes the file
// back, "Table" changes the host's routing tables.
constexpr std::array<std::string_view, 6> kRefusedWireGuardKeys = {
    "preup", "postup", "predown", "postdown", "saveconfig", "table"};

GuardedProfile guardWireGuard(std::string_view text) {
  // Every line break a reader might honour splits here, so no key hides behind a lone carriage
  // return.
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto end = text.find_first_of("\r\n", start);
    const auto line =
        trimmed(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
    start = end == std::string_view::npos ? text.size() + 1 : end + 1;
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    const auto key = trimmed(line.substr(0, eq));
    const auto folded = lower(key);
    if (std::find(kRefusedWireGuardKeys.begin(), kRefusedWireGuardKeys.end(), folded) !=
        kRefusedWireGuardKeys.end()) {
      return refused("the setting \"" + std::string(key) +
                     "\" is not allowed in a WireGuard profile");
    }
  }
  return GuardedProfile{std::string(text), {}};
}

// Directives with which OpenVPN runs programs, loads code or reads or writes files of the host
// (the daemon runs it as root). "management" and every "management-..." are refused by prefix.
constexpr std::array<std::string_view, 29> kRefusedOpenVpnDirectives = {"script-security",
                                                                        "up",
                                                                        "down",
                                                                        "route-up",
                                                                        "route-pre-down",
                                                                        "ipchange",
                                                                        "client-connect",
                                                                        "client-disconnect",
                                                                        "learn-address",
                                                                        "auth-user-pass-verify",
                                                                        "tls-verify",
                                                                        "iproute",
                                                                        "plugin",
                                                                        "config",
                                                                        "log",
                                                                        "log-append",
                                                                        "status",
                                                                        "writepid",
                                                                        "cd",
                                                                        "chroot",
                                                                        "engine",
                                                                        "providers",
                                                                        "pkcs11-providers",
                                                                        "tmp-dir",
                                                                        "replay-persist",
                                                                        "ifconfig-pool-persist",
                                                                        "tls-export-cert",
                                                                        "management",
                                                                        "askpass"};

bool refusedOpenVpnDirective(std::string_view name) {
  if (name.substr(0, 11) == "management-") return true;
  return std::find(kRefusedOpenVpnDirectives.begin(), kRefusedOpenVpnDirectives.end(), name) !=
         kRefusedOpenVpnDirectives.end();
}

// The first word of a line as OpenVPN reads it: quotes removed and backslash escapes undone, so
// neither "\"up\"" nor "u\\p" hides a directive.
std::string firstWord(std::string_view line) {
  std::string word;
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote == 0 && (c == ' ' || c == '\t' || c == '\v' || c == '\f')) break;
    if (c == '\\' && quote != '\'' && i + 1 < line.size()) {
      word += line[++i];
    } else if ((c == '"' || c == '\'') && (quote == 0 || quote == c)) {
      quote = quote == 0 ? c : 0;
    } else {
      word += c;
    }
  }
  return word;
}

std::string directiveName(std::string_view word) {
  std::string name = lower(word);
  if (name.rfind("--", 0) == 0) name.erase(0, 2);
  return name;
}

template <typename Fn>
void forEachLine(std::string_view text, Fn&& each) {
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto end = text.find_first_of("\r\n", start);
    each(trimmed(text.substr(start, end == std::string_view::npos ? text.npos : end - start)));
    start = end == std::string_view::npos ? text.size() + 1 : end + 1;
  }
}

GuardedProfile guardOpenVpn(std::string_view text) {
  std::optional<std::string> closing;  // the open inline block's closing tag, lower-cased
  std::optional<std::string> refusedName;
  forEachLine(text, [&](std::string_view line) {
    if (refusedName) return;
    if (closing) {
      // OpenVPN ends a block at the first line that starts with its closing tag; ending it here at
      // least as early keeps every line it reads as a directive in view.
      if (lower(line.substr(0, closing->size())) == *closing) closing.reset();
      return;
    }
    if (line.empty() || line.front() == '#' || line.front() == ';') return;
    const std::string word = firstWord(line);
    if (word.size() > 2 && word.front() == '<' && word.back() == '>' && word[1] != '/') {
      // A block is the directive of its name with the block as its file; a connection block
      // holds directives of its own, read here like any other line.
      const std::string tag = lower(word.substr(1, word.size() - 2));
      const std::string name = directiveName(tag);
      if (refusedOpenVpnDirective(name)) {
        refusedName = name;
      } else if (name != "connection") {
        closing = "</" + tag + ">";
      }
      return;
    }
    const std::string name = directiveName(word);
    if (refusedOpenVpnDirective(name)) refusedName = name;
  });
  if (refusedName)
    return refused("the directive \"" + *refusedName + "\" is not allowed in an OpenVPN profile");
  return GuardedProfile{std::string(text), {}};
}

// Options of pppd and OpenConnect that run programs or load code. These files may hold several
// options on a line, so every word counts, whatever its place: a refused word as a value refuses a
// harmless profile at worst.
constexpr std::array<std::string_view, 12> kRefusedPppOptions = {
    "plugin",         "pty",
    "connect",        "disconnect",
    "init",           "welcome",
    "ip-up-script",   "ip-down-script",
    "ipv6-up-script", "ipv6-down-script",
    "auth-up-script", "auth-down-script"};
constexpr std::array<std::string_view, 2> kRefusedOpenConnectOptions = {"script", "csd-wrapper"};

template <std::size_t N>
GuardedProfile guardWords(std::string_view text,
                          const std::array<std::string_view, N>& refusedNames,
                          std::string_view what) {
  std::optional<std::string> found;
  forEachLine(text, [&](std::string_view line) {
    std::size_t pos = 0;
    while (!found && pos < line.size()) {
      const auto start = line.find_first_not_of(" \t\v\f", pos);
      if (start == std::string_view::npos || line[start] == '#') return;
      const auto end = line.find_first_of(" \t\v\f", start);
      std::string word =
          firstWord(line.substr(start, end == std::string_view::npos ? line.npos : end - start));
      pos = end == std::string_view::npos ? line.size() : end;
      std::string name = directiveName(word);
      if (const auto eq = name.find('='); eq != std::string::npos) name.resize(eq);
      if (std::find(refusedNames.begin(), refusedNames.end(), name) != refusedNames.end())
        found = name;
    }
  });
  if (found) return refused("the option \"" + *found + "\" is not allowed in " + std::string(what));
  return GuardedProfile{std::string(text), {}};
}

bool isLoopbackListen(const Json& listen) {
  if (!listen.is_string()) return false;
  std::string address = lower(trimmed(listen.get<std::string>()));
  if (address == "localhost") return true;
  if (address.size() > 2 && address.front() == '[' && address.back() == ']')
    address = address.substr(1, address.size() - 2);
  in_addr v4{};
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, address.c_str(), &v6) != 1) return false;
  if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
  return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

// xray reads keys without regard to case, so "API" and "api" are one key to it: two spellings of
// one key in an object leave which one wins to the reader, and the profile is refused instead.
std::optional<std::string> caseTwin(const Json& object) {
  std::set<std::string> seen;
  for (const auto& item : object.items()) {
    if (!seen.insert(lower(item.key())).second) return item.key();
  }
  return std::nullopt;
}

GuardedProfile guardXrayJson(std::string_view text) {
  if (nestedTooDeep(text, kMaxProfileDepth))
    return refused("the xray profile is nested too deeply");
  const Json root = Json::parse(text, nullptr, false, true);
  if (root.is_discarded()) return refused("the xray profile is not valid JSON");
  if (!root.is_object()) return refused("the xray profile is not a JSON object");
  if (auto twin = caseTwin(root))
    return refused("the xray profile spells the key \"" + *twin + "\" twice");

  Json out = Json::object();
  for (const auto& [key, value] : root.items()) {
    const std::string k = lower(key);
    if (k == "api") return refused("the xray profile asks for a control API");
    if (k == "reverse")
      return refused("the xray profile asks for a reverse proxy into this computer");
    if (k == "outbounds" || k == "routing" || k == "dns" || k == "policy" || k == "transport" ||
        k == "fakedns" || k == "observatory" || k == "burstobservatory" || k == "version") {
      out[key] = value;
    } else if (k == "log" && value.is_object()) {
      if (auto twin = caseTwin(value))
        return refused("the xray profile spells the log key \"" + *twin + "\" twice");
      // Log files would be written as root wherever the profile says; the daemon keeps its own log.
      Json log = Json::object();
      for (const auto& [logKey, logValue] : value.items()) {
        const std::string lk = lower(logKey);
        if (lk == "loglevel" || lk == "dnslog" || lk == "maskaddress") log[logKey] = logValue;
      }
      out[key] = std::move(log);
    } else if (k == "inbounds" && !value.is_null()) {
      if (!value.is_array()) return refused("the xray profile's \"inbounds\" is not a list");
      for (const auto& inbound : value) {
        if (!inbound.is_object())
          return refused("the xray profile has an inbound that is not an object");
        if (auto twin = caseTwin(inbound))
          return refused("an inbound spells the key \"" + *twin + "\" twice");
        const Json* listen = nullptr;
        for (const auto& [inKey, inValue] : inbound.items()) {
          if (lower(inKey) == "listen") listen = &inValue;
        }
        if (!listen) return refused("an inbound of the xray profile listens on every interface");
        if (!isLoopbackListen(*listen)) {
          return refused("an inbound of the xray profile listens beyond this computer (" +
                         (listen->is_string() ? listen->get<std::string>() : listen->dump()) + ")");
        }
      }
      out[key] = value;
    }
    // Anything else ("stats", "metrics", keys xray no longer reads) is dropped: the tunnel does not
    // need it.
  }
  return GuardedProfile{out.dump(2, ' ', false, Json::error_handler_t::replace), {}};
}

}  // namespace

// Deep nesting would only serve to exhaust the stack of whoever copies the profile. The parser
// reads comments, so they are skipped here too: a quote or bracket inside one counts for nothing.
// A line comment ends where the parser ends it (line break or NUL); an open block comment or string
// runs to the end, which the parser refuses anyway.
bool nestedTooDeep(std::string_view text, int limit) {
  int depth = 0;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < n && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
    } else if (c == '/' && i + 1 < n && text[i + 1] == '/') {
      for (i += 2; i < n && text[i] != '\n' && text[i] != '\r' && text[i] != '\0'; ++i) {
      }
    } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      const auto end = text.find("*/", i + 2);
      if (end == std::string_view::npos) return false;
      i = end + 1;
    } else if (c == '{' || c == '[') {
      if (++depth > limit) return true;
    } else if ((c == '}' || c == ']') && depth > 0) {
      --depth;
    }
  }
  return false;
}

GuardedProfile guardProfile(std::string_view protocol, std::string_view text) {
  const bool json = trimmed(text).substr(0, 1) == "{";
  // A profile without a protocol might be read as OpenVPN as well as WireGuard: it passes both.
  if (protocol.empty() && !json) {
    GuardedProfile asWireGuard = guardWireGuard(text);
    if (!asWireGuard.accepted()) return asWireGuard;
    return guardOpenVpn(text);
  }
  switch (protocol.empty() ? (json ? ProfileFormat::xray : ProfileFormat::wireGuard)
                           : formatOf(protocol)) {
    case ProfileFormat::wireGuard:
      return guardWireGuard(text);
    case ProfileFormat::xray:
      // Share links and key-value profiles are read by the daemon's own parser, which builds a
      // client configuration from them; only a JSON profile is taken as written.
      if (json) return guardXrayJson(text);
      return GuardedProfile{std::string(text), {}};
    case ProfileFormat::openVpn:
      return guardOpenVpn(text);
    case ProfileFormat::ppp:
      return guardWords(text, kRefusedPppOptions, "a PPP profile");
    case ProfileFormat::openConnect:
      return guardWords(text, kRefusedOpenConnectOptions, "an OpenConnect profile");
    case ProfileFormat::other:
      break;
  }
  return GuardedProfile{std::string(text), {}};
}

}  // namespace kestrix::core::guard
