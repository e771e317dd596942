// The support desk on the fake backend: per token owner a list of tickets (rows as the backend
// writes them). GET "/support/tickets" lists them; POST "/support/tickets" opens a ticket or adds
// to the open one of the same category; ".../<number>/reply" adds to an open ticket, or opens a new
// one that continues a closed ticket ("created" true); ".../<number>/resolve" closes an open
// ticket, or answers 409 "support_ticket_busy" for one marked busy. The fifth new message within
// a minute answers 429.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

namespace quelvo::fakes {

class FakeBackend;
struct FakeRequest;

struct SupportFakeOwner {
  nlohmann::json tickets = nlohmann::json::array();
  std::set<std::string> busy;  // numbers whose resolve answers 409
  std::deque<std::chrono::steady_clock::time_point> sends;
};

inline constexpr size_t kSupportFakeSendsPerMinute = 4;

struct SupportFakeData {
  std::mutex mu;
  std::map<std::string, SupportFakeOwner> byOwner;
  int64_t nextNumber = 12000001;
  SupportFakeOwner& of(const std::string& owner);
};

// A ticket row with one customer message.
nlohmann::json supportTicketRow(const std::string& number, const std::string& state,
                                const std::string& category, const std::string& message,
                                const std::string& createdAt);
// A support reply row.
nlohmann::json supportReplyRow(int64_t id, const std::string& text, const std::string& createdAt);

// `ownerOf` names the owner of a request's bearer token ("" answers 401).
void installSupportRoutes(FakeBackend& backend, std::shared_ptr<SupportFakeData> data,
                          std::function<std::string(const FakeRequest&)> ownerOf);

}  // namespace quelvo::fakes
