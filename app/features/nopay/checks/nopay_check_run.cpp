#include "features/nopay/checks/nopay_check_run.h"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>

#include "features/nopay/nopay_config.h"

namespace quelvo {

namespace {

std::string checkRunTrim(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return text.substr(b, e - b);
}

struct CheckRunUri {
  std::string scheme;
  std::string host;
  bool userInfo = false;
};

std::optional<CheckRunUri> checkRunParse(const std::string& text) {
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return std::nullopt;
  CheckRunUri out;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  out.scheme = scheme != nullptr ? scheme : "";
  for (char& c : out.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  out.host = host != nullptr ? host : "";
  out.userInfo = g_uri_get_userinfo(uri) != nullptr;
  g_uri_unref(uri);
  return out;
}

// "localhost" or a loopback, link-local or unspecified address literal.
bool checkRunLocalHost(std::string host) {
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (host == "localhost" || host.ends_with(".localhost")) return true;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  GInetAddress* address = g_inet_address_new_from_string(host.c_str());
  if (address == nullptr) return false;
  const bool local = g_inet_address_get_is_loopback(address) ||
                     g_inet_address_get_is_link_local(address) ||
                     g_inet_address_get_is_any(address);
  g_object_unref(address);
  return local;
}

}  // namespace

std::string_view nopayCheckEventName(NopayCheckCategory category) {
  switch (category) {
    case NopayCheckCategory::foreign:
      return "foreign";
    case NopayCheckCategory::video:
      return "video";
    case NopayCheckCategory::social:
      return "social";
    case NopayCheckCategory::messenger:
      return "messenger";
    case NopayCheckCategory::localDirect:
      return "ru_direct";
    case NopayCheckCategory::speed:
      return "speed";
  }
  return "speed";
}

std::string_view nopayCheckConfirmName(NopayCheckCategory category) {
  return category == NopayCheckCategory::localDirect ? "local_direct"
                                                     : nopayCheckEventName(category);
}

std::string_view nopayCheckRunWire(NopayCheckRunKind kind) {
  switch (kind) {
    case NopayCheckRunKind::initial:
      return "initial";
    case NopayCheckRunKind::afterSwitch:
      return "after_switch";
    case NopayCheckRunKind::change:
      return "change";
  }
  return "change";
}

NopayOrderedJson NopayCheckResult::toJson() const {
  NopayOrderedJson out = {{"ok", ok}, {"ms", ms}};
  if (err) out["err"] = *err;
  return out;
}

const NopayCheckResult* NopayCheckRun::result(NopayCheckCategory category) const {
  for (const auto& [c, r] : results) {
    if (c == category) return &r;
  }
  return nullptr;
}

bool NopayCheckRun::passesPick() const {
  const auto* foreign = result(NopayCheckCategory::foreign);
  return foreign != nullptr && foreign->ok;
}

bool NopayCheckRun::passesPickFor(NopayMode mode) const {
  if (!passesPick()) return false;
  if (mode == NopayMode::pair) return true;
  int present = 0, ok = 0;
  for (auto c :
       {NopayCheckCategory::video, NopayCheckCategory::social, NopayCheckCategory::messenger}) {
    if (const auto* r = result(c)) {
      ++present;
      ok += r->ok ? 1 : 0;
    }
  }
  return present < 2 ? ok == present : ok >= 2;
}

std::vector<NopayCheckCategory> NopayCheckRun::failed() const {
  std::vector<NopayCheckCategory> out;
  for (const auto& [c, r] : results) {
    if (!r.ok) out.push_back(c);
  }
  return out;
}

NopayOrderedJson NopayCheckRun::eventProps() const {
  NopayOrderedJson out = {{"run", std::string(nopayCheckRunWire(kind))}, {"via", via}, {"ms", ms}};
  for (const auto& [c, r] : results) {
    if (c != NopayCheckCategory::speed) out[std::string(nopayCheckEventName(c))] = r.toJson();
  }
  if (mbps) out["speed"] = {{"mbps", *mbps}};
  return out;
}

NopayOrderedJson NopayCheckRun::confirmChecks() const {
  NopayOrderedJson out = NopayOrderedJson::object();
  for (const auto& [c, r] : results) {
    if (c == NopayCheckCategory::speed) continue;
    out[std::string(nopayCheckConfirmName(c))] = r.toJson();
    if (c == NopayCheckCategory::localDirect) out["ru_direct"] = r.toJson();
  }
  return out;
}

const std::vector<std::string>& NopayCheckTargets::foreign() {
  return NopayConfig::current().checks.foreign;
}
const std::string& NopayCheckTargets::video() { return NopayConfig::current().checks.video; }
const std::string& NopayCheckTargets::social() { return NopayConfig::current().checks.social; }
const std::string& NopayCheckTargets::messenger() {
  return NopayConfig::current().checks.messenger;
}
const std::string& NopayCheckTargets::speed() { return NopayConfig::current().checks.speed; }

std::optional<std::string> NopayCheckTargets::localDirect(std::string_view country) {
  for (const auto& [code, url] : NopayConfig::current().checks.localDirect) {
    if (code == country) return url;
  }
  return std::nullopt;
}

std::string NopayCheckTargets::russian() { return localDirect("RU").value_or(""); }

std::optional<std::string> NopayCheckTargets::localDirectFor(
    const std::optional<std::string>& country, const std::optional<std::string>& checkUrl) {
  if (checkUrl) {
    const std::string trimmed = checkRunTrim(*checkUrl);
    const auto parsed = checkRunParse(trimmed);
    // The backend's address must not steer a request at this machine or its link.
    if (parsed && parsed->scheme == "https" && !parsed->host.empty() &&
        (NopayConfig::current().allowLocalTargets || !checkRunLocalHost(parsed->host))) {
      return trimmed;
    }
  }
  if (!country) return std::nullopt;
  std::string upper = *country;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return localDirect(upper);
}

std::optional<std::string> nopayParseCustomAddress(const std::string& text) {
  std::string address = checkRunTrim(text);
  if (address.empty() ||
      !g_utf8_validate(address.data(), static_cast<gssize>(address.size()), nullptr) ||
      g_utf8_strlen(address.c_str(), -1) > 200) {
    return std::nullopt;
  }
  if (std::any_of(address.begin(), address.end(),
                  [](char c) { return std::isspace(static_cast<unsigned char>(c)); })) {
    return std::nullopt;
  }
  if (address.find("://") == std::string::npos) address = "https://" + address;
  const auto parsed = checkRunParse(address);
  if (!parsed || (parsed->scheme != "https" && parsed->scheme != "http") || parsed->host.empty() ||
      parsed->userInfo) {
    return std::nullopt;
  }
  return address;
}

}  // namespace quelvo
