/*
 * Picks the one service that the status describes and reads its address, country, city and flag.
 * An id is chosen first, the tunnel's before the selection's, and is then looked up in the service
 * list. When that lookup fails, address, country and flag fall back to the selected object, while
 * the city stays empty.
 */
#include "pages/home/view/status_line.h"

#include "localization/ascii_trim.h"
#include "localization/catalog_names.h"
#include "models/service_location_label.h"

namespace quelvo {

namespace {
std::optional<std::string> statusId(const StatusFacts& f) {
  if (f.activeServiceId) return f.activeServiceId;
  if (f.selected) return f.selected->id;
  return std::nullopt;
}

ActiveServicePtr findIn(const StatusFacts& f, const std::string& id) {
  if (!f.services) return nullptr;
  for (const auto& s : *f.services) {
    if (s && s->id == id) return s;
  }
  return nullptr;
}

}  // namespace

ActiveServicePtr statusService(const StatusFacts& f) {
  const auto id = statusId(f);
  if (!id) return f.selected;
  if (auto found = findIn(f, *id)) return found;
  // With a tunnel on A that the list lacks and B selected, the answer is B.
  return f.selected;
}

std::optional<std::string> statusIp(const StatusFacts& f) {
  const auto s = statusService(f);
  if (!s || s->isFree() || !s->ipv4) return std::nullopt;
  std::string ip = trimAscii(*s->ipv4, kLineBlanks);
  if (ip.empty()) return std::nullopt;
  return ip;
}

std::optional<std::string> statusCountry(const StatusFacts& f) {
  const auto s = statusService(f);
  if (!s) return std::nullopt;
  return serviceLocationLabel(*s, f.language).name;
}

std::optional<std::string> statusCity(const StatusFacts& f) {
  const auto id = statusId(f);
  if (!id) return std::nullopt;
  const auto s = findIn(f, *id);
  if (!s) return std::nullopt;
  CatalogNameEntries names;
  for (const auto& n : s->cityNames) names.emplace_back(n.lang, n.name);
  auto city = localizedCatalogName(names, f.language);
  // A blank name counts as no city, but a usable one is returned untrimmed.
  if (city && trimAscii(*city, kLineBlanks).empty()) return std::nullopt;
  return city;
}

std::optional<std::string> statusFlag(const StatusFacts& f) {
  const auto s = statusService(f);
  if (!s || s->flag.empty()) return std::nullopt;
  return s->flag;
}

}  // namespace quelvo
