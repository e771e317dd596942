/*
 * Reads a domestic policy from JSON under strict rules and writes it back. One broken rule, even
 * in a single domain, refuses the whole policy, so a caller does not get a shortened one.
 */
#include "models/free_domestic_policy.h"

#include <nlohmann/json.hpp>
#include <unordered_set>

#include "foundation/regex.h"

namespace quelvo {
namespace {

// Checked apart from the pattern, which bounds each label but not the whole name.
constexpr size_t kMaxDomainLength = 253;

// Needs at least one dot and lower case: "example.com" passes, "localhost" and "Example.com" do
// not. The static is compiled on the first call and reused.
const Regex& domainPattern() {
  static const Regex pattern =
      Regex::compile(
          R"(^(?:[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?\.)+(?:[a-z]{2,63}|xn--[a-z0-9-]{1,59})$)")
          .value();
  return pattern;
}

}  // namespace

bool isIsoCountry(std::string_view text) {
  return text.size() == 2 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'A' && text[1] <= 'Z';
}

std::optional<FreeDomesticPolicy> FreeDomesticPolicy::fromJson(const RecordJson& value) {
  using namespace record_json;
  const RecordJson* version = member(value, "version");
  const RecordJson* country = member(value, "country_code");
  const RecordJson* domains = member(value, "direct_domains");
  if (version == nullptr || !version->is_string() || version->get<std::string>().empty())
    return std::nullopt;
  if (country == nullptr || !country->is_string() || !isIsoCountry(country->get<std::string>())) {
    return std::nullopt;
  }
  // The limit counts entries as sent, repeats included; an empty list is accepted.
  if (domains == nullptr || !domains->is_array() || domains->size() > kFreeDomesticMaxDomains)
    return std::nullopt;
  FreeDomesticPolicy policy{version->get<std::string>(), country->get<std::string>(), {}};
  std::unordered_set<std::string> seen;
  for (const auto& entry : *domains) {
    if (!entry.is_string()) return std::nullopt;
    const auto& domain = entry.get_ref<const std::string&>();
    if (domain.size() > kMaxDomainLength || !domainPattern().matches(domain)) return std::nullopt;
    // insert reports false for a repeat, so the first occurrence stays and the order is kept.
    if (seen.insert(domain).second) policy.directDomains.push_back(domain);
  }
  return policy;
}

RecordJson FreeDomesticPolicy::toJson() const {
  RecordJson out = RecordJson::object();
  out["version"] = version;
  out["country_code"] = countryCode;
  out["direct_domains"] = directDomains;
  return out;
}

}  // namespace quelvo
