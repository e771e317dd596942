/*
 * Keeps the simulator's state in memory and moves it forward when it is used. There is no timer:
 * account, accounts and startOperation call settleLocked, which compares running operations with
 * the clock. Sessions and operations refer to their account by e-mail address, compared in folded
 * form, so a change of address has to reach them as well. The mutex is not recursive: a method
 * that holds it may call the Locked helpers, but not a public method that locks.
 */
#include "sim_world.h"

#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <set>

#include "fakes/unsigned_jwt.h"
#include "seed.h"
#include "sim_history.h"
#include "sim_time.h"

namespace quelvo::sim {
namespace {

std::string folded(std::string s) {
  gchar* lower = g_utf8_strdown(g_strstrip(s.data()), -1);
  std::string out = lower;
  g_free(lower);
  return out;
}

std::int64_t nowUnix() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

nlohmann::json SimWorld::packagesFor(const SimAccount* account) const {
  if (account != nullptr && account->info.is_object() &&
      account->info.value("network_country", "") == "RU")
    return packages;
  // Everyone else, a null account included, gets a stripped copy; the shared catalogue itself
  // stays whole. The two keys can sit on a country and on its packages, so both levels are
  // cleared.
  nlohmann::json countries = packages;
  for (auto& country : countries) {
    if (!country.is_object()) continue;
    country.erase("ru_reach");
    country.erase("ru_warning");
    if (!country.contains("packages") || !country["packages"].is_array()) continue;
    for (auto& package : country["packages"]) {
      if (!package.is_object()) continue;
      package.erase("ru_reach");
      package.erase("ru_warning");
    }
  }
  return countries;
}

std::chrono::seconds simOperationTime(std::chrono::seconds usual) {
  const char* given = std::getenv("QUELVO_SIM_OPERATION_SECONDS");
  if (given == nullptr) return usual;
  char* end = nullptr;
  const long seconds = std::strtol(given, &end, 10);
  // The whole text has to be a number in range: "90" gives 90 seconds, while "", "90s", "0" and
  // "601" fall back to the usual time.
  if (end == given || *end != '\0' || seconds < 1 || seconds > 600) return usual;
  return std::chrono::seconds(seconds);
}

void SimWorld::addAccount(SimAccount account) {
  // Works on the caller's own copy, so it needs no lock yet.
  withStartingHistory(account);
  std::lock_guard lock(mu_);
  accounts_.push_back(std::move(account));
}

void SimWorld::addAccountOnDemand(const std::string& email, std::function<SimAccount()> make) {
  std::lock_guard lock(mu_);
  onDemand_[folded(email)] = std::move(make);
}

// Expects an address that is already folded, as the keys of onDemand_ are. The maker runs with mu_
// held, so it must not call a locking method of this world. Its entry is erased afterwards, so one
// registration makes one account.
void SimWorld::materializeLocked(const std::string& wanted) const {
  const auto it = onDemand_.find(wanted);
  if (it == onDemand_.end()) return;
  SimAccount account = it->second();
  onDemand_.erase(it);
  withStartingHistory(account);
  accounts_.push_back(std::move(account));
}

void SimWorld::withStartingHistory(SimAccount& account) {
  // Every service an account starts with has a row in its history.
  if (account.services.is_array()) {
    // A set, not a scan per service: company accounts start with thousands.
    std::set<std::string> listed;
    for (const auto& row : account.history) listed.insert(row.value("id", ""));
    for (const auto& service : account.services) {
      const std::string id = service.value("id", "");
      // The insert fails for an id that already has a row and for one repeated among the services,
      // so neither gets a second row.
      if (!listed.insert(id).second) continue;
      nlohmann::json row = historyRowOf(service, "active");
      // Without a date of its own a service came with the account.
      std::string opened = account.info.is_object() ? account.info.value("created_at", "") : "";
      // Rewrites "2026-12-29T10:00:00Z" as "2026-12-29 10:00:00"; the 19 characters are the day,
      // the "T" and the time.
      if (!service.contains("date_added") && opened.size() >= 19)
        row["date_added"] = opened.substr(0, 10) + " " + opened.substr(11, 8);
      const std::string at = row["date_added"];
      row["events"] = {{{"at", at}, {"kind", "paid"}}, {{"at", at}, {"kind", "created"}}};
      account.history.push_back(std::move(row));
    }
  }
}

// Changes only the active list; a history row is a separate call to recordHistory.
bool SimWorld::addService(const std::string& email, nlohmann::json service) {
  std::lock_guard lock(mu_);
  for (auto& a : accounts_) {
    if (folded(a.email) != folded(email)) continue;
    if (!a.services.is_array()) a.services = nlohmann::json::array();
    a.services.push_back(std::move(service));
    return true;
  }
  return false;
}

bool SimWorld::removeSuspended(const std::string& email, const std::string& id) {
  std::lock_guard lock(mu_);
  for (auto& a : accounts_) {
    if (folded(a.email) != folded(email)) continue;
    for (auto it = a.suspended.begin(); it != a.suspended.end(); ++it) {
      if (it->is_object() && it->value("id", "") == id) {
        a.suspended.erase(it);
        return true;
      }
    }
  }
  return false;
}

bool SimWorld::removeService(const std::string& email, const std::string& id) {
  std::lock_guard lock(mu_);
  for (auto& a : accounts_) {
    if (folded(a.email) != folded(email) || !a.services.is_array()) continue;
    for (auto it = a.services.begin(); it != a.services.end(); ++it) {
      if (it->is_object() && it->value("id", "") == id) {
        // Erasing invalidates the iterator, so the method returns at once. An operation still
        // running on the service is dropped by the next settleLocked.
        a.services.erase(it);
        return true;
      }
    }
  }
  return false;
}

// Needs mu_ held, and the pointer is to be used only under that same lock, since removeAccount
// erases from the deque.
SimAccount* SimWorld::findLocked(const std::string& email) {
  materializeLocked(folded(email));
  for (auto& a : accounts_)
    if (folded(a.email) == folded(email)) return &a;
  return nullptr;
}

std::string SimWorld::newServiceId() {
  std::lock_guard lock(mu_);
  return std::to_string(nextServiceId_++);
}

std::string SimWorld::newServerAddress() {
  std::lock_guard lock(mu_);
  const int n = nextAddress_;
  // The last number runs from 100 to 250 and then starts at 100 again.
  nextAddress_ = nextAddress_ >= 250 ? 100 : nextAddress_ + 1;
  return "203.0.113." + std::to_string(n);
}

bool SimWorld::startOperation(const std::string& email, const std::string& serviceId,
                              SimOperation op) {
  std::lock_guard lock(mu_);
  SimAccount* a = findLocked(email);
  if (a == nullptr || !a->services.is_array()) return false;
  bool held = false;
  for (const auto& s : a->services)
    held = held || (s.is_object() && s.value("id", "") == serviceId);
  if (!held) return false;
  // A service has one operation at a time: a new one replaces the running one, whose result and
  // history event are then never applied.
  std::erase_if(operations_, [&](const RunningOperation& r) {
    return folded(r.email) == folded(email) && r.serviceId == serviceId;
  });
  // Taken before op is moved from. With begunAgo 40 s and runFor 100 s, the operation ends 60 s
  // from now.
  const auto since = SimClock::now() - op.begunAgo;
  operations_.push_back({a->email, serviceId, std::move(op), since});
  // Lists the operation on the service right away, or applies its result at once when begunAgo
  // already covers runFor.
  settleLocked();
  return true;
}

// Needs mu_ held. It is const so that reads can settle, and changes the accounts and operations
// through their mutable members.
void SimWorld::settleLocked() const {
  const auto now = SimClock::now();
  for (auto it = operations_.begin(); it != operations_.end();) {
    SimAccount* a = nullptr;
    for (auto& candidate : accounts_)
      if (folded(candidate.email) == folded(it->email)) a = &candidate;
    nlohmann::json* service = nullptr;
    if (a != nullptr && a->services.is_array()) {
      for (auto& s : a->services)
        if (s.is_object() && s.value("id", "") == it->serviceId) service = &s;
    }
    // The account or the service has gone in the meantime, so there is nothing left to apply the
    // result to.
    if (service == nullptr) {
      it = operations_.erase(it);
      continue;
    }
    if (now < it->since + it->op.runFor) {
      (*service)["operation"] = {{"kind", it->op.kind}, {"since", isoUtc(it->since)}};
      ++it;
      continue;
    }
    service->erase("operation");
    // A merge patch overwrites the keys that result names, removes those it sets to null and
    // leaves the rest of the service alone.
    service->merge_patch(it->op.result);
    if (!it->op.historyEvent.empty()) recordHistoryIn(*a, *service, it->op.historyEvent, "active");
    it = operations_.erase(it);
  }
}

std::optional<SimAccount> SimWorld::account(const std::string& email) const {
  const auto wanted = folded(email);
  std::lock_guard lock(mu_);
  // Made before settling and searching, so an account registered on demand is found on its first
  // look-up.
  materializeLocked(wanted);
  settleLocked();
  for (const auto& a : accounts_)
    if (folded(a.email) == wanted) return a;
  return std::nullopt;
}

std::optional<SimAccount> SimWorld::accountOf(const SimSession& session) const {
  return account(session.email);
}

// Accounts registered on demand are missing here until a look-up has made them.
std::vector<SimAccount> SimWorld::accounts() const {
  std::lock_guard lock(mu_);
  settleLocked();
  return {accounts_.begin(), accounts_.end()};
}

SimSession SimWorld::openSession(const SimAccount& account) {
  std::lock_guard lock(mu_);
  const int n = nextSession_++;
  gchar* random = g_uuid_string_random();
  SimSession s{"sid-" + std::to_string(n), account.email, std::string("rt-") + random};
  g_free(random);
  sessions_[s.sid] = s;
  return s;
}

std::string SimWorld::accessTokenFor(const SimSession& session) const {
  // accountOf takes the lock itself, so this must not be called with mu_ held. When the account is
  // gone, the token carries an empty client id.
  const auto a = accountOf(session);
  return fakes::makeUnsignedJwt({.exp = nowUnix() + kAccessTokenLifetimeSeconds,
                                 .clientId = a ? a->clientId : "",
                                 .email = session.email,
                                 .sid = session.sid});
}

std::optional<SimSession> SimWorld::sessionForBearer(const fakes::FakeRequest& request) const {
  const auto token = request.bearer();
  if (!token) return std::nullopt;
  const auto claims = fakes::jwtPayload(*token);
  // A token counts as expired in the very second of its "exp", and one without "exp" reads as 0
  // and is refused.
  if (!claims || claims->value("exp", std::int64_t{0}) <= nowUnix()) return std::nullopt;
  std::lock_guard lock(mu_);
  // The token only points to the session by "sid": closing the session ends its tokens before they
  // expire, and after changeEmail an older token leads to the new address.
  const auto it = sessions_.find(claims->value("sid", std::string()));
  if (it == sessions_.end()) return std::nullopt;
  return it->second;
}

std::optional<SimSession> SimWorld::sessionForRefresh(const std::string& refreshToken) const {
  std::lock_guard lock(mu_);
  for (const auto& [sid, s] : sessions_)
    if (!refreshToken.empty() && s.refreshToken == refreshToken) return s;
  return std::nullopt;
}

void SimWorld::closeSession(const std::string& sid) {
  std::lock_guard lock(mu_);
  sessions_.erase(sid);
}

void SimWorld::closeAllSessions() {
  std::lock_guard lock(mu_);
  sessions_.clear();
}

bool SimWorld::changeEmail(const std::string& from, const std::string& to) {
  std::lock_guard lock(mu_);
  SimAccount* found = nullptr;
  for (auto& a : accounts_) {
    // The whole list is checked before anything changes, so a refusal leaves no half-moved
    // account. A new address that differs from the old only in case counts as taken.
    if (folded(a.email) == folded(to)) return false;
    if (folded(a.email) == folded(from)) found = &a;
  }
  if (!found) return false;
  for (auto& [sid, s] : sessions_)
    if (folded(s.email) == folded(from)) s.email = to;
  // Without this, settleLocked would find no account for the operation and drop it.
  for (auto& running : operations_)
    if (folded(running.email) == folded(from)) running.email = to;
  found->email = to;
  if (found->info.is_object()) found->info["email"] = to;
  return true;
}

bool SimWorld::removeAccount(const std::string& email) {
  const auto wanted = folded(email);
  std::lock_guard lock(mu_);
  const auto before = accounts_.size();
  materializeLocked(wanted);
  std::erase_if(accounts_, [&](const SimAccount& a) { return folded(a.email) == wanted; });
  std::erase_if(sessions_, [&](const auto& entry) { return folded(entry.second.email) == wanted; });
  return accounts_.size() != before;
}

void SimWorld::markIpFamilyApplying(const std::string& key, int reads) {
  std::lock_guard lock(mu_);
  ipFamilyApplying_[key] = reads;
}

// Each call uses up one read: after a mark of 2, two calls answer true and the third false. The
// key is compared as given, not folded, so both sides must spell the address alike.
bool SimWorld::takeIpFamilyApplyingRead(const std::string& key) {
  std::lock_guard lock(mu_);
  const auto it = ipFamilyApplying_.find(key);
  if (it == ipFamilyApplying_.end() || it->second <= 0) return false;
  if (--it->second == 0) ipFamilyApplying_.erase(it);
  return true;
}

}  // namespace quelvo::sim
