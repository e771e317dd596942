/*
 * Sends three calls that share one path: a blank exit id is refused before anything is sent, a
 * common helper sends the request under the scope captured at that moment, and the outcome is then
 * split in two. Without a response, the stored exception becomes a failure; with one, the status
 * and body are judged together. The calls differ in that judgement: entry options need a 200 that
 * parses, the free entry also passes refusals on as data, and the switch confirmation needs a 200
 * whose status is "ok".
 */
#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "localization/translations.h"
#include "services/my_api/commerce_call_support.h"
#include "services/my_api/my_api.h"
#include "services/my_api/pair_entry_api.h"

namespace quelvo {

namespace {

UserText pairEntryUnexpected() { return UserText::translated("unexpected_error"); }

// An empty id also yields npos and so counts as blank. An id such as " 7 " is not blank and goes
// on untrimmed.
bool pairEntryBlank(const std::string& id) {
  return id.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Every status is a reply; only the transport, a refused session or a superseded scope raise.
Task<commerce::Sent> pairEntrySend(std::string url, std::string method,
                                   std::optional<nlohmann::ordered_json> body) {
  // This is a plain function, not a coroutine, so the scope is captured when it is called, before
  // the caller awaits the returned task.
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  CallerRequestArgs args;
  args.method = std::move(method);
  // Lets a 409, for example, arrive as a response whose body the callers can read, instead of as
  // an exception.
  args.acceptHttpStatus = true;
  args.headers.set("Accept", "application/json");
  if (body) args.data = commerce::orderedBody(*body);
  return commerce::sendCaller(std::move(url), scope, std::move(args));
}

template <class T>
DataOrFailure<T> pairEntryRaised(const std::exception_ptr& error) {
  return DataOrFailure<T>::failure(MyAPI::formatErrorForUser(error), failureCauseOf(error));
}

}  // namespace

Task<DataOrFailure<EntryOptions>> PairEntryApi::getEntryOptions(std::string exitServiceId) {
  using Result = DataOrFailure<EntryOptions>;
  if (pairEntryBlank(exitServiceId))
    co_return Result::failure(UserText::of("service_id is required"));
  Task<commerce::Sent> sending =
      pairEntrySend(commerce::serviceUrl(exitServiceId, "/entry-options"), "GET", std::nullopt);
  const commerce::Sent sent = co_await sending;
  if (!sent.response) co_return pairEntryRaised<EntryOptions>(sent.error);
  const nlohmann::json& body = withinJsonDepth(sent.response->data());
  if (sent.response->status == 200) {
    // A 200 whose body does not parse falls through to the failure below, which still uses the
    // body's message and code if present.
    if (auto options = EntryOptions::fromJson(body)) co_return Result::data(std::move(*options));
  }
  const auto message = commerce::memberText(body, "message");
  co_return Result::failure(message ? UserText::of(*message) : pairEntryUnexpected(),
                            *sent.response, commerce::memberText(body, "code"));
}

Task<DataOrFailure<EntryOrderResult>> PairEntryApi::orderFreeEntry(std::string exitServiceId,
                                                                   nlohmann::json body) {
  using Result = DataOrFailure<EntryOrderResult>;
  if (pairEntryBlank(exitServiceId))
    co_return Result::failure(UserText::of("service_id is required"));
  // The body's keys are already sorted, since `nlohmann::json` keeps objects that way; parsing the
  // dump preserves that order and changes only the type to the one the helper takes.
  Task<commerce::Sent> sending = pairEntrySend(commerce::serviceUrl(exitServiceId, "/entry-free"),
                                               "POST", nlohmann::ordered_json::parse(body.dump()));
  const commerce::Sent sent = co_await sending;
  if (!sent.response) co_return pairEntryRaised<EntryOrderResult>(sent.error);
  const nlohmann::json& reply = withinJsonDepth(sent.response->data());
  if (!reply.is_object()) co_return Result::failure(pairEntryUnexpected(), *sent.response);
  EntryOrderResult result = EntryOrderResult::fromJson(reply);
  // A 409 that parses as an error is data, and so is any object under 200. A 500 that does not
  // parse as an error reaches the failure below.
  if (sent.response->status == 200 || result.isError()) co_return Result::data(std::move(result));
  // "ok" under an error status: nothing can be trusted to have happened.
  co_return Result::failure(pairEntryUnexpected(), *sent.response);
}

Task<DataOrFailure<bool>> PairEntryApi::confirmPairEntrySwitch(std::string exitServiceId,
                                                               int64_t switchId) {
  using Result = DataOrFailure<bool>;
  if (pairEntryBlank(exitServiceId))
    co_return Result::failure(UserText::of("service_id is required"));
  nlohmann::ordered_json body;
  body["switch_id"] = switchId;
  body["device_id"] = "";
  Task<commerce::Sent> sending = pairEntrySend(
      commerce::serviceUrl(exitServiceId, "/entry-switch/confirm"), "POST", std::move(body));
  const commerce::Sent sent = co_await sending;
  if (!sent.response) co_return pairEntryRaised<bool>(sent.error);
  const nlohmann::json& reply = withinJsonDepth(sent.response->data());
  // The object test comes first, so a 200 with an array or a bare string is a failure, as is any
  // status text other than "ok".
  if (sent.response->status == 200 && reply.is_object() &&
      commerce::memberText(reply, "status") == std::optional<std::string>("ok"))
    co_return Result::data(true);
  const auto code = commerce::memberText(reply, "code");
  // The code doubles as the shown text and the reply's "message" is not read: {"code": "expired"}
  // fails with "expired" as both text and code.
  co_return Result::failure(UserText::of(code.value_or("unexpected_error")), *sent.response, code);
}

}  // namespace quelvo
