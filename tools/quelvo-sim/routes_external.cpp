// External servers: the claim of a connect link's payload adds the server to the account's
// services. The simulator prints one valid connect link at start (exampleConnectLink).
#include <glib.h>

#include <algorithm>
#include <string>

#include "sim_external.h"
#include "sim_routes.h"

namespace {

using json = nlohmann::json;
using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;
using quelvo::sim::SimAccount;
using quelvo::sim::SimSession;

constexpr const char* kHost = "203.0.113.77";

// Turns standard base64 into the URL form without padding. "=" occurs only at the end of base64,
// so cutting at the first one is enough.
std::string urlSafe(std::string text) {
  std::replace(text.begin(), text.end(), '+', '-');
  std::replace(text.begin(), text.end(), '/', '_');
  text.erase(std::find(text.begin(), text.end(), '='), text.end());
  return text;
}

// The payload's JSON object, or null when it is not one.
json decodePayload(std::string payload) {
  // The limit applies to the encoded text, before anything is decoded.
  if (payload.empty() || payload.size() > 1024) return nullptr;
  // Undoes urlSafe: first the two replaced characters, then the padding.
  std::replace(payload.begin(), payload.end(), '-', '+');
  std::replace(payload.begin(), payload.end(), '_', '/');
  // Pads to a multiple of four: 6 characters get 2 "=", 7 get 1. The outer "% 4" makes a length of
  // 8 add 0 instead of 4.
  payload.append((4 - payload.size() % 4) % 4, '=');
  gsize length = 0;
  guchar* bytes = g_base64_decode(payload.c_str(), &length);
  // The decoded bytes carry no terminator, so the length is passed, and they are copied before
  // g_free releases them.
  std::string text(reinterpret_cast<const char*>(bytes), length);
  g_free(bytes);
  // With exceptions turned off, malformed text gives a discarded value. That is no object, so it
  // ends as null like any other wrong payload.
  json value = json::parse(text, nullptr, false);
  return value.is_object() ? value : json();
}

// The id derives from the host alone, so claiming one host twice gives equal ids. The duplicate
// test in the claim route relies on that.
json externalService(const std::string& host) {
  return {
      {"id", "ext-" + host},
      {"service_tier", "external"},
      {"vpn_tier", "external"},
      {"location", "Amsterdam, Netherlands"},
      {"server_region", "nl"},
      {"flag", "nl"},
      {"label", "JustHost"},
      {"ipv4", host},
      {"ipv6_available", false},
      {"ipv4_enabled", true},
      {"ipv6_enabled", false},
      {"split_tunneling", false},
      {"protocols", json::array()},
      {"access", "external"},
      {"billing_mode", "external_justhost"},
  };
}

}  // namespace

namespace quelvo::sim {

// The payload has the "justhost" provider and a string host, the two things the claim route
// checks, so the link's part after "#" can be claimed as it is.
std::string exampleConnectLink() {
  const json payload = {
      {"version", 1},  {"provider", "justhost"},        {"port", 9444},
      {"host", kHost}, {"token", std::string(43, 'T')}, {"sha256", std::string(64, 'a')}};
  const std::string text = payload.dump();
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size());
  // urlSafe takes its text by value and so works on a copy; encoded can be freed afterwards.
  const std::string out = "quelvoconnect://connect#" + urlSafe(encoded);
  g_free(encoded);
  return out;
}

}  // namespace quelvo::sim

QUELVO_SIM_ROUTES(external) {
  auto* world = &sim.world;
  sim.backend.on(
      "POST", "/external-servers/claim",
      sim.signedIn([world](const FakeRequest& r, const SimSession&, const SimAccount& a) {
        const json body = r.json();
        // A missing or non-string "bootstrap" becomes null and gets the same 400 as an undecodable
        // one.
        const json payload =
            body.is_object() && body.contains("bootstrap") && body["bootstrap"].is_string()
                ? decodePayload(body["bootstrap"].get<std::string>())
                : json();
        // is_object() comes first because value() throws on other types. The json() default lets a
        // provider of any type be compared, so a number is simply unequal.
        if (!payload.is_object() || payload.value("provider", json()) != "justhost" ||
            !payload.contains("host") || !payload["host"].is_string()) {
          return FakeResponse::refusal(400, "Invalid connect link", "invalid_bootstrap");
        }
        const json service = externalService(payload["host"].get<std::string>());
        // A server is claimed once; a second claim of it adds no second copy.
        if (a.services.is_array()) {
          for (const json& held : a.services) {
            if (held.is_object() && held.value("id", json()) == service["id"]) {
              return FakeResponse::refusal(409, "Server already claimed", "already_claimed");
            }
          }
        }
        world->addService(a.email, service);
        return FakeResponse::success(service);
      }));
}
