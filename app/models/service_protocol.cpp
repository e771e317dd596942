/*
 * Reads a protocol record, writes it back, and settles which names and downloads apply. Missing
 * protocol names are implied from the normalised id or name, both while reading and in the
 * effective getters. Downloads come in two forms: once a bundle is present, the download queries
 * ignore the flat artefacts, even if the bundle yields nothing.
 */
#include "models/service_protocol.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "models/lenient_text.h"
#include "models/vpn_protocol_catalog.h"

namespace quelvo {
namespace {

// The key the defaults are looked up by: the id when not blank, else the name.
std::string defaultsKey(const RecordJson& object) {
  const std::string id = normalisedName(record_json::text(record_json::member(object, "id")));
  if (!id.empty()) return id;
  return normalisedName(record_json::text(record_json::member(object, "name")));
}

void putIf(RecordJson& out, const char* key, const std::optional<std::string>& value) {
  if (value) out[key] = *value;
}

}  // namespace

ServiceProtocol ServiceProtocol::fromJson(const RecordJson& object) {
  using namespace record_json;
  ServiceProtocol p;
  if (const RecordJson* kinds = member(object, "artefact_kinds"); given(kinds)) {
    // Null or absence is tolerated, but another kind fails the whole record; inside the list,
    // entries that are not strings are merely skipped.
    if (!kinds->is_array()) throw RecordTypeError("protocol \"artefact_kinds\" is not a list");
    for (const auto& k : *kinds) {
      if (k.is_string()) p.artefactKinds.push_back(k.get<std::string>());
    }
  }
  p.id = textOrNone(member(object, "id"));
  p.name = text(member(object, "name"));
  p.displayName = textOrNone(member(object, "display_name"));
  if (const RecordJson* flat = member(object, "artefacts"); flat != nullptr && flat->is_object()) {
    for (const auto& [kind, value] : flat->items()) {
      if (value.is_string()) p.artefacts.emplace_back(kind, value.get<std::string>());
    }
  }
  const std::string key = defaultsKey(object);
  const RecordJson* client = member(object, "client_protocol");
  // The implied name is used only when the field is not given. A given field that yields no text
  // stays unset here, and effectiveClientProtocol falls back later. The server implementation
  // follows the same rule.
  p.clientProtocol = given(client) ? textOrNone(client) : impliedClientProtocol(key);
  const RecordJson* server = member(object, "server_implementation");
  p.serverImplementation = given(server) ? textOrNone(server) : impliedServerImplementation(key);
  p.clientArtifactBundle = ProtocolArtifactBundle::fromProtocolJson(object);
  const RecordJson* contract = member(object, "artifact_contract_version");
  if (given(contract)) {
    // The record's own version wins over the bundle's schema version, which only fills the gap.
    p.artifactContractVersion = text(contract);
  } else if (p.clientArtifactBundle) {
    p.artifactContractVersion = p.clientArtifactBundle->schemaVersion;
  }
  return p;
}

RecordJson ServiceProtocol::toJson() const {
  RecordJson out = RecordJson::object();
  if (!artefactKinds.empty()) out["artefact_kinds"] = artefactKinds;
  putIf(out, "id", id);
  out["name"] = name;
  putIf(out, "display_name", displayName);
  putIf(out, "client_protocol", clientProtocol);
  putIf(out, "server_implementation", serverImplementation);
  putIf(out, "artifact_contract_version", artifactContractVersion);
  if (clientArtifactBundle) out["client_artifact_bundle"] = clientArtifactBundle->toJson();
  RecordJson flat = RecordJson::object();
  // The flat form is a JSON object, so a kind held twice keeps its last value. It is written even
  // when empty, unlike artefact_kinds.
  for (const auto& [kind, value] : artefacts) flat[kind] = value;
  out["artefacts"] = std::move(flat);
  return out;
}

std::string ServiceProtocol::identifier() const {
  std::string trimmedId = id ? trimText(*id) : std::string();
  return trimmedId.empty() ? trimText(name) : trimmedId;
}

// Tries the stored value, then the name implied by the identifier, then the lower-cased identifier
// itself. A blank stored value counts as none.
std::string ServiceProtocol::effectiveClientProtocol() const {
  if (clientProtocol) {
    std::string c = normalisedName(*clientProtocol);
    if (!c.empty()) return c;
  }
  const std::string ident = identifier();
  if (auto implied = impliedClientProtocol(normalisedName(ident))) return *implied;
  return lowerAscii(ident);
}

// Works like effectiveClientProtocol but has no last resort, so an identifier that implies nothing
// gives none.
std::optional<std::string> ServiceProtocol::effectiveServerImplementation() const {
  if (serverImplementation) {
    std::string s = normalisedName(*serverImplementation);
    if (!s.empty()) return s;
  }
  return impliedServerImplementation(normalisedName(identifier()));
}

ServiceProtocol::Artefacts ServiceProtocol::effectiveArtefacts() const {
  if (!clientArtifactBundle) return artefacts;
  Artefacts out;
  // An invalid bundle gives an empty list and does not bring the flat artefacts back.
  if (!clientArtifactBundle->isValid()) return out;
  for (const auto& a : clientArtifactBundle->artifacts) out.emplace_back(a.kind, a.contentBase64);
  return out;
}

std::optional<std::string> ServiceProtocol::firstArtefactByKeys(
    const std::vector<std::string>& kinds) const {
  if (clientArtifactBundle) {
    const ProtocolArtifact* a = clientArtifactBundle->firstByKinds(kinds);
    if (a == nullptr) return std::nullopt;
    return a->contentBase64;
  }
  // The order of the requested kinds decides, not that of the artefacts: asking for "a" then "b"
  // returns "a" even if "b" is stored first. A blank value passes the search on to the next kind.
  // Flat kinds are compared with case.
  for (const auto& kind : kinds) {
    const auto it = std::find_if(artefacts.begin(), artefacts.end(),
                                 [&](const auto& e) { return e.first == kind; });
    if (it != artefacts.end() && !trimText(it->second).empty()) return it->second;
  }
  return std::nullopt;
}

// Flat entries are converted to the described form, and those that cannot be converted or give no
// verified bytes are left out.
std::vector<ProtocolArtifact> ServiceProtocol::exportableArtifacts() const {
  if (clientArtifactBundle) return clientArtifactBundle->verifiedArtifacts();
  std::vector<ProtocolArtifact> out;
  for (const auto& [kind, value] : artefacts) {
    auto a = ProtocolArtifact::fromLegacy(kind, value);
    if (a && a->verifiedBytes()) out.push_back(std::move(*a));
  }
  return out;
}

std::optional<ProtocolArtifact> ServiceProtocol::firstExportableArtifactByKinds(
    const std::vector<std::string>& kinds) const {
  std::vector<std::string> wanted;
  for (const auto& k : kinds) wanted.push_back(lowerAscii(k));
  // Here the order of the artifacts decides, the reverse of firstArtefactByKeys. The requested
  // kinds are lower-cased, while each artifact's kind is compared as stored.
  for (auto& a : exportableArtifacts()) {
    if (std::find(wanted.begin(), wanted.end(), a.kind) != wanted.end()) return a;
  }
  return std::nullopt;
}

bool ServiceProtocol::hasAnyArtefact() const {
  // A declared kind is enough even without content. Testing it first also spares building the
  // exportable list.
  return !artefactKinds.empty() || !exportableArtifacts().empty();
}

}  // namespace quelvo
