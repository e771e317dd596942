/*
 * Builds the ordered list of site bases from the endpoint configuration and gives access to the
 * state that site_endpoint_select.cpp changes as well. candidates() reads the configuration anew
 * on each call, and _preferenceOrder() reorders that list by the stored server choice. The setters
 * store what they are given without checking it against the candidates.
 */
#include "services/my_api/site_endpoint.h"

#include <algorithm>
#include <memory>

#include "services/my_api/endpoint_config.h"
#include "services/my_api/site_endpoint_state.h"

namespace quelvo {

SiteEndpoint::State& SiteEndpoint::_state() {
  // Built at the first call, because State takes its initial base from EndpointConfig::current().
  static std::unique_ptr<SiteEndpoint::State> state;
  if (!state) state = std::make_unique<SiteEndpoint::State>();
  return *state;
}

namespace {
SiteEndpoint::State& self() { return SiteEndpoint::_state(); }
}  // namespace

std::vector<std::string> SiteEndpoint::candidates() {
  const auto& site = EndpointConfig::current().site;
  std::vector<std::string> out;
  for (const auto& base : {site.main, site.mirror}) {
    const std::string b = withoutTrailingSlashes(base);
    if (!b.empty() && std::find(out.begin(), out.end(), b) == out.end()) out.push_back(b);
  }
  return out;
}

std::vector<std::string> SiteEndpoint::_preferenceOrder() {
  const auto list = candidates();
  const auto& choice = self().serverChoice;
  // A choice that has dropped out of the configuration is ignored here, not erased.
  if (!choice || std::find(list.begin(), list.end(), *choice) == list.end()) return list;
  std::vector<std::string> out{*choice};
  for (const auto& b : list) {
    if (b != *choice) out.push_back(b);
  }
  return out;
}

const std::string& SiteEndpoint::_current() { return self().current; }
void SiteEndpoint::_setCurrent(std::string base) { self().current = std::move(base); }
const std::optional<std::string>& SiteEndpoint::serverChoice() { return self().serverChoice; }
void SiteEndpoint::setServerChoice(std::optional<std::string> base) {
  self().serverChoice = std::move(base);
}

void SiteEndpoint::resetForTest() { self() = State(); }

}  // namespace quelvo
