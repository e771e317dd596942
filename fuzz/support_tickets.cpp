// The support desk's records as the ticket list, a sent answer and a notice payload read them:
// any JSON gives a ticket (or none) without failing, a kept ticket has a trimmed number, its thread
// holds every kept message and reply, and a payload gives only a valid number.
#include "services/support_tickets.h"

#include <string>

#include "foundation/json_util.h"
#include "fuzz_input.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  if (auto number = SupportTickets::ticketFromPayload(text)) {
    FUZZ_CHECK(SupportTickets::validNumber(*number));
  }
  const nlohmann::json value = parseJsonBounded(text);
  if (value.is_discarded()) return 0;
  (void)SupportTickets::endpointMissing(404, value);
  const nlohmann::json rows = value.is_array() ? value : nlohmann::json::array({value});
  for (const auto& row : rows) {
    if (auto t = SupportTicket::fromJson(row)) {
      FUZZ_CHECK(!t->number.empty());
      FUZZ_CHECK(t->messageTexts.size() == t->messageTimes.size());
      FUZZ_CHECK(t->thread().size() == t->messageTexts.size() + t->replies.size());
      (void)t->status();
    }
  }
  return 0;
}
