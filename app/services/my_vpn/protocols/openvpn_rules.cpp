// OpenVPN, SoftEther, IKEv2 and Lightway profile rules. The OpenVPN rule is a closed list: a
// directive it does not name refuses the profile, so nothing new slips through as OpenVPN grows.
// Every scan is one pass over the text.
#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "foundation/base64.h"
#include "foundation/json_util.h"
#include "models/lenient_text.h"
#include "models/protocol_artifact.h"
#include "models/service_protocol.h"
#include "models/text_lines.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"
#include "services/my_vpn/separated_text.h"

namespace quelvo {
namespace {

using F = VPNProtocolFactory;

// Compares exact bytes, so letter case matters. Directive names and transports are lowered before
// they get here; JSON keys are not, so "Username" is no match for "username".
template <size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Serves two checks: the names a block may carry, and the directives whose first argument must be
// "[inline]". A name added here is therefore allowed in both forms.
constexpr std::array<std::string_view, 6> kInlineFileDirectives = {
    "ca", "cert", "key", "tls-auth", "tls-crypt", "tls-crypt-v2"};

// These pass only without arguments: "nobind" is accepted, "nobind 1" refuses the profile.
constexpr std::array<std::string_view, 22> kFlagDirectives = {"auth-nocache",
                                                              "block-outside-dns",
                                                              "client",
                                                              "fast-io",
                                                              "float",
                                                              "ifconfig-nowarn",
                                                              "machine-readable-output",
                                                              "mute-replay-warnings",
                                                              "nobind",
                                                              "passtos",
                                                              "persist-key",
                                                              "persist-tun",
                                                              "ping-timer-rem",
                                                              "pull",
                                                              "push-peer-info",
                                                              "register-dns",
                                                              "remote-random",
                                                              "route-noexec",
                                                              "route-nopull",
                                                              "tcp-nodelay",
                                                              "tls-client",
                                                              "tls-exit"};

// Allowed directives that take one or more arguments of any value.
constexpr std::array<std::string_view, 49> kValueDirectives = {"allow-compression",
                                                               "auth",
                                                               "auth-retry",
                                                               "bind",
                                                               "cipher",
                                                               "compress",
                                                               "connect-retry",
                                                               "connect-retry-max",
                                                               "connect-timeout",
                                                               "data-ciphers",
                                                               "data-ciphers-fallback",
                                                               "dhcp-option",
                                                               "explicit-exit-notify",
                                                               "fragment",
                                                               "hand-window",
                                                               "inactive",
                                                               "keepalive",
                                                               "link-mtu",
                                                               "lport",
                                                               "mssfix",
                                                               "mute",
                                                               "ncp-ciphers",
                                                               "peer-fingerprint",
                                                               "ping",
                                                               "ping-exit",
                                                               "ping-restart",
                                                               "pull-filter",
                                                               "rcvbuf",
                                                               "redirect-gateway",
                                                               "redirect-private",
                                                               "reneg-sec",
                                                               "replay-window",
                                                               "resolv-retry",
                                                               "route",
                                                               "route-ipv6",
                                                               "server-poll-timeout",
                                                               "sndbuf",
                                                               "tls-cipher",
                                                               "tls-ciphersuites",
                                                               "tls-timeout",
                                                               "tls-version-max",
                                                               "tls-version-min",
                                                               "topology",
                                                               "tran-window",
                                                               "tun-mtu",
                                                               "tun-mtu-extra",
                                                               "verb",
                                                               "verify-x509-name",
                                                               "windows-driver"};

// Allowed directives with an argument rule of their own.
constexpr std::array<std::string_view, 11> kShapedDirectives = {
    "dev",          "dev-type",      "proto",
    "proto-force",  "remote",        "remote-cert-tls",
    "ns-cert-type", "key-direction", "ignore-unknown-option",
    "setenv",       "comp-lzo"};

// Shared by "proto", "proto-force" and the optional third argument of "remote".
constexpr std::array<std::string_view, 9> kTransports = {
    "udp", "udp4", "udp6", "tcp", "tcp4", "tcp6", "tcp-client", "tcp4-client", "tcp6-client"};

// Leaves out the line feed, unlike isRegexSpace below, because words() works on a single line.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

// Splits at runs of separators. The views point into the line, so they must not outlive it or be
// kept while it changes.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isSpace(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !isSpace(line[i])) ++i;
    // Separators at the end of the line leave start equal to i; without this test they would add
    // an empty word and raise the argument count.
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// Expects a name that is already lowered. The empty name is refused on purpose: it is what the
// profile scan passes for a malformed tag.
bool isBlockName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// Accepts "tun" or "tap" in any letter case, followed by nothing or by digits only: "tun", "TAP12"
// and "tun0" pass, "tunnel" and "tu" do not. The length test also keeps begin() + 3 inside the
// text.
bool isTunnelDevice(std::string_view value) {
  const std::string v = lowerAscii(value);
  if (v.size() < 3 || (v.compare(0, 3, "tun") != 0 && v.compare(0, 3, "tap") != 0)) return false;
  return std::all_of(v.begin() + 3, v.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isTransport(std::string_view value) { return among(kTransports, lowerAscii(value)); }

// One directive line; false refuses the profile.
struct Marks {
  // The marks start false and are only ever raised, each after its directive's arguments have
  // passed. A profile needs all three, so one made only of allowed directives can still be
  // refused. This one is raised by "client" or "tls-client".
  bool client = false;
  bool device = false;
  bool remote = false;
};

// Tries the tables in turn, and the first one that holds the name decides the argument rule. The
// name must arrive lowered and without a leading "--", and args must not include it.
bool directiveAccepted(const std::string& name, const std::vector<std::string_view>& args,
                       Marks& marks) {
  const size_t n = args.size();
  if (among(kInlineFileDirectives, name)) {
    // The file contents must come from a block in the profile itself, so an argument that names a
    // path refuses it. The count is tested first because args[0] does not exist for a bare
    // directive.
    if (n == 0 || lowerAscii(args[0]) != "[inline]") return false;
    // Only "tls-auth" may carry a key direction after the marker: "tls-auth [inline] 1" passes,
    // "ca [inline] 1" does not.
    if (name == "tls-auth") return n == 1 || (n == 2 && (args[1] == "0" || args[1] == "1"));
    return n == 1;
  }
  if (among(kFlagDirectives, name)) {
    if (n != 0) return false;
    if (name == "client" || name == "tls-client") marks.client = true;
    return true;
  }
  // Only the presence of an argument is checked, not its value: "verb 3" passes, a bare "verb"
  // refuses.
  if (among(kValueDirectives, name)) return n >= 1;
  if (!among(kShapedDirectives, name)) return false;  // "auth-user-pass" and all unknown ones
  if (name == "dev") {
    if (n != 1 || !isTunnelDevice(args[0])) return false;
    marks.device = true;
    return true;
  }
  if (name == "dev-type") {
    return n == 1 && (lowerAscii(args[0]) == "tun" || lowerAscii(args[0]) == "tap");
  }
  if (name == "proto" || name == "proto-force") return n == 1 && isTransport(args[0]);
  if (name == "remote") {
    // The port is mandatory here, so a host alone is refused. A valid host followed by "1194" or
    // "1194 udp" passes, while a further argument makes n 4 and fails. The count comes first, as
    // it guards args[0] and args[1].
    if (n < 2 || n > 3 || !F::_isValidHost(args[0])) return false;
    const auto port = F::_parseUnsigned(args[1], 65535);
    // Zero has its own test because the limit given to the parser is only an upper one. args[2] is
    // read only when n is 3.
    if (!port || *port == 0 || (n == 3 && !isTransport(args[2]))) return false;
    marks.remote = true;
    return true;
  }
  if (name == "remote-cert-tls" || name == "ns-cert-type") {
    return n == 1 && lowerAscii(args[0]) == "server";
  }
  if (name == "key-direction") return n == 1 && (args[0] == "0" || args[0] == "1");
  if (name == "ignore-unknown-option") return n == 1 && lowerAscii(args[0]) == "block-outside-dns";
  // Just two settings pass: "opt block-outside-dns" in any letter case, and "FORWARD_COMPATIBLE 1"
  // in exactly this spelling. Any other variable refuses the profile.
  if (name == "setenv") {
    return n == 2 &&
           ((lowerAscii(args[0]) == "opt" && lowerAscii(args[1]) == "block-outside-dns") ||
            (args[0] == "FORWARD_COMPATIBLE" && args[1] == "1"));
  }
  // Each other name in kShapedDirectives has returned above. A name added to that list without a
  // branch of its own would end up here and pass with no argument or one.
  return n <= 1;  // "comp-lzo"
}

// Line breaks belong to the set because the base64 is wrapped over lines. Blanks and tabs do not,
// so one inside the body refuses the certificate.
bool isPemBodyChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/' || c == '=' || c == '\r' || c == '\n';
}

// The range from tab to carriage return covers five characters: tab, line feed, vertical tab, form
// feed and carriage return.
bool isRegexSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Lets GLib parse one certificate and keeps only whether that worked; expiry and issuer play no
// part. The copy is needed because a length of -1 makes GLib read up to a terminating NUL, which a
// view does not promise. Both the error and the certificate belong to this function and are
// released here.
bool loadsAsCertificate(std::string_view pem) {
  const std::string text = std::string(pem) + "\n";
  GError* error = nullptr;
  GTlsCertificate* certificate = g_tls_certificate_new_from_pem(text.c_str(), -1, &error);
  if (error) g_error_free(error);
  if (!certificate) return false;
  g_object_unref(certificate);
  return true;
}

}  // namespace

// A null artifact gives none, so callers can pass a failed lookup straight in. The bytes must be
// valid UTF-8, and since the length is passed explicitly, an embedded NUL byte fails the check
// too.
std::optional<std::string> VPNProtocolFactory::_artifactText(const ProtocolArtifact* artifact) {
  if (!artifact) return std::nullopt;
  const auto bytes = artifact->verifiedBytes();
  if (!bytes || !g_utf8_validate(bytes->data(), static_cast<gssize>(bytes->size()), nullptr))
    return std::nullopt;
  return trimText(*bytes);
}

// Walks the lines in one of two states: inside an inline block, where lines are skipped up to its
// end tag, or outside, where each line is blank, a comment, a tag or a directive. The callback
// answers false on a refusal, and the refused flag carries the verdict out of the walk.
bool VPNProtocolFactory::_isValidSafeOpenVpnProfile(std::optional<std::string_view> text) {
  if (_isBlank(text)) return false;
  std::optional<std::string> openBlock;
  std::set<std::string> seenBlocks;
  Marks marks;
  bool refused = false;
  forEachTrimmedLine(*text, [&](const std::string& line) {
    // This state comes before all other tests because block lines are file contents, not
    // directives. Only the end tag of the same name closes the block, in any letter case; with
    // "ca" open, the end tag of "cert" counts as content.
    if (openBlock) {
      if (lowerAscii(line) == "</" + *openBlock + ">") openBlock.reset();
      return true;
    }
    if (line.empty() || line[0] == '#' || line[0] == ';') return true;
    // No block is open at this point, so an end tag has nothing to close. The expression sets
    // refused and yields false in one step; the same form is used for the other refusals.
    if (line.rfind("</", 0) == 0) return !(refused = true);
    if (line[0] == '<') {
      // The name is taken without its brackets and lowered, so "CA" becomes "ca". A tag without a
      // closing bracket or without a name gives the empty name, which the next test refuses.
      const std::string name =
          line.size() > 2 && line.back() == '>' ? lowerAscii(line.substr(1, line.size() - 2)) : "";
      // The insertion stands last so that only allowed names are recorded. Its result is false for
      // a name already seen, which makes a second "ca" block refuse the profile.
      if (!isBlockName(name) || !among(kInlineFileDirectives, name) ||
          !seenBlocks.insert(name).second) {
        return !(refused = true);
      }
      openBlock = name;
      return true;
    }
    std::vector<std::string_view> args = words(line);
    if (args.empty()) return true;  // only separators the trim keeps, such as a vertical tab
    std::string name = lowerAscii(args.front());
    // Directives may be written in command-line form: "--dev tun" is judged as "dev tun". The name
    // is a copy of its own, so it stays valid when the first word is removed from args.
    if (name.rfind("--", 0) == 0) name.erase(0, 2);
    args.erase(args.begin());
    if (!directiveAccepted(name, args, marks)) return !(refused = true);
    return true;
  });
  // A block still open at the end of the text means its end tag never came, and everything after
  // its start went unread, so the profile is refused.
  return !refused && !openBlock && marks.client && marks.device && marks.remote;
}

// Both the client protocol and the server implementation must match. The artifacts are then tried
// in order and the first one with an acceptable profile wins; one that fails is passed over and
// does not end the search.
std::optional<std::string> VPNProtocolFactory::_validatedSoftEtherProfile(
    const ServiceProtocol& record) {
  if (record.effectiveClientProtocol() != "openvpn" ||
      record.effectiveServerImplementation() != "softether") {
    return std::nullopt;
  }
  for (const ProtocolArtifact& artifact : record.exportableArtifacts()) {
    // The length test keeps size() - 5 from wrapping around for a kind shorter than the suffix.
    if (artifact.kind.size() < 5 ||
        artifact.kind.compare(artifact.kind.size() - 5, 5, "_ovpn") != 0)
      continue;
    auto text = _artifactText(&artifact);
    if (text && _isValidSafeOpenVpnProfile(*text)) return text;
  }
  return std::nullopt;
}

std::optional<std::string> VPNProtocolFactory::_validatedIkeV2Artifact(
    const ServiceProtocol& record) {
  const std::string id = normalisedName(record.identifier());
  // The pair of protocol and server is demanded only of records that identify themselves by one of
  // these two names. Other records are judged by their credentials alone.
  if ((id == "strongswan" || id == "strong-swan") &&
      (record.effectiveClientProtocol() != "ikev2-ipsec" ||
       record.effectiveServerImplementation() != "strongswan")) {
    return std::nullopt;
  }
  const auto artifact = record.firstExportableArtifactByKinds({"credentials_json"});
  auto text = _artifactText(artifact ? &*artifact : nullptr);
  if (!text || !_isValidIkeV2CredentialsJson(*text)) return std::nullopt;
  return text;
}

// The keys form a closed set, so one unknown key refuses the object. "server", "psk" and "ports"
// are allowed but their values are not examined here; _isValidIkeV2CredentialsJson does that.
bool VPNProtocolFactory::_isValidUsernamePasswordJson(std::optional<std::string_view> text) {
  if (_isBlank(text)) return false;
  const nlohmann::json object = parseJsonBounded(*text);
  if (!object.is_object()) return false;
  static constexpr std::array<std::string_view, 6> kKeys = {"username", "user", "password",
                                                            "server",   "psk",  "ports"};
  for (const auto& item : object.items()) {
    if (!among(kKeys, item.key())) return false;
  }
  auto nonBlank = [&](const char* key) {
    const auto* value = jsonMember(object, key);
    return value && _isNonBlankString(*value);
  };
  // Equal answers mean that both names are filled in or neither is. Exactly one must be, so that
  // the user name is unambiguous; a blank "user" beside a filled "username" passes.
  if (nonBlank("username") == nonBlank("user")) return false;
  return nonBlank("password");
}

// The first check returns only a verdict, so the text is parsed again to reach the members. By
// then it is known to be an object with a user name and a password.
bool VPNProtocolFactory::_isValidIkeV2CredentialsJson(std::optional<std::string_view> text) {
  if (!_isValidUsernamePasswordJson(text)) return false;
  const nlohmann::json object = parseJsonBounded(*text);
  // "ports" may be absent or null. Once it has a value, that must be a text in the form
  // _isValidIpsecPorts accepts; a number such as 500 is refused.
  if (const auto* ports = jsonMember(object, "ports"); ports && !ports->is_null()) {
    if (!ports->is_string() || !_isValidIpsecPorts(ports->get_ref<const std::string&>()))
      return false;
  }
  const auto* server = jsonMember(object, "server");
  const auto* psk = jsonMember(object, "psk");
  return server && _isValidHostValue(*server) && psk && _isNonBlankString(*psk);
}

// Reads a comma-separated list such as "500/udp, 4500/udp". For "4500/udp" the slash is at 4, the
// rest is exactly "/udp" and the port is 4500. "500", "500/tcp" and "0/udp" are refused. The slash
// may stand at 5 at the latest, as the highest port, 65535, has five digits.
bool VPNProtocolFactory::_isValidIpsecPorts(std::string_view text) {
  if (text.empty()) return false;
  for (std::string_view piece : separatedPieces(text, ',')) {
    const std::string item = trimText(piece);
    const size_t slash = item.find('/');
    if (slash == std::string::npos || slash == 0 || slash > 5 || item.substr(slash) != "/udp")
      return false;
    const auto port = _parseUnsigned(std::string_view(item).substr(0, slash), 65535);
    // The comparison refuses white space between number and slash, as in "500 /udp"; blanks around
    // the whole item were already trimmed.
    if (!port || *port == 0 || trimText(item.substr(0, slash)) != item.substr(0, slash))
      return false;
  }
  return true;
}

// Both the configuration and the CA certificate must pass, yet only the configuration text is
// returned. A caller that needs the certificate has to fetch it from the record itself.
std::optional<std::string> VPNProtocolFactory::_validatedLightwayConfig(
    const ServiceProtocol& record) {
  if (record.effectiveClientProtocol() != "lightway") return std::nullopt;
  const auto config = record.firstExportableArtifactByKinds({"client_config_yaml", "client_yaml"});
  const auto ca = record.firstExportableArtifactByKinds({"ca_certificate", "ca_cert", "ca_crt"});
  auto text = _artifactText(config ? &*config : nullptr);
  if (!text || !_isValidLightwayConfig(*text)) return std::nullopt;
  const auto caText = _artifactText(ca ? &*ca : nullptr);
  if (!caText || !_isValidPemCertificate(*caText)) return std::nullopt;
  return text;
}

// Reads flat "key: value" lines and knows four keys. An unknown key, a repeated key or a line
// without a colon refuses the whole text.
bool VPNProtocolFactory::_isValidLightwayConfig(std::optional<std::string_view> text) {
  if (_isBlank(text)) return false;
  std::map<std::string, std::string> values;
  bool refused = false;
  forEachTrimmedLine(*text, [&](const std::string& line) {
    if (line.empty() || line[0] == '#') return true;
    const size_t colon = line.find(':');
    // A colon at the very start leaves no key, and one at the very end no value. The split is at
    // the first colon, so a server value keeps the colon before its port.
    if (colon == std::string::npos || colon == 0 || colon + 1 == line.size())
      return !(refused = true);
    const std::string key = normalisedName(std::string_view(line).substr(0, colon));
    if ((key != "server" && key != "mode" && key != "user" && key != "password") ||
        values.count(key) != 0) {
      return !(refused = true);
    }
    std::string value = trimText(std::string_view(line).substr(colon + 1));
    // An opening quote needs the same quote at the end with at least one character between them,
    // hence the minimum of three. A quoted a, three characters long, yields the bare a; an empty
    // pair of quotes is refused.
    if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
      if (value.size() < 3 || value.back() != value.front()) return !(refused = true);
      value = value.substr(1, value.size() - 2);
    } else if (!value.empty() && (value.back() == '"' || value.back() == '\'')) {
      // A closing quote without an opening one is refused too, so a half-quoted value never keeps
      // a stray quote.
      return !(refused = true);
    }
    values[key] = std::move(value);
    return true;
  });
  // With only four keys allowed and repeats refused, a size of four proves that each of them is
  // present, so the lookups below find existing entries.
  if (refused || values.size() != 4) return false;
  return _isValidEndpoint(values["server"]) && lowerAscii(values["mode"]) == "udp" &&
         !_isBlank(values["user"]) && !_isBlank(values["password"]);
}

// Accepts one certificate or several in a row. Each round skips white space, takes the text
// between a pair of markers, checks its base64 and size, and has GLib load it. One bad certificate
// refuses the whole text.
bool VPNProtocolFactory::_isValidPemCertificate(std::optional<std::string_view> text) {
  if (_isBlank(text)) return false;
  static constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
  static constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
  const std::string_view pem = *text;
  size_t pos = 0;
  size_t certificates = 0;
  while (true) {
    // Only white space may stand before, between and after the certificates.
    while (pos < pem.size() && isRegexSpace(pem[pos])) ++pos;
    if (pos == pem.size()) return certificates > 0;
    if (pem.substr(pos, kBegin.size()) != kBegin) return false;
    const size_t matchStart = pos;
    const size_t bodyStart = pos + kBegin.size();
    const size_t end = pem.find(kEnd, bodyStart);
    if (end == std::string_view::npos) return false;
    const std::string_view middle = pem.substr(bodyStart, end - bodyStart);
    // White space must separate the body from both markers, so the shortest middle has three
    // characters. The size test also comes first because front() and back() need a text that is
    // not empty.
    if (middle.size() < 3 || !isRegexSpace(middle.front()) || !isRegexSpace(middle.back()))
      return false;
    size_t first = 0;
    size_t last = middle.size();
    while (first < last && isRegexSpace(middle[first])) ++first;
    while (last > first && isRegexSpace(middle[last - 1])) --last;
    if (first == last) return false;
    std::string body;
    for (size_t i = first; i < last; ++i) {
      if (!isPemBodyChar(middle[i])) return false;
      // Line breaks are accepted but left out, so the decoder gets one unbroken run of base64.
      if (middle[i] != '\r' && middle[i] != '\n') body += middle[i];
    }
    const auto der = base64Decode(body);
    // The size limits apply to the decoded bytes: 64 at least and 1,048,576, which is 1 MiB, at
    // most.
    if (!der || der->size() < 64 || der->size() > 1'048'576) return false;
    // The position moves past the end marker before the load, so pos - matchStart spans the
    // certificate with both markers. The next round starts there, and as pos grows every time, the
    // loop ends.
    pos = end + kEnd.size();
    if (!loadsAsCertificate(pem.substr(matchStart, pos - matchStart))) return false;
    ++certificates;
  }
}

}  // namespace quelvo
