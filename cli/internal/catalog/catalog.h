#pragma once
// The built-in protocol catalogue: one canonical name per protocol, its aliases, the backend's
// family, the artefact kinds that carry its profile and the engine that runs it.
#include <string>
#include <string_view>
#include <vector>

namespace quelvovpn::catalog {

using Engine = std::string;

struct Protocol {
  std::string Name;
  std::string Title;
  std::string Backend;
  std::vector<std::string> Aliases;
  std::vector<std::string> ArtefactKinds;
  ::quelvovpn::catalog::Engine Engine;
  std::string Description;
  int Order = 0;
};

// The 16 rows in table order.
const std::vector<Protocol>& All();

// Trimmed, lower case, "_" and blanks turned into "-".
std::string normalize(std::string_view s);

// The row for a name, alias, name without dashes, extra spelling or title; nullptr when none.
const Protocol* Resolve(std::string_view name);
// The rows of a backend family (or of the family of a name that resolves), in table order.
std::vector<const Protocol*> ResolveBackend(std::string_view name);

// The peer profile kinds among `kinds`, in the order they are tried: "peer<N>_conf" by N, then
// "client_conf" and "peer_conf".
std::vector<std::string> PeerConfKinds(const std::vector<std::string>& kinds);

}  // namespace quelvovpn::catalog
