#pragma once
// One protocol a service offers, with its downloadable material in the flat legacy form
// ("artefacts": kind -> base64) or as a described artifact bundle.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "models/protocol_artifact.h"
#include "models/record_json.h"

namespace quelvo {

struct ServiceProtocol {
  using Artefacts = std::vector<std::pair<std::string, std::string>>;  // kind -> base64, in order

  std::vector<std::string> artefactKinds;
  std::optional<std::string> id;
  std::string name;
  std::optional<std::string> displayName;
  Artefacts artefacts;
  std::optional<std::string> clientProtocol;
  std::optional<std::string> serverImplementation;
  std::optional<std::string> artifactContractVersion;
  std::optional<ProtocolArtifactBundle> clientArtifactBundle;

  // Throws RecordTypeError for an "artefact_kinds" that is present but not a list.
  static ServiceProtocol fromJson(const RecordJson& object);
  RecordJson toJson() const;

  // The trimmed id when not empty, else the trimmed name.
  std::string identifier() const;
  std::string effectiveClientProtocol() const;
  std::optional<std::string> effectiveServerImplementation() const;
  Artefacts effectiveArtefacts() const;
  std::optional<std::string> firstArtefactByKeys(const std::vector<std::string>& kinds) const;
  std::vector<ProtocolArtifact> exportableArtifacts() const;
  std::optional<ProtocolArtifact> firstExportableArtifactByKinds(
      const std::vector<std::string>& kinds) const;
  bool hasAnyArtefact() const;

  bool operator==(const ServiceProtocol&) const = default;
};

}  // namespace quelvo
