/*
 * Turns the backend's service list into typed records, picks one by the user's words and finds a
 * readable VPN profile in it. serviceFromJSON fills a Service without looking inside its
 * artefacts. AvailableProtocols and ArtefactFor then map each protocol record to catalogue rows
 * through candidates(), and readProfile() tries a row's artefact kinds, decoding with
 * DecodeArtefact and judging the text with checkProfile. Both apply the same rules for shared
 * services and for the whole-service WireGuard fallback, so that what one lists the other can
 * read; change them together.
 */
#include "internal/api/services.h"

#include <algorithm>
#include <set>

#include "internal/base/base64.h"
#include "internal/base/format.h"
#include "internal/base/strings.h"
#include "internal/catalog/catalog.h"

namespace quelvovpn::api {

namespace {

// The one row a shared service may use: AvailableProtocols skips the others and ArtefactFor
// refuses them.
constexpr const char* kSharedProtocol = "quelvo-kestrix";
constexpr const char* kWholeServiceKind = "config_base64";

bool contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

bool looksLikeJSON(std::string_view text) {
  const std::string t = base::trimSpace(text);
  return !t.empty() && (t.front() == '{' || t.front() == '[');
}

bool looksLikeWireGuard(std::string_view t) {
  return contains(t, "[Interface]") && contains(t, "PrivateKey");
}

bool looksLikeOpenVPN(std::string_view t) {
  return contains(t, "remote ") &&
         (contains(t, "<ca>") || contains(t, "client") || contains(t, "dev tun"));
}

bool beginsWithAny(std::string_view t, std::initializer_list<std::string_view> prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](std::string_view p) { return t.starts_with(p); });
}

// The catalogue rows a protocol record of the backend stands for.
std::vector<const catalog::Protocol*> candidates(const ServiceProtocol& p) {
  const std::string client = base::toLower(p.ClientProtocol);
  const std::string server = base::toLower(p.ServerImplementation);
  // These two pairs are settled before the identifier is looked at. Callers dereference the rows,
  // so both names must resolve in the catalogue.
  if (client == "openvpn" && server == "softether") return {catalog::Resolve("softether")};
  if (client == "ikev2-ipsec" && server == "strongswan") return {catalog::Resolve("strongswan")};
  const std::string id = p.Identifier();
  // A backend identifier can stand for several rows, so that look-up goes first. The catalogue's
  // own names are the fallback; an unknown protocol gives no rows and is passed over.
  if (auto rows = catalog::ResolveBackend(id); !rows.empty()) return rows;
  if (auto* row = catalog::Resolve(id)) return {row};
  return {};
}

std::vector<std::string> kindsOf(const ServiceProtocol& p) {
  std::vector<std::string> kinds;
  for (const auto& [kind, _] : p.Artefacts) kinds.push_back(kind);
  return kinds;
}

// The kinds to try for a row, in the order they are tried. SoftEther's OpenVPN profile may come
// under any "*_ovpn" kind and only one is read: the catalogue's kinds first, then the others in
// byte order, so that the same record always gives the same profile.
std::vector<std::string> kindsToTry(const ServiceProtocol& p, const catalog::Protocol& row) {
  if (row.Name == "quelvo" || row.Name == "wireguard") return catalog::PeerConfKinds(kindsOf(p));
  if (row.Name == "softether") {
    // Example: with "a_ovpn" and "z_ovpn" in the record and only "z_ovpn" in the row, "z_ovpn" is
    // returned; with neither in the row, the map's order gives "a_ovpn".
    for (const auto& k : row.ArtefactKinds) {
      if (k.ends_with("_ovpn") && p.Artefacts.count(k)) return {k};
    }
    for (const auto& [k, _] : p.Artefacts) {
      if (k.ends_with("_ovpn")) return {k};
    }
    return {};
  }
  return row.ArtefactKinds;
}

struct Found {
  std::string kind;
  std::string text;
};

// Tries the kinds in order and returns the first that both decodes and looks right for the row. A
// bad one does not end the search; the first error is kept and returned only when no kind works.
// When none of the kinds is present the result is "no usable artefact".
base::Result<Found> readProfile(const ServiceProtocol& p, const catalog::Protocol& row) {
  if (p.Artefacts.empty()) return base::newError("no artefacts");
  base::Error first;
  for (const auto& kind : kindsToTry(p, row)) {
    auto it = p.Artefacts.find(kind);
    if (it == p.Artefacts.end()) continue;
    auto text = DecodeArtefact(it->second);
    if (!text.ok()) {
      if (!first) first = text.error();
      continue;
    }
    if (auto err = checkProfile(row, *text)) {
      if (!first) first = err;
      continue;
    }
    return Found{kind, std::move(*text)};
  }
  if (first) return first;
  return base::newError("no usable artefact");
}

std::optional<std::string> wholeServiceWireGuard(const Service& s) {
  if (s.ConfigBase64.empty()) return std::nullopt;
  auto text = DecodeArtefact(s.ConfigBase64);
  if (!text.ok() || !looksLikeWireGuard(*text)) return std::nullopt;
  return std::move(*text);
}

void readArtefacts(const base::FieldReader& r, std::map<std::string, std::string>& out) {
  const base::Json* m = r.find("artefacts");
  if (!m) return;
  if (!m->is_object()) r.mismatch("artefacts", *m, "map[string]string");
  for (auto it = m->begin(); it != m->end(); ++it) {
    // A null is kept as an empty text, so the kind still counts as present; DecodeArtefact later
    // refuses it as empty.
    if (it->is_null()) {
      out[it.key()] = "";
    } else if (it->is_string()) {
      out[it.key()] = it->get<std::string>();
    } else {
      r.mismatch("artefacts", *it, "string");
    }
  }
}

std::string hint(const Service& s) { return s.ID + " " + s.DisplayName(); }

std::string hints(const std::vector<const Service*>& list) {
  std::vector<std::string> parts;
  for (const auto* s : list) parts.push_back(hint(*s));
  return base::join(parts, ", ");
}

}  // namespace

// The ID wins unless it is blank after trimming: ID " VLESS " gives "vless", and a blank ID with
// Name "Xray" gives "xray".
std::string ServiceProtocol::Identifier() const {
  std::string id = base::toLower(base::trimSpace(ID));
  if (id.empty()) id = base::toLower(base::trimSpace(Name));
  return id;
}

std::string Service::DisplayName() const {
  if (auto label = base::trimSpace(Label); !label.empty()) return label;
  if (auto location = base::trimSpace(Location); !location.empty()) return location;
  return "service " + ID;
}

bool Service::IsShared() const { return base::toLower(base::trimSpace(VPNTier)) == "shared"; }

std::vector<std::string> Service::AvailableProtocols() const {
  // Rows are compared by address, so the catalogue's look-ups must return pointers to the same
  // rows that All() walks; a copied row would never be found below.
  std::set<const catalog::Protocol*> offered;
  for (const auto& p : Protocols) {
    for (const auto* row : candidates(p)) {
      if (IsShared() && row->Name != kSharedProtocol) continue;
      // A row is offered only after a profile for it was decoded and checked, so a protocol listed
      // with a broken profile is left out. The count test comes first to spare that work for a row
      // already in.
      if (!offered.count(row) && readProfile(p, *row).ok()) offered.insert(row);
    }
  }
  const catalog::Protocol* wireguard = catalog::Resolve("wireguard");
  if (!IsShared() && !offered.count(wireguard) && wholeServiceWireGuard(*this))
    offered.insert(wireguard);
  std::vector<std::string> names;
  // Walking the catalogue puts the names in its order, whatever order the backend sent, and gives
  // each row once.
  for (const auto& row : catalog::All()) {
    if (offered.count(&row)) names.push_back(row.Name);
  }
  return names;
}

base::Result<Artefact> Service::ArtefactFor(std::string_view protocol) const {
  const catalog::Protocol* row = catalog::Resolve(protocol);
  if (!row) return base::errorf("unknown protocol %q", std::string(protocol));
  // Refused before any decoding; this also keeps a shared service away from the whole-service
  // fallback below.
  if (IsShared() && row->Name != kSharedProtocol)
    return base::newError("SHARED supports KESTRIX only");
  base::Error failure;
  for (const auto& p : Protocols) {
    for (const auto* candidate : candidates(p)) {
      if (candidate->Name != row->Name) continue;
      auto found = readProfile(p, *row);
      if (found.ok()) return Artefact{row->Name, found->kind, std::move(found->text)};
      // The search goes on, since a later record may hold a readable profile for the same row. The
      // kept failure tells "listed but unreadable" from "not offered" at the end.
      if (!failure) failure = found.error();
    }
  }
  if (row->Name == "wireguard") {
    if (auto text = wholeServiceWireGuard(*this))
      return Artefact{row->Name, kWholeServiceKind, std::move(*text)};
  }
  if (failure)
    return base::errorf("%s is listed for this VPN but its profile could not be read: %w",
                        row->Title, failure);
  return base::errorf("this VPN does not offer %s", row->Title);
}

base::Result<std::string> DecodeArtefact(std::string_view text) {
  const std::string trimmed = base::trimSpace(text);
  if (trimmed.empty()) return base::newError("empty artefact");
  // Checked before decoding, and line breaks inside the text count towards the limit.
  if (trimmed.size() > kMaxArtefactChars) {
    return base::errorf("artefact is %d bytes, refusing anything over %d", trimmed.size(),
                        kMaxArtefactChars);
  }
  std::string compact;
  compact.reserve(trimmed.size());
  for (const char c : trimmed) {
    if (c != '\t' && c != '\n' && c != '\r' && c != ' ') compact += c;
  }
  // A placeholder that the loop overwrites. The first form that decodes wins, so both alphabets
  // are accepted, with or without padding; when all four fail, the error reported is the last
  // one's.
  base::Result<std::string> decoded = base::newError("");
  for (auto form :
       {base::Base64::Std, base::Base64::RawStd, base::Base64::URL, base::Base64::RawURL}) {
    decoded = base::decodeBase64(compact, form);
    if (decoded.ok()) break;
  }
  if (!decoded.ok()) return base::errorf("artefact is not valid base64: %w", decoded.error());
  if (decoded->empty()) return base::newError("artefact decoded to nothing");
  if (decoded->size() > kMaxArtefactBytes) {
    return base::errorf("artefact decodes to %d bytes, refusing anything over %d", decoded->size(),
                        kMaxArtefactBytes);
  }
  if (!base::validUtf8(*decoded))
    return base::newError("artefact is not text (a QR image, most likely)");
  return base::trimSpace(*decoded);
}

// Looks for telltale marks, not full validity, and returns null when the text may be used. A
// refusal lets readProfile move on to the next kind. A row not named here is accepted as it is, so
// a new catalogue row goes unchecked until it gets a branch.
base::Error checkProfile(const catalog::Protocol& row, std::string_view t) {
  const std::string& n = row.Name;
  if (n == "quelvo" || n == "wireguard") {
    return looksLikeWireGuard(t) ? nullptr : base::newError("this is not a WireGuard profile");
  }
  if (n == "openvpn" || n == "softether") {
    return looksLikeOpenVPN(t) ? nullptr : base::newError("this is not an OpenVPN profile");
  }
  if (n == "hysteria") {
    return looksLikeJSON(t) || (contains(t, "server:") && contains(t, "auth:"))
               ? nullptr
               : base::newError("this is not a Hysteria client configuration");
  }
  if (n == "ikev2-ipsec" || n == "strongswan") {
    return looksLikeJSON(t) ? nullptr : base::newError("this is not a credentials document");
  }
  if (n == "outline-vpn" || n == "shadowsocks") {
    return t.starts_with("ss://") || looksLikeJSON(t)
               ? nullptr
               : base::newError("this is not a Shadowsocks key");
  }
  if (n == "socks5") {
    return contains(t, "ProxyIPAddress") || t.starts_with("socks") || looksLikeJSON(t)
               ? nullptr
               : base::newError("this is not a SOCKS5 profile");
  }
  if (n == "quelvo-kestrix")
    return looksLikeJSON(t) ? nullptr : base::newError("this is not an KESTRIX profile");
  if (n == "vless" || n == "vless-xhttp" || n == "xray" || n == "v2ray") {
    return beginsWithAny(t,
                         {"vless://", "vmess://", "trojan://", "ss://", "socks://", "socks5://"}) ||
                   looksLikeJSON(t)
               ? nullptr
               : base::newError("this is neither a client URL nor a JSON config");
  }
  return nullptr;
}

base::Result<Service> PickService(const std::vector<Service>& services,
                                  std::string_view wantedText) {
  if (services.empty()) return base::newError("this account has no active VPN");
  const std::string wanted = base::trimSpace(wantedText);
  std::vector<const Service*> all;
  for (const auto& s : services) all.push_back(&s);
  if (wanted.empty()) {
    if (services.size() == 1) return services.front();
    return base::errorf("this account has %d VPNs; name one with --service (%s)", services.size(),
                        hints(all));
  }
  // An exact ID is sought over the whole list first: with IDs 12 and 123, "12" picks its service
  // here, where the prefix test below would match both.
  for (const auto& s : services) {
    if (s.ID == wanted) return s;
  }
  const std::string lower = base::toLower(wanted);
  std::vector<const Service*> matches;
  for (const auto& s : services) {
    // ID prefixes are case-sensitive; names and locations are not. Location is tested apart
    // because DisplayName() hides it behind a label.
    if (s.ID.starts_with(wanted) || contains(base::toLower(s.DisplayName()), lower) ||
        contains(base::toLower(s.Location), lower)) {
      matches.push_back(&s);
    }
  }
  if (matches.size() == 1) return *matches.front();
  if (matches.size() > 1)
    return base::errorf("%q matches several VPNs: %s", wanted, hints(matches));
  return base::errorf("no VPN matches %q (have: %s)", wanted, hints(all));
}

base::Result<Service> serviceFromJSON(const base::Json& j) {
  // A field of the wrong type surfaces as a DecodeFailure, which becomes an ordinary error below;
  // the partly filled Service is discarded.
  try {
    Service s;
    base::FieldReader r(j, "Service");
    r.text("vpn_tier", s.VPNTier);
    r.text("corporate_organization_id", s.CorporateOrganizationID);
    r.text("corporate_company_name", s.CorporateCompanyName);
    r.text("access", s.Access);
    r.boolean("split_tunneling", s.SplitTunneling);
    r.text("id", s.ID);
    r.text("label", s.Label);
    r.text("location", s.Location);
    r.text("flag", s.Flag);
    r.text("ipv4", s.IPv4);
    r.text("ipv6", s.IPv6);
    r.text("date_renews", s.DateRenews);
    if (const base::Json* list = r.find("protocols")) {
      if (!list->is_array()) r.mismatch("protocols", *list, "[]ServiceProtocol");
      for (const auto& item : *list) {
        ServiceProtocol p;
        base::FieldReader pr(item, "ServiceProtocol");
        pr.text("id", p.ID);
        pr.text("name", p.Name);
        readArtefacts(pr, p.Artefacts);
        pr.text("client_protocol", p.ClientProtocol);
        pr.text("server_implementation", p.ServerImplementation);
        s.Protocols.push_back(std::move(p));
      }
    }
    r.text("config_base64", s.ConfigBase64);
    r.optBoolean("ipv4_enabled", s.IPv4Enabled);
    r.optBoolean("ipv6_enabled", s.IPv6Enabled);
    r.optBoolean("ipv6_available", s.IPv6Available);
    r.text("selected_protocol_id", s.SelectedProtocolID);
    r.text("protocol_id", s.ProtocolID);
    r.optBoolean("relay_enabled", s.RelayEnabled);
    r.text("relay_location", s.RelayLocation);
    return s;
  } catch (const base::DecodeFailure& f) {
    return base::decodeError(f);
  }
}

base::Result<std::vector<Service>> servicesFromJSON(const base::Json& j) {
  std::vector<Service> out;
  // A null reply is an empty list, which PickService later reports as an account with no active
  // VPN.
  if (j.is_null()) return out;
  if (!j.is_array())
    return base::newError("cannot unmarshal " + base::jsonKind(j) + " into a list of services");
  for (const auto& item : j) {
    auto s = serviceFromJSON(item);
    // One malformed service fails the whole list, and those already read are dropped.
    if (!s.ok()) return s.error();
    out.push_back(std::move(*s));
  }
  return out;
}

}  // namespace quelvovpn::api
