#include "services/my_api/endpoint_config.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "foundation/log.h"
#include "localization/ascii_trim.h"
#include "localization/text_case.h"
#include "utils/environment_value.h"
#include "utils/process_instance.h"

namespace quelvo {

namespace {

constexpr Logger kEndpointConfigLog("API");

// The product's main domain, a second domain and the mirror domain.
constexpr const char* kMainDomain = "quelvovpn.com";
constexpr const char* kSecondDomain = "quelvovpn.net";
constexpr const char* kMirrorDomain = "qvmirror.com";
// Regional sub-domain labels, in preference order.
constexpr const char* kRegionalLabels[] = {"ru1", "ru2", "ru3", "ru4"};
// Keys of the mirrors' certificates (pin-sha256 form).
constexpr const char* kMirrorPins[] = {
    "k2v8q3Xj9YbQx1m0Vw7cZtR5aHn4sLpE6uGdFyKoB3M=",
    "Qm7pT2rW9xLc4vN8bJ1hZs6dK3fY0aUe5gRiXoHnC2w=",
    "Zr4nB8tQ1wEy7mK2cV5xL9pJ3hD6sF0aGuTiRoYe1Nk=",
};

std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> out;
  std::string item;
  for (char c : text) {
    if (c == ',') {
      out.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  out.push_back(item);
  for (auto& s : out) s = trimAscii(s, " \t");
  return out;
}

}  // namespace

std::string withoutTrailingSlashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

std::string urlHost(const std::string& url) {
  GUri* parsed = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return {};
  const char* host = g_uri_get_host(parsed);
  std::string out = lowerAscii(host ? host : "");
  g_uri_unref(parsed);
  return out;
}

namespace {
bool isAbsoluteHostUrl(const std::string& url) {
  GUri* parsed = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (parsed == nullptr) return false;
  const char* host = g_uri_get_host(parsed);
  const char* path = g_uri_get_path(parsed);
  const bool ok = host != nullptr && *host != '\0' && (*path == '\0' || *path == '/');
  g_uri_unref(parsed);
  return ok;
}
std::string bareDomain(const std::string& base) {
  std::string host = urlHost(base);
  if (host.rfind("www.", 0) == 0) host = host.substr(4);
  return host;
}
void addHosts(std::vector<std::string>& out, const std::string& domain) {
  if (domain.empty()) return;
  for (const std::string& h : {domain, "www." + domain}) {
    if (std::find(out.begin(), out.end(), h) == out.end()) out.push_back(h);
  }
}
}  // namespace

SiteDomains EndpointConfig::siteDomains() const {
  return {bareDomain(site.main), bareDomain(site.mirror)};
}

std::vector<std::string> EndpointConfig::siteHosts() const {
  std::vector<std::string> out;
  const SiteDomains d = siteDomains();
  addHosts(out, d.main);
  addHosts(out, d.mirror);
  return out;
}

std::vector<std::string> EndpointConfig::mainSiteHosts() const {
  std::vector<std::string> out;
  addHosts(out, siteDomains().main);
  return out;
}

EndpointConfig EndpointConfig::builtIn() {
  EndpointConfig c;
  const std::string main = kMainDomain, second = kSecondDomain, mirror = kMirrorDomain;
  c.api.primary = "https://api." + main + "/api";
  c.api.fallback = "https://api." + second + "/api";
  c.api.mirror = "https://" + mirror + "/__api/api";
  for (const char* label : kRegionalLabels) {
    c.api.regional.push_back("https://" + std::string(label) + "." + mirror + "/__api/api");
    c.api.regional.push_back("https://" + std::string(label) + "." + second + "/api");
  }
  c.site.main = "https://www." + main;
  c.site.mirror = "https://" + mirror;
  c.mirrorPins.domainSuffixes = {"." + mirror, "." + second};
  for (const char* pin : kMirrorPins) c.mirrorPins.pins.emplace_back(pin);
  c.contacts.reviewPage = "https://www.trustpilot.com/review/" + main;
  c.contacts.supportBot = "https://t.me/quelvovpn_support_bot";
  c.contacts.supportEmail = "support@" + main;
  c.contacts.profiles = {"https://t.me/quelvovpn", "https://www.instagram.com/quelvovpn",
                         "https://www.facebook.com/quelvovpn", "https://x.com/quelvovpn",
                         "https://www.linkedin.com/company/quelvovpn"};
  c.letterClickHosts = {"m." + main};
  c.shareWeb = {"https://t.me", "https://wa.me"};
  return c;
}

EndpointConfig EndpointConfig::fromEnvironment(
    const std::function<std::optional<std::string>(const char*)>& getenv) {
  const auto env = getenv ? getenv : nonEmptyEnvironmentValue;
  EndpointConfig c = builtIn();
  // Positions: primary, fallback, mirror, then the regional mirrors.
  if (auto v = env("QUELVO_API_BASES")) {
    auto list = splitList(*v);
    for (auto& s : list) {
      s = withoutTrailingSlashes(s);
      // A base without a host ("https:api.x/api") cannot carry a request; it counts as empty.
      if (!s.empty() && !isAbsoluteHostUrl(s)) {
        kEndpointConfigLog.warn("QUELVO_API_BASES: {} has no host; it is left out", s);
        s.clear();
      }
    }
    if (!list.empty() && !list[0].empty()) {
      c.api = ApiBaseList{};
      c.api.primary = list[0];
      if (list.size() > 1) c.api.fallback = list[1];
      if (list.size() > 2) c.api.mirror = list[2];
      for (size_t i = 3; i < list.size(); ++i) c.api.regional.push_back(list[i]);
    }
  }
  if (auto v = env("QUELVO_SITE_BASES")) {
    auto list = splitList(*v);
    if (!list.empty() && !list[0].empty()) {
      c.site = SiteBaseList{withoutTrailingSlashes(list[0]),
                            list.size() > 1 ? withoutTrailingSlashes(list[1]) : std::string()};
    }
  }
  // Positions: review page, support bot, support address, then the profiles; empty keeps one.
  if (auto v = env("QUELVO_CONTACT_LINKS")) {
    const auto list = splitList(*v);
    std::string* fixed[] = {&c.contacts.reviewPage, &c.contacts.supportBot,
                            &c.contacts.supportEmail};
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].empty()) continue;
      if (i < 3) {
        *fixed[i] = list[i];
      } else if (i - 3 < c.contacts.profiles.size()) {
        c.contacts.profiles[i - 3] = list[i];
      }
    }
  }
  if (auto v = env("QUELVO_LETTER_HOSTS")) {
    c.letterClickHosts.clear();
    for (auto& s : splitList(*v)) {
      if (s.empty()) continue;
      c.letterClickHosts.push_back(lowerAscii(s));
    }
  }
  // Positions: Telegram's, then WhatsApp's; an empty item keeps the built-in one.
  if (auto v = env("QUELVO_SHARE_WEB_BASES")) {
    const auto list = splitList(*v);
    std::string* slots[] = {&c.shareWeb.telegram, &c.shareWeb.whatsapp};
    for (size_t i = 0; i < list.size() && i < 2; ++i) {
      if (!list[i].empty()) *slots[i] = withoutTrailingSlashes(list[i]);
    }
  }
  if (auto v = env("QUELVO_MIRROR_DOMAINS")) {
    c.mirrorPins.domainSuffixes.clear();
    for (auto& s : splitList(*v)) {
      if (s.empty()) continue;
      c.mirrorPins.domainSuffixes.push_back(s.front() == '.' ? s : "." + s);
    }
  }
  if (auto v = env("QUELVO_MIRROR_PINS")) {
    c.mirrorPins.pins.clear();
    for (auto& s : splitList(*v)) {
      if (!s.empty()) c.mirrorPins.pins.push_back(s);
    }
  }
  return c;
}

const EndpointConfig& EndpointConfig::current() { return environmentInstance<EndpointConfig>(); }

void EndpointConfig::setCurrentForTest(EndpointConfig config) {
  setProcessInstance(std::move(config));
}

void EndpointConfig::resetForTest() { processSlot<EndpointConfig>().reset(); }

}  // namespace quelvo
