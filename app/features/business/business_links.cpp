/*
 * Recognises invitation links, stores their join token in the preferences and announces it through
 * a notifier. Reads, writes and removals of the stored token run one after another on chain_,
 * while generation_ is raised before the work is queued, so a queued step can tell that something
 * newer has overtaken it. consider checks a link and then stores it; clear takes the generation
 * its caller saw and gives up when that is no longer current. lastToken_ remembers the latest link
 * accepted in this process.
 */
#include "features/business/business_links.h"

#include <glib.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "foundation/log.h"
#include "models/lenient_text.h"
#include "services/my_api/endpoint_config.h"
#include "services/prefs/prefs.h"
#include "services/startup/startup_seams.h"
#include "utils/process_instance.h"

namespace quelvo {
namespace {

constexpr Logger kBusinessLinksLog("BUSINESS LINKS");

bool urlSafe(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// The non-empty segments of a path, joined by "/".
std::string joinedSegments(const char* path) {
  std::string out;
  std::string current;
  auto flush = [&] {
    // Empty segments vanish, so "/ru//business/join/" becomes "ru/business/join" and stray slashes
    // do not matter.
    if (current.empty()) return;
    if (!out.empty()) out += '/';
    out += current;
    current.clear();
  };
  for (const char* p = path ? path : ""; *p; ++p) {
    if (*p == '/') {
      flush();
    } else {
      current += *p;
    }
  }
  flush();
  return out;
}

std::optional<std::string> queryToken(GUri* uri) {
  const char* query = g_uri_get_query(uri);
  if (!query) return std::nullopt;
  GHashTable* params = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr);
  if (!params) return std::nullopt;
  std::optional<std::string> token;
  if (const auto* value = static_cast<const char*>(g_hash_table_lookup(params, "token")))
    token = value;
  // The table owns the value; token already holds its own copy by now.
  g_hash_table_unref(params);
  return token;
}

}  // namespace

BusinessLinks& BusinessLinks::instance() { return processInstance<BusinessLinks>(); }

void BusinessLinks::resetForTest() {
  renewProcessInstance<BusinessLinks>();
  // The notifier belongs to the start-up seams and not to the instance, so a new instance alone
  // would still show the old value.
  instance().pendingInvitation().setValue(std::nullopt);
}

ValueNotifier<std::optional<std::string>>& BusinessLinks::pendingInvitation() {
  return startupSeams().businessInvitePending;
}

bool BusinessLinks::isJoinToken(const std::string& text) {
  return text.size() == kJoinTokenLength && std::all_of(text.begin(), text.end(), urlSafe);
}

std::optional<std::string> BusinessLinks::tokenFromUri(const std::string& link) {
  if (link.empty() || link.size() > kInvitationLinkMaxLength) return std::nullopt;
  // The query stays percent-encoded here because g_uri_parse_params decodes it later. Decoding at
  // this point would let an encoded "&" inside a value split it in two.
  GUri* uri = g_uri_parse(link.c_str(), G_URI_FLAGS_ENCODED_QUERY, nullptr);
  if (!uri) return std::nullopt;
  const std::string scheme = lowerAscii(g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "");
  const std::string host = lowerAscii(g_uri_get_host(uri) ? g_uri_get_host(uri) : "");
  const std::string path = joinedSegments(g_uri_get_path(uri));
  const int port = g_uri_get_port(uri);
  const bool plain = g_uri_get_userinfo(uri) == nullptr;
  bool accepted = false;
  if (scheme == "https") {
    const auto hosts = EndpointConfig::current().siteHosts();
    const bool siteHost = std::any_of(hosts.begin(), hosts.end(),
                                      [&](const std::string& h) { return lowerAscii(h) == host; });
    // Port -1 means that the link names none. The path comparison is case-sensitive, unlike those
    // of scheme and host.
    accepted = plain && siteHost && (port == -1 || port == 443) &&
               (path == "business/join" || path == "ru/business/join");
  } else if (scheme == "quelvovpn") {
    accepted = plain && port == -1 && host == "business" && path == "join";
  }
  std::optional<std::string> token = accepted ? queryToken(uri) : std::nullopt;
  g_uri_unref(uri);
  if (!token || !isJoinToken(*token)) return std::nullopt;
  return token;
}

Task<bool> BusinessLinks::consider(std::string link) {
  const std::optional<std::string> token = tokenFromUri(link);
  if (!token) co_return false;
  // Raised before the first wait, so pages opened for an earlier link can no longer clear this
  // one.
  const int64_t mine = ++generation_;
  lastToken_ = token;
  Task<bool> storing =
      chain_.run<bool>([this, value = *token, mine] { return _store(value, mine); });
  co_await storing;
  co_return true;
}

Task<bool> BusinessLinks::_store(std::string token, int64_t generation) {
  Prefs* prefs = co_await Prefs::instance();
  Task<bool> writing = prefs->setString(kBusinessPendingInvitationKey, token);
  if (!co_await writing) throw std::runtime_error(kCouldNotPersistInvitation);
  // An older link never announces itself after a newer one.
  if (generation_ == generation) pendingInvitation().setValue(token);
  co_return true;
}

// Queued on the chain, so it sees the result of every store or removal queued before it.
Task<std::optional<std::string>> BusinessLinks::pending() {
  return chain_.run<std::optional<std::string>>(
      []() -> Task<std::optional<std::string>> { return readStoredInvitation(); });
}

Task<std::optional<std::string>> BusinessLinks::readStoredInvitation() {
  Prefs* prefs = co_await Prefs::instance();
  co_return prefs->getString(kBusinessPendingInvitationKey);
}

Task<bool> BusinessLinks::clear(int64_t expectedGeneration, std::string token) {
  if (generation_ != expectedGeneration) co_return false;
  // lastToken_ is empty when no link was taken in this process, for example after a restart; the
  // stored token is then compared in _clearStored.
  if (lastToken_ && *lastToken_ != token) co_return false;
  // Clearing counts as a change too. If the page saw generation 1, this makes it 2; a link
  // arriving before the queued step runs makes it 3, and that step then returns false without
  // touching the preferences.
  const int64_t mine = ++generation_;
  Task<bool> clearing = chain_.run<bool>([this, token, mine] { return _clearStored(token, mine); });
  co_return co_await clearing;
}

Task<bool> BusinessLinks::_clearStored(std::string token, int64_t generation) {
  if (generation_ != generation) co_return false;
  Prefs* prefs = co_await Prefs::instance();
  const std::optional<std::string> stored = prefs->getString(kBusinessPendingInvitationKey);
  auto& announced = pendingInvitation();
  if (stored && *stored != token) co_return false;
  if (announced.value() && *announced.value() != token) co_return false;
  // Nothing is stored, so there is nothing to remove, but a matching announcement still has to be
  // withdrawn.
  if (!stored) {
    lastToken_.reset();
    announced.setValue(std::nullopt);
    co_return true;
  }
  Task<bool> removing = prefs->remove(kBusinessPendingInvitationKey);
  if (!co_await removing) throw std::runtime_error(kCouldNotClearInvitation);
  // A newer link may have come during the removal. Its own store waits behind this step in the
  // chain, so lastToken_ and the announcement are left to it.
  if (generation_ != generation) co_return false;
  lastToken_.reset();
  if (pendingInvitation().value() == token) pendingInvitation().setValue(std::nullopt);
  kBusinessLinksLog.info("pending invitation cleared");
  co_return true;
}

}  // namespace quelvo
