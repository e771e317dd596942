// The service calls of the backend client.
#include "internal/api/client.h"
#include "internal/api/services.h"
#include "internal/base/format.h"
#include "internal/base/strings.h"
#include "kestrix/core/split/config.h"

namespace quelvovpn::api {

namespace {

constexpr auto kFreeVpnTimeout = std::chrono::seconds(5);
constexpr auto kSplitSaveTimeout = std::chrono::seconds(90);

// Strict on type: {"enabled": true} gives true, while 1, "true", null or a missing key all give
// false.
bool trueAt(const Json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_boolean() && it->get<bool>();
}

// Only the reply's side is lower-cased, so want must be given in lower case: a tier of "FREE"
// matches "free".
bool textIs(const Json& j, const char* key, std::string_view want) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() && base::toLower(it->get<std::string>()) == want;
}

}  // namespace

base::Result<std::vector<api::Service>> Client::Services(const base::Context& ctx) {
  Json out;
  CallOptions opts;
  opts.authenticated = true;
  if (auto err = Do(ctx, "GET", "/api/services/active", std::nullopt, &out, opts)) return err;
  auto list = servicesFromJSON(out);
  if (!list.ok()) return base::errorf("reading the services: %w", list.error());
  return list;
}

base::Result<api::Service> Client::Service(const base::Context& ctx, std::string_view wanted) {
  auto list = Services(ctx);
  if (!list.ok()) return list.error();
  return PickService(*list, wanted);
}

// A failed call and a reply that is not an object both read as no, so the caller cannot tell "no
// free VPN" from "could not ask".
bool Client::HasFreeVpn(const base::Context& ctx) {
  if (HasFreeVpn()) return true;
  Json out;
  CallOptions opts;
  opts.authenticated = true;
  opts.timeout = kFreeVpnTimeout;
  if (Do(ctx, "GET", "/api/free-vpn/capabilities", std::nullopt, &out, opts)) return false;
  if (!out.is_object()) return false;
  const bool active = trueAt(out, "has_free_vpn") || trueAt(out, "enabled") ||
                      trueAt(out, "available") || textIs(out, "tier", "free") ||
                      textIs(out, "status", "active");
  // Only a yes is stored. A no leaves the member as it was, so a later call can ask the backend
  // again.
  if (active) {
    std::unique_lock lock(mu_);
    hasFreeVpn_ = true;
  }
  return active;
}

base::Result<kestrix::core::split::Config> Client::SaveSplitConfig(
    const base::Context& ctx, const kestrix::core::split::Config& config) {
  namespace split = kestrix::core::split;
  Json out;
  CallOptions opts;
  opts.authenticated = true;
  opts.timeout = kSplitSaveTimeout;
  if (auto err = Do(ctx, "PUT", "/api/split-tunneling", split::Encode(config), &out, opts))
    return err;
  // The result is the backend's reply, not the config passed in. Decode reports by exception,
  // turned into an error here; the PUT has already succeeded by then, so this error does not mean
  // that the save was refused.
  try {
    return split::Decode(out, split::UnknownKeys::Keep);
  } catch (const split::DecodeError& e) {
    return base::errorf("reading the saved routing configuration: %s", std::string(e.what()));
  }
}

}  // namespace quelvovpn::api
