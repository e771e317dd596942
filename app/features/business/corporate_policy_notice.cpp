/*
 * Draws the card that tells the user which rules the company sets for a service. Its state
 * requests the policy when it is created and shows one of three faces: progress, a failure with a
 * retry button, or the policy with its logging notice, name, rule count and expandable rule list.
 * Replies come back through a callback that checks it still belongs to the latest request before
 * it changes the state. The static functions of CorporatePolicyNotice turn policy JSON into
 * display text and use no widget state.
 */
#include "features/business/corporate_policy_notice.h"

#include <optional>

#include "features/business/corporate_activity_notice.h"
#include "foundation/json_util.h"
#include "localization/text_case.h"
#include "localization/translations.h"
#include "services/my_api/business_api.h"
#include "services/my_api/uri_component.h"
#include "widgets/app_colors.h"
#include "widgets/basic.h"
#include "widgets/buttons/pressable.h"
#include "widgets/controls.h"
#include "widgets/dialogs/dialog_card_ground.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

const Color kCorporatePolicyNoticeAccent = Color::argb(0xFF5AA9FF);
constexpr const char* kCountryPrefix = "country:";
constexpr const char* kCustomCorporatePrefix = "custom:corporate_";

bool startsWith(const std::string& text, std::string_view prefix) {
  // A text shorter than the prefix is simply unequal; compare does not throw, because position 0
  // is valid even in an empty string.
  return text.compare(0, prefix.size(), prefix) == 0;
}

// A member that is a list, else an empty list (other shapes still show a card).
const nlohmann::json& listAt(const nlohmann::json* object, std::string_view key) {
  // Static, because the function returns a reference: callers get either a list inside their own
  // JSON, valid as long as that JSON is, or this shared empty one.
  static const nlohmann::json empty = nlohmann::json::array();
  const nlohmann::json* value = object ? jsonMember(*object, key) : nullptr;
  return value && value->is_array() ? *value : empty;
}

const nlohmann::json* configOf(const nlohmann::json& policy) {
  const nlohmann::json* config = jsonMember(policy, "config");
  return config && config->is_object() ? config : nullptr;
}

// "pt-BR" and "zh_Hant" give "pt" and "zh". Without a separator cut is npos, and substr then keeps
// the whole text.
std::string languageSubtag(const std::string& language) {
  const size_t cut = language.find_first_of("-_");
  return lowerAscii(std::string_view(language).substr(0, cut));
}

// The defaults describe a request under way, so assigning a fresh Loaded brings back the progress
// bar and drops the old policy. failed and policy mean something only once running is false.
struct Loaded {
  bool running = true;
  bool failed = false;
  nlohmann::json policy;
};

class PolicyNoticeState : public State<CorporatePolicyNotice> {
 public:
  void initState() override { _load(); }

  Widget build(BuildContext&) override {
    const bool russian = Translations::language() == "ru";
    const CorporatePolicyTexts t = CorporatePolicyNotice::texts(russian);
    const TextStyle body{.size = 13.0, .color = app_colors::bodyText, .height = 1.35};
    Widgets column{
        Row({Icon(Icons::person, {.size = 20, .color = kCorporatePolicyNoticeAccent}),
             Expanded(Text(t.title, {.style = {.size = 15.0,
                                               .weight = FontWeight::semiBold,
                                               .color = Colors::white}}))},
            {.spacing = 8}),
        Text(t.body, {.style = body}),
    };
    if (_policy.running) {
      column.push_back(ProgressBar({.key = Key(kPolicyNoticeProgressKey), .thickness = 2}));
    } else if (_policy.failed) {
      // Only the failure is shown here, even if the failed reply carried data that was stored in
      // policy.
      column.push_back(Text(t.failed, {.style = body}));
      column.push_back(TextButton({.key = Key(kPolicyNoticeRetryKey),
                                   .label = t.retry,
                                   .onPressed = [this] { _retry(); },
                                   .foreground = kCorporatePolicyNoticeAccent}));
    } else {
      _addPolicy(column, t, russian, body);
    }
    return Container(
        {.padding = EdgeInsets::all(16),
         .margin = EdgeInsets::symmetric(16, 8),
         .decoration = BoxDecoration{.color = kDialogCardGround,
                                     .border = {.width = 1, .color = app_colors::hairline},
                                     .radius = BorderRadius::circular(16)},
         .child = Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min,
                                             .spacing = 10})});
  }

 private:
  void _addPolicy(Widgets& column, const CorporatePolicyTexts& t, bool russian,
                  const TextStyle& body) {
    const nlohmann::json& policy = _policy.policy;
    if (CorporateActivityNotice::enabled(policy)) {
      const nlohmann::json* audit = jsonMember(policy, "activity_audit");
      const nlohmann::json* days = audit ? jsonMember(*audit, "retention_days") : nullptr;
      // Falls back to 7 days when the field is missing or yields no integer, the same default that
      // ensure uses for the dialog.
      const int64_t retention =
          (days ? jsonInteger(*days) : std::nullopt).value_or(kCorporateDefaultRetentionDays);
      column.push_back(
          Text(t.logging,
               {.style = {.size = 13.0, .weight = FontWeight::semiBold, .color = Colors::white}}));
      column.push_back(
          Text(CorporateActivityNotice::description(russian, retention), {.style = body}));
    }
    const nlohmann::json* name = jsonMember(policy, "name");
    column.push_back(Text(name && !name->is_null() ? jsonText(*name) : std::string(),
                          {.style = {.size = 14.0, .color = Colors::white}}));
    const nlohmann::json& rules = listAt(configOf(policy), "rules");
    column.push_back(
        Text(CorporatePolicyNotice::rulesCountText(rules.size(), russian), {.style = body}));
    // With no rules there is nothing to expand, so the toggle is left out as well.
    if (rules.empty()) return;
    column.push_back(Pressable(
        {.key = Key(kPolicyNoticeRoutesKey),
         .onPressed = [this] { setState([this] { _expanded = !_expanded; }); },
         .focusRadius = 8,
         .child =
             Row({Expanded(Text(t.viewRoutes,
                                {.style = {.size = 14.0, .color = kCorporatePolicyNoticeAccent}})),
                  Icon(_expanded ? Icons::expandLess : Icons::expandMore,
                       {.size = 20, .color = kCorporatePolicyNoticeAccent})})}));
    if (!_expanded) return;
    const std::string language = Translations::language();
    for (const nlohmann::json& rule : rules) {
      // A rule that is not an object, or has no destination, still gets its row, so the rows agree
      // with the count above; destinationText then receives a null JSON value.
      const nlohmann::json* destination =
          rule.is_object() ? jsonMember(rule, "destination") : nullptr;
      column.push_back(Column({Text(CorporatePolicyNotice::ruleName(policy, rule, language),
                                    {.style = {.size = 14.0, .color = Colors::white}}),
                               Text(CorporatePolicyNotice::destinationText(
                                        destination ? *destination : nlohmann::json(), russian),
                                    {.style = body})},
                              {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 2}));
    }
  }

  void _retry() {
    // _load replaces _policy without calling setState itself, so the empty call is what asks for
    // the rebuild that shows progress again. initState needs no such request, as the first build
    // is still to come.
    setState([] {});
    _load();
  }

  void _load() {
    _policy = Loaded{};
    const ActiveServicePtr service = widget().service;
    // The id is encoded because it becomes one path segment: a slash in it would otherwise split
    // the path.
    Task<BusinessReply> request = BusinessApi::businessRequest(
        "/me/services/" + encodeUriComponent(service ? service->id : std::string()) + "/policy");
    // Numbers the requests. If request 1 answers after a retry has started request 2, its serial 1
    // no longer equals _serial 2 and the late reply is dropped.
    const int serial = ++_serial;
    // The callback keeps its own request handle, since the local one is gone by the time a later
    // reply arrives.
    request.onDone([this, request, serial, alive = alive()] {
      // The order matters: alive is captured by value and tested first, because mounted() and
      // _serial are read through this, which may no longer exist.
      if (!alive || !mounted() || serial != _serial) return;
      const BusinessReply& reply = request.get();
      setState([this, &reply] {
        _policy.running = false;
        _policy.failed = !reply.isSuccess();
        // Without data the policy stays the null JSON value from the fresh Loaded.
        if (reply.data) _policy.policy = *reply.data;
      });
    });
  }

  Loaded _policy;
  int _serial = 0;
  bool _expanded = false;
};

}  // namespace

std::unique_ptr<StateBase> CorporatePolicyNotice::createState() const {
  return std::make_unique<PolicyNoticeState>();
}

Widget CorporatePolicyNoticeCard(ActiveServicePtr service) {
  return make<CorporatePolicyNotice>(std::move(service));
}

// The strings are matched to fields by position, so both languages have to keep the same order,
// and a new field needs an entry in each list.
CorporatePolicyTexts CorporatePolicyNotice::texts(bool russian) {
  if (russian) {
    return {"Настройки компании",
            "Маршруты и блокировки задаёт администратор. Они применяются только при подключении "
            "этого VPN. Личные настройки сохраняются.",
            "Не удалось проверить доступ. Подключение будет доступно после проверки.",
            "Повторить",
            "Журнал соединений компании включён",
            "Посмотреть маршруты",
            "Запретить",
            "Напрямую",
            "Страна"};
  }
  return {"Managed by your company",
          "Your administrator controls routes and blocks for this VPN. Your personal settings are "
          "preserved.",
          "Access could not be verified. Connection requires a successful check.",
          "Retry",
          "Company connection logging is enabled",
          "View routes",
          "Block",
          "Direct",
          "Country"};
}

// Finds the preset the rule refers to and picks the most telling label for it, falling back step
// by step to the bare id, so that an unknown preset still has a row the user can report.
std::string CorporatePolicyNotice::ruleName(const nlohmann::json& policy,
                                            const nlohmann::json& rule,
                                            const std::string& language) {
  const nlohmann::json* presetId = rule.is_object() ? jsonMember(rule, "preset_id") : nullptr;
  const std::string id = presetId && !presetId->is_null() ? jsonText(*presetId) : std::string();
  const nlohmann::json* preset = nullptr;
  for (const nlohmann::json& candidate : listAt(configOf(policy), "presets")) {
    const nlohmann::json* candidateId =
        candidate.is_object() ? jsonMember(candidate, "id") : nullptr;
    // Ids are compared as text, so their JSON types need not match. The first match wins when an
    // id occurs twice.
    if (candidateId && !candidateId->is_null() && jsonText(*candidateId) == id) {
      preset = &candidate;
      break;
    }
  }
  if (preset == nullptr) {
    // A country may be named without a preset in the policy: "country:de" becomes "Country · de",
    // or "Страна · de" in Russian.
    if (startsWith(id, kCountryPrefix)) {
      return texts(language == "ru").country + " · " +
             id.substr(std::string_view(kCountryPrefix).size());
    }
    return id;
  }
  std::vector<std::string> parts;
  // Domains come before networks, and this order shows in the joined label.
  for (const char* key : {"domains", "networks"}) {
    for (const nlohmann::json& item : listAt(preset, key)) parts.push_back(jsonText(item));
  }
  if (startsWith(id, kCustomCorporatePrefix) && !parts.empty()) {
    std::string joined;
    for (const std::string& part : parts) joined += (joined.empty() ? "" : ", ") + part;
    return joined;
  }
  const nlohmann::json* names = jsonMember(*preset, "names");
  if (names && names->is_object()) {
    // For "pt-BR" the key looked up is "pt". A missing or null entry falls through to the preset's
    // general name, then to the id.
    const nlohmann::json* local = jsonMember(*names, languageSubtag(language));
    if (local && !local->is_null()) return jsonText(*local);
  }
  const nlohmann::json* name = jsonMember(*preset, "name");
  if (name && !name->is_null()) return jsonText(*name);
  return id;
}

std::string CorporatePolicyNotice::destinationText(const nlohmann::json& destination,
                                                   bool russian) {
  const CorporatePolicyTexts t = texts(russian);
  // The two words are matched as JSON strings, exactly and with case; any other value is shown as
  // a VPN number, so 3 reads "VPN #3".
  if (destination == "block") return t.block;
  if (destination == "direct") return t.direct;
  return "VPN #" + jsonText(destination);
}

std::string CorporatePolicyNotice::rulesCountText(size_t count, bool russian) {
  // The number follows a colon, which spares the Russian noun from having to agree with it.
  if (russian) return "Правил: " + std::to_string(count) + " · QUELVO KESTRIX";
  return std::to_string(count) + " rules · QUELVO KESTRIX";
}

}  // namespace quelvo
