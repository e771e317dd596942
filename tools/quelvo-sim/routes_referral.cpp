// The referral programme of the demo account: a summary with code, link, tiers, a sold-out
// shared plan, a 20 % invitee promo, money on hold, a reserved payment and a weekly payout to a
// wallet; invited people, rewards (first, repeat, reversed) and payout requests that can be made
// (refused above the balance) and cancelled; the invitation settings. Other accounts have none.
// Attaching a code from a link answers by code: the demo's own 403, "LATE2222" too late, "WAVE2222"
// rate limited, "DUPE2222" and a second attach by the same account already attached, "ABCD23" and
// any code that starts "GOOD" attached, anything else unknown.
#include <fmt/format.h>
#include <glib.h>

#include <cmath>
#include <mutex>
#include <set>
#include <string>

#include "seed.h"
#include "sim_routes.h"
#include "sim_time.h"

namespace {

using nlohmann::json;
using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;
using quelvo::sim::SimAccount;
using quelvo::sim::SimSession;

// Shown in the summary and recognised by the attach route as the demo's own code.
constexpr const char* kReferralCode = "QVDEMO42";

// One record for the whole process. The balance, payouts and settings belong to the demo account,
// while attachedAccounts takes in any account that attaches a code. Handlers take the lock before
// they touch a field.
struct SimReferral {
  std::mutex lock;
  double balance = 24.5;
  std::string invitePlan = "personal";
  bool promoEnabled = true;
  // Newest first, as new requests are put at the front. The seeded entry has id 301, so nextPayout
  // has to start above it.
  json payouts = json::array({{{"id", 301},
                               {"amount", 15.0},
                               {"destination", "**** **** **** 1111"},
                               {"status", "paid"},
                               {"note", ""},
                               {"requested_at", "2026-11-02T09:30:00Z"}}});
  int nextPayout = 302;
  // E-mails of the accounts that attached a code successfully; a refused attempt leaves no trace
  // here.
  std::set<std::string> attachedAccounts;
};

// Created on first use and never deleted, so handlers can reach it without capturing anything and
// no destructor runs at exit while one may still be using it.
SimReferral& simReferral() {
  static auto* state = new SimReferral();
  return *state;
}

bool routesReferralIsDemo(const SimAccount& a) { return a.email == quelvo::sim::kDemoEmail; }

// Takes the lock itself, and std::mutex cannot be locked twice by one thread, so a caller must
// have released it first.
json referralSummary(const std::string& site) {
  auto& r = simReferral();
  std::lock_guard<std::mutex> guard(r.lock);
  // Only the balance, the invite plan and the promo flag follow the state; the rest is constant
  // and does not move with a payout. The seeded figures fit together: 24.5 balance, 6.25 pending
  // and 15 paid out make the 45.75 earned, and the 4 active people are 6 short of the 10 that tier
  // 3 needs. Rates are in basis points, so 1000 is 10 %.
  return {
      {"code", kReferralCode},
      {"link", site + "/r/" + kReferralCode},
      {"invite_plan", r.invitePlan},
      {"invite_plans",
       {{{"plan", "personal"}, {"available", true}},
        {{"plan", "shared"}, {"available", false}, {"reason", "sold_out"}},
        {{"plan", "choice"}, {"available", true}},
        {{"plan", "free"}, {"available", true}}}},
      {"invited", 7},
      {"active", 4},
      {"tier", 2},
      {"rate_bps", 1000},
      {"first_payment_rate_bps", 2500},
      {"next_tier", 3},
      {"next_tier_at", 6},
      {"next_tier_rate", 1500},
      {"balance", r.balance},
      {"can_spend", true},
      {"reserved_payments",
       {{{"invoice_id", 9041}, {"bonus_amount", 3.5}, {"payment_url", site + "/pay/9041"}}}},
      {"pending", 6.25},
      {"earned", 45.75},
      {"paid_out", 15.0},
      {"hold_days", 14},
      {"min_payout", 10.0},
      {"tiers",
       {{{"level", 1}, {"min_count", 0}, {"rate_bps", 500}},
        {{"level", 2}, {"min_count", 3}, {"rate_bps", 1000}},
        {{"level", 3}, {"min_count", 10}, {"rate_bps", 1500}}}},
      {"invitee_promo",
       {{"code", "QVDEMO20"}, {"percent", 20}, {"enabled", r.promoEnabled}, {"available", true}}},
      {"weekly_payout", {{"threshold", 25.0}}},
      {"payout_wallet", {{"set", true}, {"address", "TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE"}}}};
}

json referralItems(json items) { return {{"items", std::move(items)}}; }

// A body that cannot be parsed or is not an object becomes an empty object, so a handler answers
// with its own refusal instead of letting the exception out.
json referralBody(const FakeRequest& request) {
  try {
    json body = request.json();
    if (body.is_object()) return body;
  } catch (const std::exception&) {
  }
  return json::object();
}

// A destination that holds a card number (12 to 19 digits, spaces and dashes between) shows
// only its last four digits; a wallet address or an e-mail stays as given.
std::string referralMaskedDestination(const std::string& destination) {
  // Collects the digits and gives up at the first character that is not a digit, space or dash,
  // which is how wallets and e-mails come back unchanged.
  std::string digits;
  for (char c : destination) {
    if (g_ascii_isdigit(c))
      digits += c;
    else if (c != ' ' && c != '-')
      return destination;
  }
  // Sixteen digits in groups of four are masked, while an 11-digit number is returned as given.
  // The lower bound also keeps the substr() below in range.
  if (digits.size() < 12 || digits.size() > 19) return destination;
  return "**** **** **** " + digits.substr(digits.size() - 4);
}

}  // namespace

QUELVO_SIM_ROUTES(referral) {
  auto& backend = sim.backend;
  // The origin is read anew for each request, so the links follow the address the backend has at
  // that time. The backend is held by reference and has to outlive the handler. Accounts other
  // than the demo get a success with an empty object, not an error.
  auto summary = [&backend](const FakeRequest&, const SimSession&, const SimAccount& a) {
    if (!routesReferralIsDemo(a)) return FakeResponse::success(json::object());
    return FakeResponse::success(referralSummary(backend.origin()));
  };
  sim.backend.on("GET", "/referral", sim.signedIn(summary));
  sim.backend.on(
      "GET", "/referral/people",
      sim.signedIn([](const FakeRequest&, const SimSession&, const SimAccount& a) {
        if (!routesReferralIsDemo(a)) return FakeResponse::success(referralItems({}));
        // The two entries write their joining time differently, one with a space and no zone and
        // one in ISO form with "Z", so a client has to read both.
        return FakeResponse::success(referralItems({{{"email_masked", "a***@example.com"},
                                                     {"joined_at", "2026-09-14 18:02:11"},
                                                     {"purchases", 3},
                                                     {"earned", 12.0}},
                                                    {{"email_masked", "m***@example.org"},
                                                     {"joined_at", "2026-10-01T08:00:00Z"},
                                                     {"purchases", 1},
                                                     {"earned", 2.5}}}));
      }));
  sim.backend.on(
      "GET", "/referral/rewards",
      sim.signedIn([](const FakeRequest&, const SimSession&, const SimAccount& a) {
        if (!routesReferralIsDemo(a)) return FakeResponse::success(referralItems({}));
        // One reward for each status, and the amounts follow from the rates: 7.5 at 2500 basis
        // points and 3.0 at 1000 both come from a payment of 30.
        return FakeResponse::success(referralItems({{{"id", 71},
                                                     {"email_masked", "a***@example.com"},
                                                     {"rate_bps", 2500},
                                                     {"amount", 7.5},
                                                     {"status", "paid"},
                                                     {"kind", "first"},
                                                     {"created_at", "2026-09-15T10:00:00Z"}},
                                                    {{"id", 72},
                                                     {"email_masked", "a***@example.com"},
                                                     {"rate_bps", 1000},
                                                     {"amount", 3.0},
                                                     {"status", "pending"},
                                                     {"kind", "repeat"},
                                                     {"created_at", "2026-12-15T10:00:00Z"}},
                                                    {{"id", 73},
                                                     {"email_masked", "m***@example.org"},
                                                     {"rate_bps", 2500},
                                                     {"amount", 2.5},
                                                     {"status", "reversed"},
                                                     {"kind", "first"},
                                                     {"created_at", "2026-10-02T10:00:00Z"}}}));
      }));
  sim.backend.on("GET", "/referral/payouts",
                 sim.signedIn([](const FakeRequest&, const SimSession&, const SimAccount& a) {
                   if (!routesReferralIsDemo(a)) return FakeResponse::success(referralItems({}));
                   std::lock_guard<std::mutex> guard(simReferral().lock);
                   // The list is copied into the answer while the lock is still held.
                   return FakeResponse::success(referralItems(simReferral().payouts));
                 }));
  sim.backend.on(
      "POST", "/referral/payouts",
      sim.signedIn([](const FakeRequest& request, const SimSession&, const SimAccount& a) {
        const json body = referralBody(request);
        const json amountValue = body.value("amount", json());
        // Anything but a JSON number, a quoted "15" included, becomes -1, which is never above the
        // balance and so falls through to the 400 for an invalid request.
        const double amount = amountValue.is_number() ? amountValue.get<double>() : -1;
        const std::string destination = body.value("destination", json("")).is_string()
                                            ? body["destination"].get<std::string>()
                                            : std::string();
        auto& r = simReferral();
        std::lock_guard<std::mutex> guard(r.lock);
        // The small margin lets the whole balance be paid out despite floating-point error. This
        // check comes before the one for validity, so too large an amount gets the 409 whatever
        // else is wrong with the request. Other accounts get that same answer.
        if (!routesReferralIsDemo(a) || amount > r.balance + 1e-9)
          return FakeResponse::refusal(409, "Not enough balance", "insufficient_balance");
        // The minimum repeats "min_payout" of the summary; the two have to change together.
        if (!(amount >= 10.0) || destination.empty())
          return FakeResponse::refusal(400, "The payout request is not valid");
        // Rounded to cents so that repeated payouts do not build up error: 24.5 less 10.1 is kept
        // as 14.4.
        r.balance = std::round((r.balance - amount) * 100.0) / 100.0;
        // As the backend keeps it: a card number masked to its last four digits, the time of
        // the request.
        json payout = {{"id", r.nextPayout++},
                       {"amount", amount},
                       {"destination", referralMaskedDestination(destination)},
                       {"status", "requested"},
                       {"note", ""},
                       {"requested_at", quelvo::sim::isoUtc(quelvo::sim::SimClock::now())}};
        // Goes to the front, which keeps the list newest first.
        r.payouts.insert(r.payouts.begin(), payout);
        return FakeResponse::success(payout, 201);
      }));
  sim.backend.on(
      "DELETE", "/referral/payouts/{id}",
      sim.signedIn([](const FakeRequest& request, const SimSession&, const SimAccount& a) {
        auto& r = simReferral();
        std::lock_guard<std::mutex> guard(r.lock);
        const std::string id = request.pathParam("id").value_or("");
        for (auto& payout : r.payouts) {
          // For an account other than the demo each payout is skipped, so it ends at the same 404
          // as an unknown id. Ids are compared as text: "302" matches 302, "0302" does not.
          if (!routesReferralIsDemo(a) || std::to_string(payout.value("id", 0)) != id) continue;
          if (payout.value("status", "") != "requested")
            return FakeResponse::refusal(409, "This payout can no longer be cancelled");
          // The entry stays in the list with its new status. That status also stops a second
          // cancel, which would otherwise credit the amount again: from 24.5, a payout of 10
          // leaves 14.5 and its cancel brings back 24.5 once.
          payout["status"] = "canceled";
          r.balance += payout.value("amount", 0.0);
          return FakeResponse::success();
        }
        return FakeResponse::refusal(404, "Payout not found");
      }));
  sim.backend.on(
      "POST", "/referral/attach",
      sim.signedIn([](const FakeRequest& request, const SimSession&, const SimAccount& a) {
        const json body = referralBody(request);
        // A code that is not a string is treated like a missing one and gets the 400 below.
        const std::string code = body.value("code", json("")).is_string()
                                     ? body.value("code", std::string())
                                     : std::string();
        if (code.empty()) return FakeResponse::refusal(400, "A code is needed");
        // Only the demo gets the 403. From another account the same code goes on to the checks
        // below, where it counts as unknown unless that account has already attached one.
        if (code == kReferralCode && routesReferralIsDemo(a))
          return FakeResponse::refusal(403, "This is your own code");
        // These two fixed answers come before the attached check, so they stay the same for an
        // account that already has a code.
        if (code == "LATE2222") return FakeResponse::refusal(422, "Too late to attach a code");
        if (code == "WAVE2222") return FakeResponse::refusal(429, "Too many requests");
        auto& r = simReferral();
        std::lock_guard<std::mutex> guard(r.lock);
        if (code == "DUPE2222" || r.attachedAccounts.contains(a.email))
          return FakeResponse::refusal(409, "A code is already attached");
        // rfind() from position 0 can match only at the start: "GOOD77" is attached, "MYGOOD" is
        // unknown.
        if (code != "ABCD23" && code.rfind("GOOD", 0) != 0)
          return FakeResponse::refusal(404, "Unknown code");
        // Recorded only here, so an account can try again after an unknown code, but a second
        // attach after a success gets the 409.
        r.attachedAccounts.insert(a.email);
        return FakeResponse::success({{"attached", true}});
      }));
  sim.backend.on(
      "PUT", "/referral/settings",
      sim.signedIn([&backend](const FakeRequest& request, const SimSession&, const SimAccount& a) {
        if (!routesReferralIsDemo(a)) return FakeResponse::refusal(404, "No referral programme");
        const json body = referralBody(request);
        {
          // The lock is confined to this block because referralSummary() below takes it again;
          // holding it until then would have the thread wait for itself.
          auto& r = simReferral();
          std::lock_guard<std::mutex> guard(r.lock);
          // Both settings are optional, and one that is absent keeps its value.
          if (body.contains("invite_plan")) {
            const json plan = body["invite_plan"];
            if (!plan.is_string()) return FakeResponse::refusal(400, "Unknown plan");
            const std::string name = plan.get<std::string>();
            // A known plan that the summary lists as sold out, so it gets a 409 with its own code,
            // while a name that is not a plan gets a 400.
            if (name == "shared") return FakeResponse::refusal(409, "Sold out", "plan_unavailable");
            if (name != "personal" && name != "choice" && name != "free")
              return FakeResponse::refusal(400, "Unknown plan");
            r.invitePlan = name;
          }
          if (body.contains("invitee_promo")) {
            // Takes a real boolean only; 1 or "true" is refused.
            if (!body["invitee_promo"].is_boolean())
              return FakeResponse::refusal(400, "invitee_promo must be a flag");
            r.promoEnabled = body["invitee_promo"].get<bool>();
          }
        }
        return FakeResponse::success(referralSummary(backend.origin()));
      }));
  // The deferred match before any sign-in: no referral waits for a simulated installation.
  sim.backend.on("POST", "/referral/deferred", [](const FakeRequest&) {
    // Registered without signedIn(), so the request needs no session, and the answer is the same
    // for whatever it sends.
    return FakeResponse::success({{"matched", false}, {"reason", "no_match"}});
  });
}
