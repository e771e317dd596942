#include "features/nopay/nopay_config.h"

#include <cctype>
#include <cstdlib>
#include <memory>

namespace quelvo {

namespace {

std::optional<std::string> nopayConfigProcessEnv(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

std::vector<std::string> nopayConfigList(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    std::string item =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    while (!item.empty() && std::isspace(static_cast<unsigned char>(item.front()))) {
      item.erase(item.begin());
    }
    while (!item.empty() && std::isspace(static_cast<unsigned char>(item.back()))) item.pop_back();
    for (char& c : item) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!item.empty()) out.push_back(item);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

std::unique_ptr<NopayConfig>& nopayConfigSlot() {
  static std::unique_ptr<NopayConfig> config;
  return config;
}

}  // namespace

NopayConfig NopayConfig::builtIn() {
  NopayConfig c;
  c.doorDomains = {"qvdoor.com", "qvdoor.net"};
  c.doorLabels = {"gate", "porta"};
  c.txtRecordName = "_doors.qvdoor.com";
  c.dohResolvers = {
      "https://dns.google/resolve",
      "https://cloudflare-dns.com/dns-query",
      "https://8.8.8.8/resolve",
      "https://1.1.1.1/dns-query",
  };
  return c;
}

NopayConfig NopayConfig::fromEnvironment(
    const std::function<std::optional<std::string>(const char*)>& getenv) {
  const auto env = getenv ? getenv : nopayConfigProcessEnv;
  NopayConfig c = builtIn();
  if (auto v = env("QUELVO_NOPAY_DOOR_DOMAINS")) {
    auto list = nopayConfigList(*v);
    if (list.size() == 2) c.doorDomains = std::move(list);
  }
  if (auto v = env("QUELVO_NOPAY_DOOR_LABELS")) {
    auto list = nopayConfigList(*v);
    if (list.size() == 2) c.doorLabels = std::move(list);
  }
  if (auto v = env("QUELVO_NOPAY_DOOR_TXT")) {
    auto list = nopayConfigList(*v);
    if (list.size() == 1) c.txtRecordName = list[0];
  }
  if (auto v = env("QUELVO_NOPAY_DOH_RESOLVERS")) {
    std::vector<std::string> list;
    for (auto& item : nopayConfigList(*v)) {
      if (item.starts_with("https://")) list.push_back(item);
    }
    if (!list.empty()) c.dohResolvers = std::move(list);
  }
  if (auto v = env("QUELVO_NOPAY_BASES")) {
    // Keeps empty positions (a skipped fallback or mirror) and the case of paths.
    std::vector<std::string> list;
    size_t start = 0;
    while (start <= v->size()) {
      const size_t comma = v->find(',', start);
      std::string item =
          v->substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      while (!item.empty() && std::isspace(static_cast<unsigned char>(item.front()))) {
        item.erase(item.begin());
      }
      while (!item.empty() && std::isspace(static_cast<unsigned char>(item.back()))) {
        item.pop_back();
      }
      list.push_back(item);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    if (!list.empty() && !list[0].empty()) c.bases = std::move(list);
  }
  return c;
}

const NopayConfig& NopayConfig::current() {
  auto& slot = nopayConfigSlot();
  if (!slot) slot = std::make_unique<NopayConfig>(fromEnvironment());
  return *slot;
}

void NopayConfig::setCurrentForTest(NopayConfig config) {
  nopayConfigSlot() = std::make_unique<NopayConfig>(std::move(config));
}

void NopayConfig::resetForTest() { nopayConfigSlot().reset(); }

}  // namespace quelvo
