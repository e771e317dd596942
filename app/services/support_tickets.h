#pragma once
// The support desk's client: the account's tickets, a new message by category, a reply into a
// ticket and marking an open ticket resolved, plus the pure helpers that notices and the support
// page share. It keeps no state; every answer is a value owned by the account it was asked for.
#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/task.h"
#include "models/support_category.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_api/support_tickets_api.h"

namespace quelvo {

using SupportTime = std::chrono::system_clock::time_point;

const char* supportCategoryName(SupportCategory category);
// "support_category_<name>".
std::string supportCategoryLabelKey(SupportCategory category);
std::optional<SupportCategory> supportCategoryFromName(const std::string& name);
const char* supportSourceWire(SupportSource source);
// "app_oskel" is the assistant; anything else is support opened elsewhere.
SupportSource supportSourceFromWire(const std::string& wire);

enum class SupportOutcome { sent, unavailable, rateLimited, failed };
enum class SupportResolveOutcome { resolved, busy, unavailable, failed };
enum class SupportTicketStatus { waitingSupport, answered, resolved, closed };
const char* supportOutcomeName(SupportOutcome outcome);
const char* supportResolveOutcomeName(SupportResolveOutcome outcome);

struct SupportReply {
  int64_t id = 0;
  std::string text;
  std::optional<SupportTime> createdAt;
  bool hasAttachment = false;
  static std::optional<SupportReply> fromJson(const nlohmann::json& value);
};

struct SupportThreadEntry {
  bool fromSupport = false;
  std::string text;
  std::optional<SupportTime> createdAt;
  bool hasAttachment = false;
};

struct SupportTicket {
  std::string number;
  std::string state;
  std::string closedReason;
  std::string category;
  std::string subject;
  std::optional<SupportTime> createdAt;
  bool overdue = false;
  std::vector<SupportReply> replies;
  std::vector<std::string> messageTexts;
  std::vector<std::optional<SupportTime>> messageTimes;
  std::string rawStatus;
  bool resolvedByCustomer = false;
  std::string previousNumber;
  bool canResolve = false;

  bool isOpen() const;
  SupportTicketStatus status() const;
  std::vector<SupportThreadEntry> thread() const;
  static std::optional<SupportTicket> fromJson(const nlohmann::json& value);
};

struct SupportSendResult {
  SupportOutcome outcome = SupportOutcome::failed;
  bool reopened = false;
  std::optional<SupportTicket> ticket;
  bool created = true;
  int64_t slaHours = 24;
  std::string email;
  static SupportSendResult failure(SupportOutcome outcome) { return {.outcome = outcome}; }
};

struct SupportListResult {
  SupportOutcome outcome = SupportOutcome::failed;
  std::vector<SupportTicket> tickets;
};

// (status, decoded body); status 0 and no body: nothing usable came back.
using SupportAnswer = std::pair<int, std::optional<nlohmann::json>>;
using SupportTransport = std::function<Task<SupportAnswer>(std::string method, std::string path,
                                                           std::optional<nlohmann::json> body)>;

class SupportTickets {
 public:
  static Task<SupportListResult> list();
  static Task<SupportSendResult> send(SupportCategory category, std::string message,
                                      std::string requestId, SupportSource source);
  static Task<SupportSendResult> reply(std::string message, std::string number,
                                       std::string requestId);
  static Task<SupportResolveOutcome> resolve(std::string number, SupportSource source);

  // The "client" object of every message; the version and install kind default to the running
  // client's.
  static nlohmann::ordered_json clientFields();
  static nlohmann::ordered_json clientFields(const std::optional<std::string>& version,
                                             const std::optional<std::string>& installKind);
  // A UUID version 4 from the secure random source.
  static std::string newRequestId();
  static std::string fallbackText(const std::string& categoryLabel, const std::string& message);
  static std::string fallbackText(const std::string& categoryLabel, const std::string& message,
                                  const std::string& version, const std::string& installKind);
  // The number of "support_ticket:<number>", when it is a valid one.
  static std::optional<std::string> ticketFromPayload(const std::optional<std::string>& payload);
  static bool endpointMissing(int status, const std::optional<nlohmann::json>& body);
  static bool validNumber(const std::string& number);

  // Replaceable for tests; the default sends through SupportTicketsApi::supportTicketsRequest.
  static SupportTransport& transport();
  static void resetForTest();

 private:
  static SupportTransport _ownedTransport(AccountRequestScope scope);
};

}  // namespace quelvo
