/*
 * Starts from a full set of literal values and overlays them variable by variable, so a setting
 * that is unset or refused keeps its default and nothing is reported. The helpers split and
 * lower-case list text, and vet and swap origins; fromEnvironment decides for each variable
 * whether the result is acceptable. The variables don't depend on one another, so refusing one
 * leaves the rest in force.
 */
#include "features/nopay/nopay_config.h"

#include <cctype>
#include <string_view>

#include "localization/ascii_trim.h"
#include "localization/text_case.h"
#include "services/my_api/endpoint_config.h"
#include "utils/environment_value.h"
#include "utils/process_instance.h"

namespace quelvo {

namespace {

// The comma-separated items, trimmed, empty ones kept in their places.
std::vector<std::string> nopayConfigItems(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  // The bound includes text.size(), so a trailing comma still yields a last empty item: "a," gives
  // "a" and "", and empty text gives one empty item. The bases need this, because there an item's
  // position carries meaning.
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    out.push_back(trimAscii(text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

// The items lower-cased, without the empty ones.
std::vector<std::string> nopayConfigList(const std::string& text) {
  std::vector<std::string> out;
  for (const auto& item : nopayConfigItems(text)) {
    if (!item.empty()) out.push_back(lowerAscii(item));
  }
  return out;
}

// "https://host[:port]" with nothing after it, else none.
std::optional<std::string> nopayConfigOrigin(std::string text) {
  text = withoutTrailingSlashes(std::move(text));
  const std::string scheme = "https://";
  if (!text.starts_with(scheme) || text.size() == scheme.size()) return std::nullopt;
  // One slash, "?" or "@" after the scheme refuses the whole value, so no path, query or user name
  // gets into an origin. Brackets are let in for IPv6 literals.
  for (char c : text.substr(scheme.size())) {
    // The cast is needed: isalnum is undefined for a negative char, which a non-ASCII byte can be.
    const bool allowed = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' ||
                         c == ':' || c == '[' || c == ']';
    if (!allowed) return std::nullopt;
  }
  return text;
}

// The same address under another origin: the path and query stay.
std::string nopayConfigRehome(const std::string& url, const std::string& origin) {
  const size_t hostStart = url.find("://");
  if (hostStart == std::string::npos) return url;
  const size_t path = url.find('/', hostStart + 3);
  return origin + (path == std::string::npos ? "/" : url.substr(path));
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
  auto& t = c.checks;
  t.foreign = {"https://www.google.com/generate_204", "https://cp.cloudflare.com/generate_204",
               "https://www.wikipedia.org/"};
  t.video = "https://www.youtube.com/";
  t.social = "https://www.instagram.com/";
  t.messenger = "https://web.telegram.org/";
  t.speed = "https://speed.cloudflare.com/__down?bytes=3000000";
  t.localDirect = {
      {"RU", "https://ya.ru/"},
      {"BY", "https://www.onliner.by/"},
      {"KZ", "https://tengrinews.kz/"},
      {"UZ", "https://kun.uz/"},
      {"KG", "https://24.kg/"},
      {"AM", "https://news.am/"},
      {"GE", "https://www.interpressnews.ge/"},
      {"AZ", "https://report.az/"},
      {"UA", "https://www.pravda.com.ua/"},
      {"MD", "https://point.md/"},
      {"CY", "https://cyprus-mail.com/"},
      {"GR", "https://www.skai.gr/"},
      {"DE", "https://www.spiegel.de/"},
      {"GB", "https://www.bbc.co.uk/"},
      {"FR", "https://www.lemonde.fr/"},
      {"IT", "https://www.corriere.it/"},
      {"ES", "https://elpais.com/"},
      {"NL", "https://nos.nl/"},
      {"PL", "https://www.onet.pl/"},
      {"US", "https://www.cnn.com/"},
      {"TR", "https://www.hurriyet.com.tr/"},
      {"AE", "https://www.khaleejtimes.com/"},
      {"IL", "https://www.ynet.co.il/"},
      {"IR", "https://www.isna.ir/"},
      {"IN", "https://www.ndtv.com/"},
      {"PK", "https://www.dawn.com/"},
      {"ID", "https://www.detik.com/"},
      {"BR", "https://www.globo.com/"},
      {"CN", "https://www.baidu.com/"},
  };
  return c;
}

NopayConfig NopayConfig::fromEnvironment(
    const std::function<std::optional<std::string>(const char*)>& getenv) {
  // A caller's own lookup replaces the process environment entirely; the two are not combined.
  const auto env = getenv ? getenv : nonEmptyEnvironmentValue;
  NopayConfig c = builtIn();
  if (auto v = env("QUELVO_NOPAY_DOOR_DOMAINS")) {
    auto list = nopayConfigList(*v);
    // The count is taken after empty items are dropped: "a.com,,b.com" is accepted as two, while
    // one or three names leave the default pair whole. The two are never mixed with built-in ones.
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
      // Unlike the pairs above, a bad item is dropped alone and the others still count; the
      // defaults stay only when no https item is left.
      if (item.starts_with("https://")) list.push_back(item);
    }
    if (!list.empty()) c.dohResolvers = std::move(list);
  }
  if (auto v = env("QUELVO_NOPAY_BASES")) {
    // Keeps empty positions (a skipped fallback or mirror) and the case of paths.
    std::vector<std::string> list = nopayConfigItems(*v);
    if (!list.empty() && !list[0].empty()) c.bases = std::move(list);
  }
  if (auto v = env("QUELVO_NOPAY_ALLOW_LOCAL_TARGETS")) {
    // Once set, the variable decides either way: text other than these two exact spellings, "TRUE"
    // included, turns the option off.
    c.allowLocalTargets = *v == "1" || *v == "true";
  }
  if (auto v = env("QUELVO_NOPAY_CHECKS_ORIGIN")) {
    if (auto origin = nopayConfigOrigin(*v)) {
      auto& t = c.checks;
      // Only the origin changes, so a server standing in for the targets can still tell them apart
      // by path and query where these differ.
      for (auto& url : t.foreign) url = nopayConfigRehome(url, *origin);
      for (auto* url : {&t.video, &t.social, &t.messenger, &t.speed}) {
        *url = nopayConfigRehome(*url, *origin);
      }
      for (auto& [country, url] : t.localDirect) url = nopayConfigRehome(url, *origin);
    }
  }
  return c;
}

const NopayConfig& NopayConfig::current() { return environmentInstance<NopayConfig>(); }

void NopayConfig::setCurrentForTest(NopayConfig config) { setProcessInstance(std::move(config)); }

void NopayConfig::resetForTest() { processSlot<NopayConfig>().reset(); }

}  // namespace quelvo
