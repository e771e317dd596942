/*
 * Turns a service and the split configuration into an ordered list of lines, each pairing a kind
 * of traffic with the exit it leaves through. splitExitsIn builds the lines, resolving destination
 * ids through an index of the account's services; splitExitsOf makes that index for a single
 * query. The SplitExits methods then reduce the lines to what a display needs, merging exits by
 * identity.
 */
#include "services/split_routing/split_exits.h"

#include <map>
#include <set>

#include "models/lenient_text.h"
#include "models/place_text.h"

namespace quelvo {
namespace {

using ServiceIndex = SplitServiceIndex;

// "" and "block" make no exit, "direct" the direct route, the entry's own id the entry, any other
// id the listed service of that id (none when the account no longer holds it).
std::optional<SplitExit> resolve(const std::string& destination, const ActiveServicePtr& entry,
                                 const ServiceIndex& index) {
  if (destination.empty() || destination == "block") return std::nullopt;
  if (destination == "direct") return SplitExit::directRoute();
  // The entry is used as passed in, so this works even when the index does not hold it.
  if (destination == entry->id) return SplitExit{entry, false};
  const auto it = index.find(destination);
  if (it == index.end()) return std::nullopt;
  return SplitExit{it->second, false};
}

// Whether the configuration's lines are this service's: it is the configured entry.
bool splitConfiguredEntry(const ActiveService& service,
                          const std::optional<LocationSplitConfig>& config) {
  // The empty check keeps a configuration without an entry from matching a service whose id is
  // empty.
  return config && !config->entryServiceId.empty() && config->entryServiceId == service.id;
}

// Whether a service has lines at all: the configured entry, or an entry paired on its own.
bool hasSplitLines(const ActiveServicePtr& service,
                   const std::optional<LocationSplitConfig>& config) {
  return service && (splitConfiguredEntry(*service, config) || service->isRuAutoPairEntry);
}

}  // namespace

const SplitExit& SplitExit::directRoute() {
  static const SplitExit direct{nullptr, true};
  return direct;
}

std::optional<std::string> SplitExit::flagCode() const {
  if (direct || !service) return std::nullopt;
  std::string code = normalisedName(service->flag);
  if (place_text::characters(code) != 2) return std::nullopt;
  return code;
}

std::optional<ServiceLocationLabel> SplitExit::label(const std::string& language) const {
  if (direct || !service) return std::nullopt;
  const auto labels = serviceLocationLabels({service}, language);
  if (labels.empty()) return std::nullopt;
  return labels.front();
}

std::function<std::optional<ServiceLocationLabel>(const std::string&)> SplitExit::labelFn() const {
  // Captures a copy of this exit, so the callable can outlive the object it was made from.
  return [exit = *this](const std::string& language) { return exit.label(language); };
}

// The three forms cannot collide: a flag code has two characters, "direct" has six and the last
// form has at least the three of "id:". Two services flagged "de" share the identity "de".
std::string SplitExit::identity() const {
  if (direct) return "direct";
  if (auto code = flagCode()) return *code;
  return "id:" + (service ? service->id : std::string());
}

std::vector<SplitExit> SplitExits::exits() const {
  std::vector<SplitExit> out;
  std::set<std::string> seen;
  for (const auto& line : lines) {
    // The first line with an identity supplies the exit: lines to service 5 ("de"), service 9
    // ("de") and the direct route give service 5 and the direct route.
    if (seen.insert(line.exit.identity()).second) out.push_back(line.exit);
  }
  return out;
}

bool SplitExits::isPair() const {
  // A configured entry with one rule also has two lines, but its first is of kind rule, so it is
  // not a pair.
  return lines.size() == 2 && lines.front().kind == SplitLineKind::ruSites &&
         lines.back().kind == SplitLineKind::rest;
}

std::vector<SplitExit> SplitExits::rowExits() const {
  if (isPair()) return {lines.back().exit};
  return exits();
}

bool SplitExits::hasDirect() const {
  for (const auto& e : rowExits()) {
    if (e.direct) return true;
  }
  return false;
}

std::optional<SplitExit> SplitExits::singleCountry() const {
  std::optional<SplitExit> single;
  for (const auto& e : rowExits()) {
    if (e.direct) continue;
    // A second non-direct exit ends the search with none. Direct plus "de" gives "de", "de" plus
    // "nl" gives none, and direct alone gives none.
    if (single) return std::nullopt;
    single = e;
  }
  return single;
}

std::optional<SplitExits> splitExitsOf(const ActiveServicePtr& service,
                                       const ActiveServiceList& services,
                                       const std::optional<LocationSplitConfig>& config) {
  // Most services have no lines: the index is built only for the ones that do.
  if (!hasSplitLines(service, config)) return std::nullopt;
  return splitExitsIn(service, splitServiceIndex(services), config);
}

SplitServiceIndex splitServiceIndex(const ActiveServiceList& services) {
  SplitServiceIndex index;
  for (const auto& s : services) {
    // The first service with an id wins; later duplicates and null entries are skipped.
    if (s) index.try_emplace(s->id, s);
  }
  return index;
}

std::optional<SplitExits> splitExitsIn(const ActiveServicePtr& service,
                                       const SplitServiceIndex& index,
                                       const std::optional<LocationSplitConfig>& config) {
  // Checked here as well because callers holding their own index come in without passing through
  // splitExitsOf.
  if (!hasSplitLines(service, config)) return std::nullopt;
  const bool configured = splitConfiguredEntry(*service, config);
  SplitExits out{service, {}};
  // The configuration takes precedence over automatic pairing when a service is both.
  if (configured) {
    for (const auto& rule : config->rules) {
      if (auto exit = resolve(rule.destination, service, index))
        out.lines.push_back({SplitLineKind::rule, *exit, rule.presetId});
    }
    // The rest line comes last, after the rules in their own order. With rules to "direct",
    // "block" and an unlisted "7", and others naming the entry, the result is two lines: a rule
    // line to direct and the rest line to the entry.
    if (auto exit = resolve(config->others, service, index))
      out.lines.push_back({SplitLineKind::rest, *exit, std::nullopt});
    // A returned value therefore has at least one line; the paired branch below starts with one.
    if (out.lines.empty()) return std::nullopt;
    return out;
  }
  out.lines.push_back({SplitLineKind::ruSites, SplitExit{service, false}, std::nullopt});
  if (service->pairedExitServiceId) {
    // The paired id is a number while the index is keyed by text: 42 is looked up as "42". If it
    // is not listed, only the ruSites line remains, isPair is false and rowExits gives the entry
    // itself.
    const auto it = index.find(std::to_string(*service->pairedExitServiceId));
    if (it != index.end())
      out.lines.push_back({SplitLineKind::rest, SplitExit{it->second, false}, std::nullopt});
  }
  return out;
}

}  // namespace quelvo
