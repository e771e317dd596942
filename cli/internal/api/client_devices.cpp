// The account's sessions and the approving side of a device link.
#include <cctype>

#include "internal/api/client.h"
#include "internal/api/devices.h"
#include "internal/base/format.h"
#include "internal/base/strings.h"

namespace quelvovpn::api {

namespace {

// generation stays unset, so Do takes the current one, and a 401 leads to one refresh and a second
// attempt.
CallOptions authenticated() {
  CallOptions opts;
  opts.authenticated = true;
  return opts;
}

}  // namespace

// The keys are the ones devicesFromJSON reads, so a renamed key must change in both places.
Json toJSON(const Device& d) {
  return Json{{"id", d.ID},
              {"current", d.Current},
              {"login_method", d.LoginMethod},
              {"platform", d.Platform},
              {"app_version", d.AppVersion},
              {"install", d.Install},
              {"device_name", d.DeviceName},
              {"ip", d.IP},
              {"created_at", d.CreatedAt},
              {"last_seen_at", d.LastSeenAt}};
}

base::Result<std::vector<Device>> devicesFromJSON(const Json& j) {
  std::vector<Device> out;
  // An empty 2xx body leaves the payload null, as does "data": null; both give an empty list,
  // while an object or a string is an error.
  if (j.is_null()) return out;
  if (!j.is_array())
    return base::newError("cannot unmarshal " + base::jsonKind(j) + " into a list of devices");
  try {
    // Devices keep the order they were sent in. One item that raises DecodeFailure discards the
    // whole list, so the caller never gets a partial one.
    for (const auto& item : j) {
      Device d;
      base::FieldReader r(item, "Device");
      r.integer("id", d.ID);
      r.boolean("current", d.Current);
      r.text("login_method", d.LoginMethod);
      r.text("platform", d.Platform);
      r.text("app_version", d.AppVersion);
      r.text("install", d.Install);
      r.text("device_name", d.DeviceName);
      r.text("ip", d.IP);
      r.text("created_at", d.CreatedAt);
      r.text("last_seen_at", d.LastSeenAt);
      out.push_back(std::move(d));
    }
  } catch (const base::DecodeFailure& f) {
    return base::decodeError(f);
  }
  return out;
}

base::Result<DeviceLinkInfo> deviceLinkInfoFromJSON(const Json& j) {
  try {
    DeviceLinkInfo info;
    base::FieldReader r(j, "DeviceLinkInfo");
    r.text("platform", info.Platform);
    r.text("app_version", info.AppVersion);
    r.text("install", info.Install);
    r.text("device_name", info.DeviceName);
    r.text("ip", info.IP);
    r.text("status", info.Status);
    return info;
  } catch (const base::DecodeFailure& f) {
    return base::decodeError(f);
  }
}

// Both calls that take a typed code use this, so " ab-12 " is sent as "AB-12" each time. The
// unsigned cast is needed because toupper has undefined behaviour for negative char values.
std::string normalizeLinkCode(std::string_view code) {
  std::string out = base::trimSpace(code);
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

base::Result<std::vector<api::Device>> Client::Devices(const base::Context& ctx) {
  Json out;
  if (auto err = Do(ctx, "GET", "/api/account/sessions", std::nullopt, &out, authenticated()))
    return err;
  return devicesFromJSON(out);
}

// A DELETE is not repeated on another base after a network failure, so such an error does not tell
// whether the session was ended.
base::Error Client::RevokeDevice(const base::Context& ctx, std::int64_t id) {
  return Do(ctx, "DELETE", base::sprintf("/api/account/sessions/%d", id), std::nullopt, nullptr,
            authenticated());
}

base::Result<std::int64_t> Client::RevokeOtherDevices(const base::Context& ctx) {
  Json out;
  CallOptions opts = authenticated();
  opts.refreshCookie = true;  // tells the backend which session stays
  if (auto err = Do(ctx, "POST", "/api/account/sessions/revoke-others", std::nullopt, &out, opts))
    return err;
  // Stays 0 when the count is missing or no integer; the call has still succeeded, so 0 does not
  // prove that nothing was revoked.
  std::int64_t revoked = 0;
  if (out.is_object()) {
    if (auto it = out.find("revoked"); it != out.end() && it->is_number_integer())
      revoked = it->get<std::int64_t>();
  }
  return revoked;
}

base::Result<api::DeviceLinkInfo> Client::DeviceLinkInfo(const base::Context& ctx,
                                                         std::string_view code) {
  Json out;
  // Query drops empty values, so a blank code leads to a request without the code parameter;
  // special characters are escaped there.
  const std::string path = Query("/api/device-link/info", {{"code", normalizeLinkCode(code)}});
  if (auto err = Do(ctx, "GET", path, std::nullopt, &out, authenticated())) return err;
  return deviceLinkInfoFromJSON(out);
}

// One endpoint serves both answers, with deny set to true for a refusal. As a POST it is not
// resent after a network failure.
base::Error Client::ApproveDeviceLink(const base::Context& ctx, std::string_view code, bool deny) {
  return Do(ctx, "POST", "/api/device-link/approve",
            Json{{"code", normalizeLinkCode(code)}, {"deny", deny}}, nullptr, authenticated());
}

}  // namespace quelvovpn::api
