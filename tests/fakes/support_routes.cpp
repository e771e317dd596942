/*
 * Runs a small support desk in memory. The handlers first turn the request into an owner, then
 * lock the shared data and work on that owner's list until the answer is built. Opening and
 * replying also pass the rate limit, and both either append to an open ticket or put a new one at
 * the front, so new tickets come first in the list. The lookup and limit helpers do not lock; they
 * rely on the caller holding the mutex.
 */
#include "fakes/support_routes.h"

#include <ctime>
#include <utility>

#include "fakes/fake_backend.h"
#include "fakes/iso_time.h"

namespace quelvo::fakes {
namespace {

std::string supportFakeNow() { return isoTime(std::chrono::system_clock::now()); }

// The pointer goes into the ticket array, so inserting a ticket can invalidate it.
nlohmann::json* supportFakeTicket(SupportFakeOwner& owner, const std::string& number) {
  for (auto& t : owner.tickets) {
    if (t.value("number", "") == number) return &t;
  }
  return nullptr;
}

// Too many new messages within the last minute.
bool supportFakeLimited(SupportFakeOwner& owner) {
  const auto now = std::chrono::steady_clock::now();
  while (!owner.sends.empty() && now - owner.sends.front() > std::chrono::minutes(1)) {
    owner.sends.pop_front();
  }
  // A refused message is not recorded, so retries do not prolong the limit. With sends at 0, 10,
  // 20 and 30 s, one at 40 s is refused, and one at 61 s passes because the first has dropped out.
  if (owner.sends.size() >= kSupportFakeSendsPerMinute) return true;
  owner.sends.push_back(now);
  return false;
}

// The owner's address as the desk shows it ("d***@quelvovpn.test"); an owner that is not an
// address (a test's account id) gets a sample one.
std::string supportFakeMasked(const std::string& owner) {
  const auto at = owner.find('@');
  if (at == std::string::npos || at == 0) return "d***@example.com";
  return owner.substr(0, 1) + "***" + owner.substr(at);
}

// The ticket is a copy: "sla_hours" and "created" go into the answer but not into the stored row.
FakeResponse supportFakeTicketAnswer(nlohmann::json ticket, const std::string& owner, bool created,
                                     bool reopened = false) {
  ticket["sla_hours"] = 24;
  ticket["created"] = created;
  return FakeResponse::success(
      {{"ticket", ticket}, {"masked_email", supportFakeMasked(owner)}, {"reopened", reopened}},
      created ? 201 : 200);
}

}  // namespace

// Creates an empty owner on first use. References to map entries stay valid when other owners are
// added.
SupportFakeOwner& SupportFakeData::of(const std::string& owner) { return byOwner[owner]; }

// The closing fields follow from the state: "open" gives an empty reason and "can_resolve" true,
// anything else gives "resolved" and false. "status" is not set here; the routes add it.
nlohmann::json supportTicketRow(const std::string& number, const std::string& state,
                                const std::string& category, const std::string& message,
                                const std::string& createdAt) {
  return {{"number", number},
          {"state", state},
          {"closed_reason", state == "open" ? "" : "resolved"},
          {"category", category},
          {"subject", message.substr(0, 40)},
          {"created_at", createdAt},
          {"overdue", false},
          {"resolved_by_customer", false},
          {"previous_number", nullptr},
          {"can_resolve", state == "open"},
          {"messages", nlohmann::json::array({{{"text", message}, {"created_at", createdAt}}})},
          {"replies", nlohmann::json::array()}};
}

nlohmann::json supportReplyRow(int64_t id, const std::string& text, const std::string& createdAt) {
  return {{"id", id}, {"text", text}, {"created_at", createdAt}, {"has_attachment", false}};
}

void installSupportRoutes(FakeBackend& backend, std::shared_ptr<SupportFakeData> data,
                          std::function<std::string(const FakeRequest&)> ownerOf) {
  const auto unauthorized = [] { return FakeResponse::refusal(401, "Unauthorized"); };
  backend.on("GET", "/support/tickets", [=](const FakeRequest& r) {
    const std::string owner = ownerOf(r);
    if (owner.empty()) return unauthorized();
    std::lock_guard lock(data->mu);
    return FakeResponse::success({{"tickets", data->of(owner).tickets}});
  });
  backend.on("POST", "/support/tickets", [=](const FakeRequest& r) {
    const std::string owner = ownerOf(r);
    if (owner.empty()) return unauthorized();
    const nlohmann::json body = r.json();
    // value() throws on JSON that is not an object, so such a body counts as an empty message and
    // ends in the 422 below.
    const std::string message = body.is_object() ? body.value("message", "") : "";
    const std::string category = body.is_object() ? body.value("category", "other") : "other";
    if (message.empty()) return FakeResponse::refusal(422, "Message required", "invalid_message");
    std::lock_guard lock(data->mu);
    auto& o = data->of(owner);
    if (supportFakeLimited(o)) return FakeResponse::refusal(429, "Too many", "rate_limited");
    const std::string now = supportFakeNow();
    // A second message in an open category joins that ticket and answers 200; a category without
    // an open ticket falls through to a new one with 201.
    for (auto& t : o.tickets) {
      if (t.value("state", "") == "open" && t.value("category", "") == category) {
        t["messages"].push_back({{"text", message}, {"created_at", now}});
        t["status"] = "waiting_support";
        return supportFakeTicketAnswer(t, owner, false);
      }
    }
    // The counter is shared by the owners, so numbers are unique across them: "S12000001", then
    // "S12000002".
    auto t =
        supportTicketRow("S" + std::to_string(data->nextNumber++), "open", category, message, now);
    t["status"] = "waiting_support";
    o.tickets.insert(o.tickets.begin(), t);
    return supportFakeTicketAnswer(t, owner, true);
  });
  backend.on("POST", "/support/tickets/{number}/reply", [=](const FakeRequest& r) {
    const std::string owner = ownerOf(r);
    if (owner.empty()) return unauthorized();
    const std::string number = r.pathParam("number").value_or("");
    const nlohmann::json body = r.json();
    const std::string message = body.is_object() ? body.value("message", "") : "";
    std::lock_guard lock(data->mu);
    auto& o = data->of(owner);
    nlohmann::json* t = supportFakeTicket(o, number);
    if (t == nullptr) return FakeResponse::refusal(404, "No such ticket", "support_ticket_missing");
    // An unknown number has already been answered with 404 and does not count as a send.
    if (supportFakeLimited(o)) return FakeResponse::refusal(429, "Too many", "rate_limited");
    const std::string now = supportFakeNow();
    if ((*t).value("state", "") == "open") {
      (*t)["messages"].push_back({{"text", message}, {"created_at", now}});
      (*t)["status"] = "waiting_support";
      return supportFakeTicketAnswer(*t, owner, false);
    }
    auto next = supportTicketRow("S" + std::to_string(data->nextNumber++), "open",
                                 (*t).value("category", "other"), message, now);
    next["previous_number"] = number;
    next["status"] = "waiting_support";
    // The closed ticket's category was read before this insert, which may move the array and leave
    // t dangling.
    o.tickets.insert(o.tickets.begin(), next);
    return supportFakeTicketAnswer(next, owner, true);
  });
  backend.on("POST", "/support/tickets/{number}/resolve", [=](const FakeRequest& r) {
    const std::string owner = ownerOf(r);
    if (owner.empty()) return unauthorized();
    const std::string number = r.pathParam("number").value_or("");
    std::lock_guard lock(data->mu);
    auto& o = data->of(owner);
    nlohmann::json* t = supportFakeTicket(o, number);
    if (t == nullptr) return FakeResponse::refusal(404, "No such ticket", "support_ticket_missing");
    // Tested before the first change, so a busy ticket keeps its old fields.
    if (o.busy.count(number)) {
      return FakeResponse::refusal(409, "Ticket busy", "support_ticket_busy");
    }
    (*t)["state"] = "closed";
    (*t)["closed_reason"] = "resolved";
    (*t)["resolved_by_customer"] = true;
    (*t)["can_resolve"] = false;
    (*t)["status"] = "resolved";
    return FakeResponse::success({{"ticket", *t}});
  });
}

}  // namespace quelvo::fakes
