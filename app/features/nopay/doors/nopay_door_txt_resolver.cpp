#include "features/nopay/doors/nopay_door_txt_resolver.h"

#include <exception>

#include "features/nopay/nopay_config.h"
#include "foundation/log.h"
#include "models/place_text.h"

namespace quelvo {

namespace {

constexpr Logger kNopayTxtResolverLog("nopay");
constexpr int kNopayDnsTypeTxt = 16;

// A DNS answer's numbers must be whole: "Status" 0.5 is no success and "type" 16.9 is no TXT.
bool nopayWholeIs(const NopayJson& value, int64_t expected) {
  if (value.is_number_integer()) return value.get<int64_t>() == expected;
  return value.is_number_float() && value.get<double>() == static_cast<double>(expected);
}

struct NopayTxtRace {
  Completer<std::optional<std::string>> done;
  size_t left = 0;
};

Task<void> nopayTxtAsk(std::shared_ptr<NopayHttpSender> sender, NopayHttpRequest request,
                       std::shared_ptr<NopayTxtRace> race) {
  std::optional<std::string> text;
  try {
    Task<NopayHttpResponse> sending = sender->send(std::move(request));
    const NopayHttpResponse response = co_await sending;
    text = NopayDoorTxtResolver::parseAnswer(response);
  } catch (const std::exception& e) {
    kNopayTxtResolverLog.debug("door TXT ask failed: {}", e.what());
  }
  if (text) race->done.complete(std::move(text));
  if (--race->left == 0) race->done.complete(std::optional<std::string>());
}

}  // namespace

NopayDoorTxtResolver::NopayDoorTxtResolver(std::shared_ptr<NopayHttpSender> sender,
                                           std::string recordName,
                                           std::vector<std::string> resolvers, Duration timeout)
    : sender_(std::move(sender)),
      recordName_(recordName.empty() ? NopayConfig::current().txtRecordName
                                     : std::move(recordName)),
      resolvers_(resolvers.empty() ? NopayConfig::current().dohResolvers : std::move(resolvers)),
      timeout_(timeout) {}

Task<std::optional<std::string>> NopayDoorTxtResolver::lookup() {
  auto race = std::make_shared<NopayTxtRace>();
  race->left = resolvers_.size();
  if (resolvers_.empty()) co_return std::nullopt;
  for (const auto& resolver : resolvers_) {
    NopayHttpRequest request;
    request.baseUrl = resolver;
    request.query = {{"name", recordName_}, {"type", "TXT"}};
    request.headers = {{"Accept", "application/dns-json"}};
    request.timeout = timeout_;
    spawn(nopayTxtAsk(sender_, std::move(request), race), "nopay door TXT ask");
  }
  Task<std::optional<std::string>> first = race->done.future();
  co_return co_await first;
}

std::optional<std::string> NopayDoorTxtResolver::parseAnswer(const NopayHttpResponse& response) {
  const NopayJson* body = response.json();
  if (response.status < 200 || response.status > 299 || body == nullptr || !body->is_object()) {
    return std::nullopt;
  }
  if (!nopayWholeIs(nopayMember(*body, "Status"), 0)) return std::nullopt;
  const NopayJson& answer = nopayMember(*body, "Answer");
  if (!answer.is_array()) return std::nullopt;
  std::string joined;
  bool any = false;
  for (const auto& item : answer) {
    if (!item.is_object() || !nopayWholeIs(nopayMember(item, "type"), kNopayDnsTypeTxt)) continue;
    const auto data = jString(item, "data");
    if (!data) continue;
    joined += (any ? "," : "") + place_text::trimmed(*data);
    any = true;
  }
  if (!any) return std::nullopt;
  return joined;
}

}  // namespace quelvo
