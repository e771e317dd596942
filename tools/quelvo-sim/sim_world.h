// The simulator's accounts, services and sessions. Route handlers run on the fake backend's
// thread; everything here is guarded by one mutex.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "fakes/http_exchange.h"

namespace quelvo::sim {

constexpr int kAccessTokenLifetimeSeconds = 3600;

struct SimAccount {
  std::string email;
  std::string password;
  std::string clientId;
  nlohmann::json info;                                     // the "data" of "/account/info"
  nlohmann::json services;                                 // the "data" of "/services/active"
  nlohmann::json suspended = nlohmann::json::array();      // the "data" of "/services/suspended"
  nlohmann::json pendingOrders = nlohmann::json::array();  // the "data" of "/orders/pending"
  // The "data" of "/services/history": a row per service the account ever held, with its events.
  nlohmann::json history = nlohmann::json::array();
  // The "data" of "/subscriptions/slots" by tier ("personal", "shared"); no slots for a tier
  // that is missing.
  nlohmann::json slots = nlohmann::json::object();
  // Holds the demo's gateway subscriptions (501 and its authorised 502) and a store one (503).
  bool gatewaySubscriber = false;
  // The payments made while the simulator runs, newest first ("/transactions/history" lists them
  // before the seeded ones).
  nlohmann::json payments = nlohmann::json::array();
};

// How long an operation on a server runs: `usual`, or the seconds of QUELVO_SIM_OPERATION_SECONDS
// (1 to 600) when set, for trying the ends of operations quickly.
std::chrono::seconds simOperationTime(std::chrono::seconds usual);
// A server restart: within the two minutes the clients state for one.
inline constexpr std::chrono::seconds kSimRestartTakes{100};

// An operation running on a service's server: listed under the service's "operation" until it
// ends, then the service takes `result` and its history the event `historyEvent` (when any).
struct SimOperation {
  std::string kind;  // "restart", "change_ip", ...
  std::chrono::seconds runFor{0};
  // Begun that long before it is started here (a seeded operation already under way).
  std::chrono::seconds begunAgo{0};
  nlohmann::json result = nlohmann::json::object();
  std::string historyEvent;
};

// An invoice a pay page of the simulator settles, with what paying it changes.
struct SimInvoice {
  std::string kind;  // "order", "renewal", "subscribe", "subscription", "happ_x2", "pastdue_rebind"
  std::string email;
  std::string serviceId;
  int months = 0;          // of a renewal
  nlohmann::json service;  // an order's new service, listed once the order is paid
  // What paying it charges ("4.99"), listed among the account's payments once paid; none is
  // listed without an amount.
  std::string amount;
  std::string currency = "USD";
  std::string paymentType;  // the payment's "type"; the kind's own when empty
};

struct SimSession {
  std::string sid;
  std::string email;
  std::string refreshToken;
};

class SimWorld {
 public:
  void addAccount(SimAccount account);
  // An account made on its first look-up: company-sized ones would slow every start.
  void addAccountOnDemand(const std::string& email, std::function<SimAccount()> make);
  // Appends a service to the account's "/services/active" list; false for an unknown account.
  bool addService(const std::string& email, nlohmann::json service);
  // Removes the account's service with this id; false when there is none.
  bool removeService(const std::string& email, const std::string& id);
  // Deletes one of the account's suspended services; false when it holds none by that id.
  bool removeSuspended(const std::string& email, const std::string& id);
  // A fresh service id, never listed before.
  std::string newServiceId();
  // A server address of 203.0.113.0/24 that no seeded server uses, a new one each call.
  std::string newServerAddress();

  // Starts an operation on the account's service; false when it holds none by that id.
  bool startOperation(const std::string& email, const std::string& serviceId, SimOperation op);

  // ---- service history (sim_history.cpp) ----
  // Adds an event to the service's history row (made from the service when there is none) and
  // takes the row's status and dates from the service.
  void recordHistory(const std::string& email, const nlohmann::json& service,
                     const std::string& event, const std::string& status = "active");
  // The unpaid order of that id leaves the history; false when the account has no such order.
  bool deletePendingHistoryItem(const std::string& email, const std::string& id);
  // A restorable deleted service is listed as active again; false when there is none by that id.
  bool restoreHistoryItem(const std::string& email, const std::string& id);
  nlohmann::json packages = nlohmann::json::array();  // "/packages/full-list"
  // The catalogue as the account sees it: how places fare from Russia ("ru_reach",
  // "ru_warning") is told only to an account whose network is there; none for nobody signed in.
  nlohmann::json packagesFor(const SimAccount* account) const;

  // Copies, safe to use outside the lock.
  std::optional<SimAccount> account(const std::string& email) const;
  std::optional<SimAccount> accountOf(const SimSession& session) const;
  std::vector<SimAccount> accounts() const;

  SimSession openSession(const SimAccount& account);
  std::string accessTokenFor(const SimSession& session) const;
  // The session of a live, unexpired bearer token.
  std::optional<SimSession> sessionForBearer(const fakes::FakeRequest& request) const;
  std::optional<SimSession> sessionForRefresh(const std::string& refreshToken) const;
  void closeSession(const std::string& sid);
  // Every session of every account ends, as a sign-out everywhere would.
  void closeAllSessions();
  // Moves the account and its sessions to another address; false for an unknown account or an
  // address already taken.
  bool changeEmail(const std::string& from, const std::string& to);
  // Deletes the account and ends every session of it; false when there is none.
  bool removeAccount(const std::string& email);

  // A service whose server is still taking a new configuration answers its next IP family reads
  // as applying (key: e-mail + "/" + service id). take answers whether this read still applies.
  void markIpFamilyApplying(const std::string& key, int reads);
  bool takeIpFamilyApplyingRead(const std::string& key);

  // ---- invoices and their pay pages (sim_invoices.cpp) ----
  // An invoice id a pay page accepts: 1 to 64 letters, digits and "-".
  static bool validInvoiceId(const std::string& id);
  void openInvoice(const std::string& id, SimInvoice invoice);
  // Marks the invoice paid (once); false for an id that is not valid.
  bool payInvoice(const std::string& id);
  bool invoicePaid(const std::string& id) const;
  // A paid subscription order moved the service to automatic renewal through the gateway.
  bool renewsByGateway(const std::string& email, const std::string& serviceId) const;
  // An invoice of that kind for the service was paid.
  bool paidFor(const std::string& kind, const std::string& email,
               const std::string& serviceId) const;

 private:
  struct RunningOperation {
    std::string email;
    std::string serviceId;
    SimOperation op;
    std::chrono::system_clock::time_point since;
  };
  SimAccount* findLocked(const std::string& email);
  void materializeLocked(const std::string& wanted) const;
  static void withStartingHistory(SimAccount& account);
  // Lists running operations on their services and applies those that ended. Reads settle too,
  // so that every read after an operation's end shows its outcome.
  void settleLocked() const;
  static void recordHistoryIn(SimAccount& account, const nlohmann::json& service,
                              const std::string& event, const std::string& status);
  void recordPaymentLocked(const std::string& id, const SimInvoice& invoice);

  mutable std::mutex mu_;
  // A deque: an account made on demand is added while a caller may hold another one's address.
  mutable std::deque<SimAccount> accounts_;
  mutable std::map<std::string, std::function<SimAccount()>> onDemand_;
  mutable std::vector<RunningOperation> operations_;
  int nextServiceId_ = 1900;
  int nextAddress_ = 100;
  std::map<std::string, SimSession> sessions_;
  int nextSession_ = 1;
  std::map<std::string, int> ipFamilyApplying_;
  std::map<std::string, SimInvoice> invoices_;
  std::map<std::string, bool> paidInvoices_;
};

}  // namespace quelvo::sim
