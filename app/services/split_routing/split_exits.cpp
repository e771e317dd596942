#include "services/split_routing/split_exits.h"

#include "models/lenient_text.h"

namespace quelvo {

std::optional<std::string> SplitExit::flagCode() const {
  if (!service) return std::nullopt;
  const std::string code = normalisedName(service->flag);
  if (code.size() != 2) return std::nullopt;
  return code;
}

std::optional<ServiceLocationLabel> SplitExit::label(const std::string& language) const {
  if (!service) return std::nullopt;
  return serviceLocationLabel(*service, language);
}

std::vector<SplitExit> SplitExits::rowExits() const {
  if (entryExitPair) {
    if (exits.empty()) return {};
    return {exits.back()};
  }
  std::vector<SplitExit> out;
  for (const auto& e : exits) {
    bool seen = false;
    for (const auto& o : out)
      seen = seen || (o.direct && e.direct) ||
             (!o.direct && !e.direct && o.service && e.service && o.service->id == e.service->id);
    if (!seen) out.push_back(e);
  }
  return out;
}

std::optional<SplitExit> SplitExits::singleCountry() const {
  std::optional<SplitExit> single;
  for (const auto& e : rowExits()) {
    if (e.direct) continue;
    if (single) return std::nullopt;
    single = e;
  }
  return single;
}

bool SplitExits::hasDirect() const {
  for (const auto& e : rowExits())
    if (e.direct) return true;
  return false;
}

std::optional<SplitExits> splitExitsFor(const ActiveService&, const ActiveServiceList&) {
  return std::nullopt;
}

}  // namespace quelvo
