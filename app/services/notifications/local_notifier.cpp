#include "services/notifications/local_notifier.h"

#include <map>
#include <nlohmann/json.hpp>

#include "channels/plugin_registry.h"
#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/held_time.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "localization/app_languages.h"
#include "localization/app_locale.h"
#include "platform/time_zone.h"
#include "services/my_api/endpoint_config.h"
#include "services/my_api/state_error.h"
#include "services/my_api/uri_component.h"
#include "services/notifications/reminder_log.h"
#include "services/notifications/renewal_targets.h"
#include "services/quelvo_outbound_links.h"
#include "services/startup/startup_seams.h"
#include "utils/lasting_process_slot.h"

namespace quelvo {
namespace {

// The notifier's lines read "LocalNotifier: ...", as its start-up failure line
// "LocalNotifier.init failed: ..." does.
void localNotifierLog(std::string_view text) {
  logLine(LogLevel::info, "LocalNotifier: " + std::string(text));
}

// The fallback page opens in the external browser; its answer or failure is logged.
Task<void> localNotifierOpenBlocked(std::string link) {
  try {
    auto opening = launchUrl(std::move(link), LaunchMode::externalApplication);
    const bool opened = co_await opening;
    localNotifierLog(fmt::format("/blocked opened={}", opened));
  } catch (...) {
    rethrowIfCancelled();
    localNotifierLog("/blocked open failed: " + describeCurrentException().logLine());
  }
}

bool localNotifierHostParameter(const std::string& host) {
  if (host.empty() || host.size() > 253 || host.find('.') == std::string::npos ||
      host.find("..") != std::string::npos) {
    return false;
  }
  for (char c : host) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-')) return false;
  }
  return true;
}

std::string localNotifierOwnerTag(const std::string& owner) {
  return "reminder-owner:" + encodeUriComponent(owner) + "|";
}

Task<std::optional<std::string>> localNotifierZoneProbe() {
  auto zones = platformService<LocalTimeZone>();
  if (!zones) co_return std::nullopt;
  co_return zones->identifier();
}

}  // namespace

BlockedCustodyHooks BlockedCustodyHooks::inert() {
  BlockedCustodyHooks h;
  h.inventory = [] { return readyTask(std::vector<int>{}); };
  h.forgetInventory = [] { return readyTask(); };
  h.remember = [](BlockedOwnedNotice) { return readyTask(false); };
  h.handleTap = [](std::string, int, std::optional<std::string>) { return readyTask(); };
  return h;
}

LocalNotifier& LocalNotifier::instance() { return lastingProcessInstance<LocalNotifier>(); }

void LocalNotifier::resetForTest() { lastingProcessSlot<LocalNotifier>().reset(); }

LocalNotifier::LocalNotifier() {
  ReminderAccount::addListener([] {
    if (auto& slot = lastingProcessSlot<LocalNotifier>()) slot->_accountChanged();
  });
}

std::shared_ptr<DesktopNotifications> LocalNotifier::_plugin() const {
  return platformService<DesktopNotifications>();
}

NotificationPermission LocalNotifier::checkPermission() const {
  return initialized_ ? NotificationPermission::granted : NotificationPermission::unknown;
}

// ---- initialisation ----

Task<void> LocalNotifier::init(LocalNotifierTapHandler handler) {
  handler_ = std::move(handler);
  if (initInFlight_) return *initInFlight_;
  Task<void> task = _enqueue<void>([this] { return _initTask(); });
  initInFlight_ = task;
  task.onDone([] {
    if (auto& slot = lastingProcessSlot<LocalNotifier>()) slot->initInFlight_.reset();
  });
  return task;
}

Task<void> LocalNotifier::_initTask() {
  if (!initialized_) {
    auto initializing = _initializePlugin();
    co_await initializing;
  }
  auto clearing = _requireOwnerClear();
  co_await clearing;
}

Task<std::optional<std::string>> LocalNotifier::localTimezoneName(LocalZoneProbe probe) {
  try {
    auto probing = withTimeout(probe(), kTimeZoneProbeLimit);
    const std::optional<std::optional<std::string>> answer = co_await probing;
    if (answer) co_return *answer;
  } catch (...) {
    rethrowIfCancelled();
    // Any failure of the probe leaves the zone unknown.
  }
  co_return std::nullopt;
}

Task<void> LocalNotifier::_initializePlugin() {
  try {
    auto probing = localTimezoneName(localNotifierZoneProbe);
    const std::optional<std::string> zone = co_await probing;
    // A name the zone database lacks leaves the local zone in place.
    if (zone && !zone->empty()) setLocalTimeZone(*zone);
    auto plugin = _plugin();
    if (!plugin) throw StateError("Notification plugin initialization was refused (none)");
    auto initializing = plugin->initialize("Open", [](const DesktopNotificationResponse& r) {
      if (auto& slot = lastingProcessSlot<LocalNotifier>()) slot->_onResponse(r);
    });
    const bool answer = co_await initializing;
    if (!answer) throw StateError("Notification plugin initialization was refused (false)");
    initialized_ = true;
    localNotifierLog("plugin initialized (answer true)");
    auto clearing = _requireOwnerClear();
    co_await clearing;
  } catch (...) {
    rethrowIfCancelled();
    const std::exception_ptr error = std::current_exception();
    logLine(LogLevel::warn, "LocalNotifier.init failed: " + describeException(error).logLine());
    try {
      startupSeams().appError(describeException(error).message(), "LocalNotifier.init",
                              "notification_initialization_failed");
    } catch (...) {
    }
    std::rethrow_exception(error);
  }
}

Task<bool> LocalNotifier::_initializeLate() {
  try {
    auto initializing = _initializePlugin();
    co_await initializing;
  } catch (...) {
    rethrowIfCancelled();
    localNotifierLog("notification dropped, plugin not initialized: " +
                     describeCurrentException().logLine());
  }
  co_return initialized_;
}

// ---- showing ----

bool LocalNotifier::_blockedPayload(const std::string& payload) {
  const nlohmann::json doc = parseJsonBounded(payload);
  const nlohmann::json* kind = jsonMember(doc, "kind");
  return kind != nullptr && *kind == "blocked_site_native_v1";
}

std::string LocalNotifier::_ownedPayload(const std::string& owner, const std::string& payload) {
  return localNotifierOwnerTag(owner) + payload;
}

std::string LocalNotifier::_payLabel(const std::string& language) {
  static const std::map<std::string, std::string> labels = {
      {"en", "Pay"},   {"ru", "Оплатить"}, {"zh", "付款"},         {"pt", "Pagar"},
      {"es", "Pagar"}, {"de", "Bezahlen"}, {"fr", "Payer"},        {"tr", "Öde"},
      {"it", "Paga"},  {"id", "Bayar"},    {"ur", "ادائیگی کریں"}, {"ar", "ادفع"}};
  const auto it = labels.find(language);
  return it == labels.end() ? "Pay" : it->second;
}

DesktopNotificationDetails LocalNotifier::_details(const std::string& payload,
                                                   const std::string& actionKey,
                                                   const std::optional<std::string>& language) {
  std::string lang = language.value_or(AppLocale::code());
  bool known = false;
  for (const auto& l : appLanguages()) known = known || l.code == lang;
  if (!known) lang = "en";
  DesktopNotificationDetails details;
  if (renewalServiceId(payload)) details.actions.push_back({actionKey, _payLabel(lang)});
  return details;
}

Task<void> LocalNotifier::showNow(std::string title, std::string body, int id,
                                  std::optional<std::string> language, std::string payload,
                                  std::optional<ReminderAccountScope> scope) {
  if ((id >= kBlockedIdFirst && id <= kBlockedIdLast) || _blockedPayload(payload)) {
    Completer<void> refused;
    refused.completeError(
        std::make_exception_ptr(StateError("Block notices require original owner custody")));
    return refused.future();
  }
  const ReminderAccountScope owner = scope ? *scope : ReminderAccount::capture();
  std::function<Task<void>()> task = [this, title = std::move(title), body = std::move(body), id,
                                      language, payload = std::move(payload), owner] {
    return _showTask(title, body, id, language, payload, owner);
  };
  return _enqueue<void>(std::move(task));
}

Task<void> LocalNotifier::_showTask(std::string title, std::string body, int id,
                                    std::optional<std::string> language, std::string payload,
                                    ReminderAccountScope scope) {
  const bool owned = id >= kReminderIdFirst && id <= kReminderIdLast;
  if (owned) {
    if (scope.owner.empty() || !scope.isCurrent()) co_return;
    auto clearing = _requireOwnerClear();
    co_await clearing;
    if (!scope.isCurrent()) co_return;
    auto tracking = _trackOwned(scope, id);
    co_await tracking;
    if (!scope.isCurrent()) co_return;
  }
  if (!initialized_) {
    auto late = _initializeLate();
    // Reported as a failure: the caller must not take the notice as shown.
    if (!co_await late) throw StateError("Notification not shown: plugin not initialized");
  }
  const std::string sent = owned ? _ownedPayload(scope.owner, payload) : payload;
  auto plugin = _plugin();
  if (!plugin) throw StateError("Notification not shown: plugin not initialized");
  auto showing = plugin->show(id, title, body, _details(payload, sent, language), sent);
  co_await showing;
  if (owned && scope.mayStore()) {
    auto logging =
        ReminderLog::recordShown(id, ReminderCategory::reengagement, title, body, payload, scope);
    co_await logging;
  }
}

// ---- taps ----

std::optional<std::string> LocalNotifier::blockedFallbackTarget(const std::string& payload) {
  const nlohmann::json doc = parseJsonBounded(payload);
  const nlohmann::json* kind = jsonMember(doc, "kind");
  if (kind == nullptr || *kind != "blocked_site_fallback_v1") return std::nullopt;
  const auto hosts = EndpointConfig::current().mainSiteHosts();
  if (hosts.empty()) return std::nullopt;
  std::string link = "https://" + hosts.front() + "/blocked";
  const nlohmann::json* host = jsonMember(doc, "host");
  if (host != nullptr && host->is_string() && localNotifierHostParameter(host->get<std::string>()))
    link += "?host=" + host->get<std::string>();
  return link;
}

void LocalNotifier::_onResponse(const DesktopNotificationResponse& response) {
  if (response.dismissed || response.payload.empty()) return;
  _dispatchTap(response.payload, response.id, response.actionKey);
}

void LocalNotifier::_dispatchTap(std::string payload, int id,
                                 std::optional<std::string> actionKey) {
  if (auto link = blockedFallbackTarget(payload)) {
    localNotifierLog(fmt::format("blocked-site notice tapped (action {}), opening /blocked",
                                 actionKey.value_or("default")));
    spawn(localNotifierOpenBlocked(std::move(*link)), "blocked fallback");
    return;
  }
  if ((id >= kBlockedIdFirst && id <= kBlockedIdLast) || _blockedPayload(payload)) {
    if (actionKey && !actionKey->empty() && *actionKey != kBlockedExplainAction) return;
    try {
      spawn(blocked_.handleTap(payload, id, actionKey), "blocked tap");
    } catch (...) {
    }
    return;
  }
  if ((id >= kReminderIdFirst && id <= kReminderIdLast) || payload.starts_with("reminder-owner:")) {
    const ReminderAccountScope scope = ReminderAccount::capture();
    if (!scope.mayStore()) return;
    const std::string tag = localNotifierOwnerTag(scope.owner);
    if (!payload.starts_with(tag)) return;
    payload = payload.substr(tag.size());
    bool logged = false;
    for (const auto& row : ReminderLog::items().value())
      logged = logged || (row.id == id && !row.hidden && row.payload == payload);
    if (!logged) return;
  }
  if (handler_) handler_(payload, id);
}

}  // namespace quelvo
