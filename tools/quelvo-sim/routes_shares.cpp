// Sharing a VPN: the demo account invites with a link (printed at start) that the second account
// can preview and claim; the invitation is for the whole account, so the claim adds every service
// the preview lists to the second account as a guest service with a per-service speed limit. The
// kinds account's guest service (share 41) carries an owner's cap. The demo also shares Amsterdam
// with a friend (share 78, a guest-wide cap, two devices) and has an e-mailed invitation open. Plus
// the owner's lists, revoking, leaving, speed limits and the protocol lock.
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "seed.h"
#include "sim_external.h"
#include "sim_routes.h"

namespace quelvo::sim {

// 43 characters of the share token alphabet, as a link carries it.
constexpr const char* kShareInviteToken = "QuelvoSimShareInvite_demo-to-second-account";
// inviteRefusal tests for this token first, so it answers 410 for every account and whatever the
// state of the real invitation.
constexpr const char* kExpiredShareToken = "QuelvoSimShareInvite_expired-000000000000000";

// Carries the same token as the links that routesSharesCreate returns, so both lead to the one
// shared invitation.
std::string exampleShareLink() { return std::string("quelvovpn://s/") + kShareInviteToken; }

}  // namespace quelvo::sim

namespace {

using nlohmann::json;
using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;
using quelvo::sim::SimAccount;
using quelvo::sim::SimSession;

// The same id is used whoever claims. It is written into the guest services and both share lists,
// and the revoke, leave and speed-limit routes match on it.
constexpr int kClaimedShareId = 77;
// The keys in SimShares::left are built with the literal "/41", which must change together with
// this number.
constexpr int kKindsShareId = 41;
constexpr int kPendingInviteId = 501;
// The demo's standing share with a friend (a guest-wide cap) and its e-mailed invitation.
constexpr int kFriendShareId = 78;
// Invitations made at run time count up from 601 and so do not collide with the two fixed ids.
constexpr int kMailedInviteId = 502;

// The state of all share routes, for all accounts together; there is a single claimedBy, so one
// account at a time can hold the invitation. `lock` is not recursive: helpers that take it
// themselves must not be called while it is held.
struct SimShares {
  std::mutex lock;
  std::string claimedBy;                     // e-mail, empty while pending
  std::vector<std::string> guestServiceIds;  // the services the claim added
  bool inviteRevoked = false;
  std::set<std::string> left;  // "<email>/<share id>"
  json guestLimit = {{"mode", "limit"}, {"download_kbps", 2500}, {"upload_kbps", 1000}};
  std::map<std::string, bool> locks;  // service id -> locked
  json made = json::array();          // invitations made on the share VPN page, as listed
  bool friendRevoked = false;
  bool mailedCancelled = false;
  json friendLimit = {{"mode", "limit"}, {"download_kbps", 10000}, {"upload_kbps", 5000}};
  int nextInviteId = 601;
};

// Created on first use, which C++ makes thread-safe, and never deleted, so handlers still running
// at exit do not meet a destroyed object.
SimShares& simShares() {
  static auto* state = new SimShares();
  return *state;
}

std::string routesSharesMasked(const std::string& email) {
  const auto at = email.find('@');
  if (at == std::string::npos || at == 0) return "***";
  return email.substr(0, 1) + "***" + email.substr(at);
}

// Cuts services down to what a preview shows before a claim: id, place and protocol names, without
// configuration. Missing fields become empty text, and a list that is not an array gives an empty
// one.
json routesSharesSummaries(const json& services) {
  json out = json::array();
  if (!services.is_array()) return out;
  for (const json& s : services) {
    json protocols = json::array();
    for (const json& p : s.value("protocols", json::array()))
      protocols.push_back(p.value("name", ""));
    out.push_back({{"id", s.value("id", "")},
                   {"location", s.value("location", "")},
                   {"protocols", protocols}});
  }
  return out;
}

// The services the demo's account invitation shares: its own, not the company's work VPN nor
// one shared with it.
json demoServices(quelvo::sim::SimWorld& world) {
  json own = json::array();
  const auto demo = world.account(quelvo::sim::kDemoEmail);
  // Without a demo account the list is empty, so the preview shows no services and a claim adds
  // none.
  if (!demo || !demo->services.is_array()) return own;
  for (const json& s : demo->services) {
    // A missing access reads as empty and therefore counts as the demo's own.
    const std::string access = s.is_object() ? s.value("access", std::string()) : std::string();
    if (access != "corporate" && access != "guest") own.push_back(s);
  }
  return own;
}

// The demo's services as the claiming account sees them: all that the preview lists.
json guestServices(quelvo::sim::SimWorld& world) {
  json out = json::array();
  const json services = demoServices(world);
  if (!services.is_array()) return out;
  // Loops by value, so the edits touch copies and the demo's own services stay as they are.
  for (json s : services) {
    // The prefix separates the guest copy from the owner's service: "1485" becomes "sg-1485". The
    // claim records these ids, and revoking or leaving removes the services by them.
    s["id"] = "sg-" + s.value("id", std::string("1"));
    s["access"] = "guest";
    s["shared_by"] = "demo";
    s["share_id"] = kClaimedShareId;
    s["label"] = "";
    out.push_back(std::move(s));
  }
  return out;
}

// The preview sends its token in the query, the claim in a JSON body. A malformed body or a token
// that is not text gives nullopt, which inviteRefusal answers with the 404.
std::optional<std::string> routesSharesToken(const FakeRequest& request) {
  if (request.method == "GET") return request.param("token");
  try {
    const json body = request.json();
    if (body.is_object() && body.value("token", json()).is_string())
      return body["token"].get<std::string>();
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// The refusal of an invitation, or none when the account may take it.
std::optional<FakeResponse> inviteRefusal(const std::optional<std::string>& token,
                                          const SimAccount& account) {
  // Tested before the lock is taken, since it depends on no shared state.
  if (token && *token == quelvo::sim::kExpiredShareToken)
    return FakeResponse::refusal(410, "Invitation expired", "invite_expired");
  auto& s = simShares();
  std::lock_guard<std::mutex> guard(s.lock);
  // Comes before the account checks, so once the invitation is revoked even its owner and its
  // former guest get the 404.
  if (!token || *token != quelvo::sim::kShareInviteToken || s.inviteRevoked)
    return FakeResponse::refusal(404, "Invitation not found", "invite_not_found");
  if (account.email == quelvo::sim::kDemoEmail)
    return FakeResponse::refusal(409, "This is your own invitation", "own_invite");
  // Must precede the "share_full" check: claimedBy is not empty for the member either, who would
  // otherwise be told that the share is full.
  if (s.claimedBy == account.email)
    return FakeResponse::refusal(409, "Already a member", "already_member");
  if (!s.claimedBy.empty()) return FakeResponse::refusal(409, "Share is full", "share_full");
  return std::nullopt;
}

// Gives an id the same text whether it came as text or number: "1485" and 1485 both become 1485.
// dump() alone would leave the quotes around text.
std::string jsonTextOf(const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

// Builds the list from the current state on every read and takes the share lock itself, so callers
// must not hold it.
json incomingOf(const SimAccount& account) {
  auto& s = simShares();
  std::lock_guard<std::mutex> guard(s.lock);
  json shares = json::array();
  // This share is fixed data, not the result of a claim. It stays listed until the leave route
  // puts the account's key into `left`.
  if (account.email == quelvo::sim::kKindsEmail && !s.left.count(account.email + "/41")) {
    shares.push_back({{"id", kKindsShareId},
                      {"scope", "service"},
                      {"owner_email_masked", "a***@quelvovpn.test"},
                      {"services", {{{"id", "k-guest"}, {"location", "Anna's VPN"}}}},
                      {"speed_limit", {{"download_kbps", 5000}}},
                      {"speed_limits",
                       {{{"service_id", "k-guest"},
                         {"speed_limit", {{"download_kbps", 2500}, {"upload_kbps", 1000}}}}}}});
  }
  if (s.claimedBy == account.email) {
    // The one guest-wide limit is repeated for each service: a claim that added three services
    // gives three entries with equal limits.
    json limits = json::array();
    for (const auto& id : s.guestServiceIds)
      limits.push_back({{"service_id", id}, {"speed_limit", s.guestLimit}});
    shares.push_back({{"id", kClaimedShareId},
                      {"scope", "account"},
                      {"owner_email_masked", routesSharesMasked(quelvo::sim::kDemoEmail)},
                      {"speed_limits", limits}});
  }
  return shares;
}

// Accounts other than the demo get empty lists but still a "max", which routesSharesCreate reads.
// Takes the share lock itself, so it must be called without it.
json outgoingOf(const SimAccount& account) {
  json out = {{"shares", json::array()}, {"invites", json::array()}, {"max", 5}};
  if (account.email != quelvo::sim::kDemoEmail) return out;
  auto& s = simShares();
  std::lock_guard<std::mutex> guard(s.lock);
  // The link invitation and the claimed share are two stages of one thing: unclaimed it is listed
  // under invites as 501, claimed under shares as 77, and after a revoke in neither.
  if (!s.claimedBy.empty()) {
    out["shares"].push_back({{"id", kClaimedShareId},
                             {"scope", "account"},
                             {"grantee_email_masked", routesSharesMasked(s.claimedBy)},
                             {"speed_limit", s.guestLimit}});
  } else if (!s.inviteRevoked) {
    out["invites"].push_back({{"id", kPendingInviteId}, {"scope", "account"}});
  }
  if (!s.friendRevoked) {
    out["shares"].push_back({{"id", kFriendShareId},
                             {"scope", "service"},
                             {"grantee_email_masked", "f***@example.test"},
                             {"service_id", "1485"},
                             {"service_location", "Amsterdam"},
                             {"last_used_at", "2026-12-20T18:45:00Z"},
                             {"speed_limit", s.friendLimit}});
  }
  if (!s.mailedCancelled) {
    out["invites"].push_back({{"id", kMailedInviteId},
                              {"scope", "service"},
                              {"service_id", "1485"},
                              {"service_location", "Amsterdam"},
                              {"invited_email_masked", "m***@example.test"},
                              {"expires_at", "2031-01-01T00:00:00Z"}});
  }
  for (const json& invite : s.made) out["invites"].push_back(invite);
  return out;
}

// POST "/shares/invites": a link invitation carries the demo token (so the second account can
// claim it), an e-mail one is listed with the masked address; 409 "share_limit" at "max".
FakeResponse routesSharesCreate(const FakeRequest& r, const SimAccount& a,
                                const std::string& site) {
  // Stays null when parsing throws, so the object check below turns malformed JSON into the 400.
  json body;
  try {
    body = r.json();
  } catch (const std::exception&) {
  }
  if (!body.is_object() || !body.value("scope", json()).is_string())
    return FakeResponse::refusal(400, "Invalid invitation");
  // Must run before the guard below: outgoingOf locks the same mutex, and locking it twice on one
  // thread would hang.
  const json listed = outgoingOf(a);
  const auto max = static_cast<size_t>(listed.value("max", 5));
  // Shares and open invitations count together. The demo starts with the friend's share and two
  // invitations, 3 of 5, so two e-mailed invitations still fit and the next attempt is refused.
  if (listed["shares"].size() + listed["invites"].size() >= max)
    return FakeResponse::refusal(409, "Share limit reached", "share_limit");
  auto& s = simShares();
  std::lock_guard<std::mutex> guard(s.lock);
  const int id = s.nextInviteId++;
  json invite = {{"id", id}, {"scope", body["scope"]}, {"expires_at", "2031-01-01T00:00:00Z"}};
  // Stored as text even when the client sends a number, in line with the fixed entries, which list
  // service ids as text.
  if (body.contains("service_id")) invite["service_id"] = jsonTextOf(body["service_id"]);
  // Only e-mailed invitations are kept in `made`, and only the masked address is stored. A link
  // invitation uses up an id but adds no entry, so it does not count towards the limit.
  const bool email = body.value("email", json()).is_string();
  if (email) {
    invite["invited_email_masked"] = routesSharesMasked(body["email"].get<std::string>());
    s.made.push_back(invite);
  }
  return FakeResponse::success(
      {{"invite_id", id}, {"url", site + "/s/" + quelvo::sim::kShareInviteToken}});
}

// The claimed share's guest has one device; the friend's two, one on a protocol without caps.
json speedLimitReply(int shareId) {
  // The devices are fixed data; only the guest-wide limit follows what was last stored. Takes the
  // share lock itself, so callers must have released it.
  auto& s = simShares();
  std::lock_guard<std::mutex> guard(s.lock);
  if (shareId == kFriendShareId) {
    return {{"available", true},
            {"guest", {{"speed_limit", s.friendLimit}}},
            {"devices",
             {{{"device_id", "dev-f1"},
               {"service_name", "Amsterdam"},
               {"label", "Laptop"},
               {"speed_limit", {{"mode", "inherit"}}},
               {"effective", {{"download_kbps", 10000}, {"upload_kbps", 5000}}},
               {"status", {{"state", "applied"}}}},
              {{"device_id", "dev-f2"},
               {"service_name", "Amsterdam"},
               {"label", ""},
               {"speed_limit", {{"mode", "limit"}, {"download_kbps", 2000}}},
               {"status", {{"state", "unsupported"}}}}}}};
  }
  // Answers for every id but the friend's. Callers pass only what routesSharesLimitedShare
  // returned, so that means the claimed share.
  return {{"available", true},
          {"guest", {{"speed_limit", s.guestLimit}}},
          {"devices",
           {{{"device_id", "dev-1"},
             {"service_name", "Frankfurt"},
             {"label", "Laptop"},
             {"speed_limit", {{"mode", "inherit"}}},
             {"status", {{"state", "applied"}}}}}}};
}

// The demo's share with a speed-limit page: the claimed one (once claimed) or the friend's.
std::optional<int> routesSharesLimitedShare(const FakeRequest& r, const SimAccount& a) {
  // Limits are the owner's to read and set: for any other account, the guest included, the callers
  // answer 404.
  if (a.email != quelvo::sim::kDemoEmail) return std::nullopt;
  const std::string id = r.pathParam("id").value_or("");
  auto& s = simShares();
  std::lock_guard<std::mutex> guard(s.lock);
  if (id == std::to_string(kClaimedShareId)) return kClaimedShareId;
  if (id == std::to_string(kFriendShareId) && !s.friendRevoked) return kFriendShareId;
  return std::nullopt;
}

}  // namespace

QUELVO_SIM_ROUTES(shares) {
  // Handlers capture the world by reference, so it must outlive the backend that runs them.
  auto& world = sim.world;
  sim.backend.on(
      "GET", "/shares/preview",
      sim.signedIn([&world](const FakeRequest& r, const SimSession&, const SimAccount& a) {
        // Preview and claim share this check, so an account that could not claim learns the reason
        // already at the preview.
        if (auto refused = inviteRefusal(routesSharesToken(r), a)) return *refused;
        const json services = demoServices(world);
        return FakeResponse::success(
            {{"scope", "account"},
             {"owner_email_masked", routesSharesMasked(quelvo::sim::kDemoEmail)},
             {"services", routesSharesSummaries(services)}});
      }));
  sim.backend.on(
      "POST", "/shares/claim",
      sim.signedIn([&world](const FakeRequest& r, const SimSession&, const SimAccount& a) {
        if (auto refused = inviteRefusal(routesSharesToken(r), a)) return *refused;
        // Built before the lock is taken. In these handlers the world is called only while the
        // share lock is free, so the two are not held together from here.
        const json guests = guestServices(world);
        json ids = json::array();
        {
          std::lock_guard<std::mutex> guard(simShares().lock);
          simShares().claimedBy = a.email;
          // Drops the ids of an earlier claim: after a guest leaves, the invitation can be claimed
          // again. The ids are recorded so that revoking or leaving removes what this claim added,
          // even if the demo's own services have changed since.
          simShares().guestServiceIds.clear();
          for (const json& guest : guests) simShares().guestServiceIds.push_back(guest["id"]);
        }
        for (const json& guest : guests) {
          ids.push_back(guest["id"]);
          world.addService(a.email, guest);
        }
        return FakeResponse::success(
            {{"share_id", kClaimedShareId}, {"scope", "account"}, {"service_ids", ids}});
      }));
  sim.backend.on("GET", "/shares/incoming",
                 sim.signedIn([](const FakeRequest&, const SimSession&, const SimAccount& a) {
                   return FakeResponse::success({{"shares", incomingOf(a)}});
                 }));
  sim.backend.on("GET", "/shares",
                 sim.signedIn([](const FakeRequest&, const SimSession&, const SimAccount& a) {
                   return FakeResponse::success(outgoingOf(a));
                 }));
  // A named reference for the capture below. origin() is asked on each request, not while the
  // routes are being set up.
  auto& backend = sim.backend;
  sim.backend.on(
      "POST", "/shares/invites",
      sim.signedIn([&backend](const FakeRequest& r, const SimSession&, const SimAccount& a) {
        return routesSharesCreate(r, a, backend.origin());
      }));
  sim.backend.on("DELETE", "/shares/invites/{id}",
                 sim.signedIn([](const FakeRequest& r, const SimSession&, const SimAccount& a) {
                   auto& s = simShares();
                   std::lock_guard<std::mutex> guard(s.lock);
                   // Once cancelled, 502 fails this test, falls through to the check for 501 and
                   // ends in the 404, so a repeated delete is refused.
                   if (a.email == quelvo::sim::kDemoEmail &&
                       r.pathParam("id") == std::to_string(kMailedInviteId) && !s.mailedCancelled) {
                     s.mailedCancelled = true;
                     return FakeResponse::success();
                   }
                   // A claimed invitation cannot be withdrawn here: it has become share 77 and is
                   // ended through "/shares/{id}".
                   if (a.email != quelvo::sim::kDemoEmail ||
                       r.pathParam("id") != std::to_string(kPendingInviteId) || s.inviteRevoked ||
                       !s.claimedBy.empty())
                     return FakeResponse::refusal(404, "Invite not found");
                   // Nothing sets this back, so the token stays refused for the rest of the run.
                   s.inviteRevoked = true;
                   return FakeResponse::success();
                 }));
  sim.backend.on(
      "DELETE", "/shares/{id}",
      sim.signedIn([&world](const FakeRequest& r, const SimSession&, const SimAccount& a) {
        // Filled under the lock and used after it, because the removals run once the lock is free
        // and claimedBy has been cleared by then.
        std::string guest;
        std::vector<std::string> services;
        {
          auto& s = simShares();
          std::lock_guard<std::mutex> guard(s.lock);
          if (a.email == quelvo::sim::kDemoEmail &&
              r.pathParam("id") == std::to_string(kFriendShareId) && !s.friendRevoked) {
            // The friend's share is only a listing with no guest services behind it, so a flag is
            // enough. Returning here releases the lock and skips the removals below.
            s.friendRevoked = true;
            return FakeResponse::success({{"rekey_recommended", false}});
          }
          if (a.email != quelvo::sim::kDemoEmail ||
              r.pathParam("id") != std::to_string(kClaimedShareId) || s.claimedBy.empty())
            return FakeResponse::refusal(404, "Share not found");
          guest = s.claimedBy;
          services = s.guestServiceIds;
          // Both lines are needed: with claimedBy cleared alone, the invitation would show as
          // pending again and the revoked guest could claim it with the same link.
          s.claimedBy.clear();
          s.inviteRevoked = true;
        }
        for (const auto& service : services) world.removeService(guest, service);
        return FakeResponse::success({{"rekey_recommended", true}});
      }));
  sim.backend.on(
      "DELETE", "/shares/incoming/{id}",
      sim.signedIn([&world](const FakeRequest& r, const SimSession&, const SimAccount& a) {
        const std::string id = r.pathParam("id").value_or("");
        auto& s = simShares();
        // Preset for the kinds account's fixed share; leaving the claimed share replaces the list
        // with the recorded ids.
        std::vector<std::string> services{"k-guest"};
        {
          std::lock_guard<std::mutex> guard(s.lock);
          // The id and the account must both match, so nobody can leave a share on behalf of
          // another account.
          if (id == std::to_string(kClaimedShareId) && s.claimedBy == a.email) {
            services = s.guestServiceIds;
            // Unlike the owner's revoke, leaving does not set inviteRevoked: the invitation
            // becomes pending again and its link can be claimed anew.
            s.claimedBy.clear();
          } else if (id == std::to_string(kKindsShareId) && a.email == quelvo::sim::kKindsEmail &&
                     !s.left.count(a.email + "/41")) {
            // Hides the share from incomingOf and makes a second attempt to leave end in the 404.
            s.left.insert(a.email + "/41");
          } else {
            return FakeResponse::refusal(404, "Share not found");
          }
        }
        for (const auto& service : services) world.removeService(a.email, service);
        return FakeResponse::success();
      }));
  sim.backend.on("GET", "/shares/{id}/speed-limit",
                 sim.signedIn([](const FakeRequest& r, const SimSession&, const SimAccount& a) {
                   const auto share = routesSharesLimitedShare(r, a);
                   if (!share) return FakeResponse::refusal(404, "Share not found");
                   return FakeResponse::success(speedLimitReply(*share));
                 }));
  // One handler for both PUT paths. The share is checked before the body, so a wrong account or id
  // gets the 404 whatever it sent.
  auto putLimit = sim.signedIn([](const FakeRequest& r, const SimSession&, const SimAccount& a) {
    const auto share = routesSharesLimitedShare(r, a);
    if (!share) return FakeResponse::refusal(404, "Share not found");
    json body;
    try {
      body = r.json();
    } catch (const std::exception&) {
    }
    // Only "mode" is checked, and it must be text. The other fields are kept as sent and come back
    // unchanged in the share lists.
    if (!body.is_object() || !body.value("mode", json()).is_string())
      return FakeResponse::refusal(400, "Invalid speed limit", "invalid_speed_limit");
    // Only the path without a device replaces the guest-wide limit, on the friend's or the claimed
    // share. The guard ends with this block because speedLimitReply takes the same lock again.
    if (!r.pathParam("device")) {
      std::lock_guard<std::mutex> guard(simShares().lock);
      (*share == kFriendShareId ? simShares().friendLimit : simShares().guestLimit) = body;
    }
    return FakeResponse::success(speedLimitReply(*share));
  });
  sim.backend.on("PUT", "/shares/{id}/speed-limit", putLimit);
  sim.backend.on("PUT", "/shares/{id}/devices/{device}/speed-limit", putLimit);
  sim.backend.on("POST", "/services/{id}/guest-protocol-lock",
                 sim.signedIn([](const FakeRequest& r, const SimSession&, const SimAccount&) {
                   json body;
                   try {
                     body = r.json();
                   } catch (const std::exception&) {
                   }
                   // Only a real JSON boolean passes, so the get<bool>() below cannot throw; 1 or
                   // "true" gets the 400.
                   if (!body.is_object() || !body.value("locked", json()).is_boolean())
                     return FakeResponse::refusal(400, "Invalid body");
                   std::lock_guard<std::mutex> guard(simShares().lock);
                   // Keyed by the service id alone, without the account, and the last write wins.
                   simShares().locks[r.pathParam("id").value_or("")] = body["locked"].get<bool>();
                   return FakeResponse::success({{"locked", body["locked"]}});
                 }));
}
