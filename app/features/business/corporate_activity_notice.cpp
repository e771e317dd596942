/*
 * Decides whether a connection to a company service may go on, and keeps in process-wide memory
 * what the user accepted. ensure reads the audit part of the policy, lets unaudited or already
 * acknowledged services through, and otherwise builds the text with content and hands it to a
 * presenter. A yes is stored twice: under the organization, so the question is not repeated, and
 * under the service, where acceptedVersion finds it. ensure therefore has to finish before
 * acceptedVersion can report a version for that service.
 */
#include "features/business/corporate_activity_notice.h"

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "foundation/json_util.h"
#include "localization/translations.h"

namespace quelvo {
namespace {

// With revision 3, organization acme, service s1 and notice version 2, accepted holds "3/acme/2"
// and serviceVersions maps "3/s1" to 2. The revision leads both keys, so entries made under an
// earlier revision stop matching without being removed.
struct NoticeState {
  std::set<std::string> accepted;                  // revision/organization/version
  std::map<std::string, int64_t> serviceVersions;  // revision/service
  CorporateActivityNotice::Presenter presenter;
  CorporateActivityNotice::Presenter defaultPresenter;  // kept across test resets
};

// Allocated on first use and never deleted, so it stays usable while other static objects are
// destroyed at exit.
NoticeState& state() {
  static auto* s = new NoticeState();
  return *s;
}

std::string serviceKey(int64_t revision, const std::string& serviceId) {
  return std::to_string(revision) + "/" + serviceId;
}

// The audit object, or null when absent; anything but an object is malformed.
const nlohmann::json* audit(const nlohmann::json& policy) {
  // The result points into policy, which has to outlive it. A policy that is not an object counts
  // as having no audit.
  const nlohmann::json* value = policy.is_object() ? jsonMember(policy, "activity_audit") : nullptr;
  if (!value || value->is_null()) return nullptr;
  if (!value->is_object()) throw CorporatePolicyMalformed("activity_audit is not an object");
  return value;
}

// Absent and null both give nullopt, which lets ensure fall back to another field; a value such as
// "2" or 2.0 throws instead of being converted.
std::optional<int64_t> version(const nlohmann::json& audit, const char* key) {
  const nlohmann::json* value = jsonMember(audit, key);
  if (!value || value->is_null()) return std::nullopt;
  if (!value->is_number_integer())
    throw CorporatePolicyMalformed(std::string(key) + " is not an integer");
  return value->get<int64_t>();
}

bool isTrue(const nlohmann::json& object, const char* key) {
  const nlohmann::json* value = jsonMember(object, key);
  // Only the JSON boolean matches: 1 and "true" compare unequal and count as false.
  return value && *value == true;
}

}  // namespace

bool CorporateActivityNotice::enabled(const nlohmann::json& policy) {
  const nlohmann::json* a = audit(policy);
  return a && isTrue(*a, "enabled");
}

int64_t CorporateActivityNotice::acceptedVersion(const std::string& serviceId,
                                                 int64_t accountRevision) {
  const auto& versions = state().serviceVersions;
  const auto it = versions.find(serviceKey(accountRevision, serviceId));
  // 0 can stand for "none" because ensure stores no version below 1.
  return it == versions.end() ? 0 : it->second;
}

std::string CorporateActivityNotice::description(bool russian, int64_t retentionDays) {
  const std::string days = std::to_string(retentionDays);
  if (russian) {
    return "Компания записывает время, домен или IP назначения, порт и результат обработки "
           "соединений, которые проходят через её VPN-сервер. Журнал используется для категорий "
           "ресурсов и оценки периодов сетевой активности — это не время работы или чтения "
           "сайта. Хранение — " +
           days +
           " дн. Полные URL и содержимое запросов не записываются. Личные VPN, прямой трафик и "
           "локальные блокировки в этот журнал не входят.";
  }
  return "Your company records time, destination host or IP, port and the outcome of connections "
         "passing through its VPN server. The journal is used to categorize destinations and "
         "estimate periods of network activity, not time working or reading a website. "
         "Retention: " +
         days +
         " days. Full URLs and request contents are not recorded. Personal VPNs, direct traffic "
         "and local blocks are excluded.";
}

// The middle paragraph comes from description, which the policy card shows too, so a change of
// wording there reaches both places.
CorporateNoticeContent CorporateActivityNotice::content(bool russian, const std::string& name,
                                                        int64_t retentionDays) {
  CorporateNoticeContent c;
  if (russian) {
    c.title = "Рабочий VPN · " + name;
    c.body =
        "Уведомление показывается один раз для вашего аккаунта в этой компании, на всех "
        "устройствах.\n\n" +
        description(true, retentionDays) +
        "\n\nНастройки компании, группы или сотрудника определяют, включена ли запись. Их "
        "изменение и изменение категорий не требуют повторного подтверждения.";
    c.refuse = "Отмена";
    c.accept = "Понятно, подключить";
  } else {
    c.title = "Work VPN · " + name;
    c.body =
        "This notice is shown once for your account in this company, across all devices.\n\n" +
        description(false, retentionDays) +
        "\n\nCompany, group and employee settings determine whether recording is on. Changes to "
        "these settings or categories do not require another acknowledgement.";
    c.refuse = "Cancel";
    c.accept = "Understood, connect";
  }
  return c;
}

void CorporateActivityNotice::setPresenter(Presenter presenter) {
  state().presenter = std::move(presenter);
}

void CorporateActivityNotice::setDefaultPresenter(Presenter presenter) {
  state().defaultPresenter = std::move(presenter);
}

void CorporateActivityNotice::resetForTest() {
  auto& s = state();
  s.accepted.clear();
  s.serviceVersions.clear();
  s.presenter = nullptr;
}

// service and policy are taken by value: the coroutine may stay suspended while the user reads,
// and the audit pointer refers to its own copy of policy.
Task<bool> CorporateActivityNotice::ensure(ActiveServicePtr service, nlohmann::json policy,
                                           int64_t accountRevision) {
  auto& s = state();
  const std::string id = service ? service->id : std::string();
  const nlohmann::json* a = audit(policy);
  if (!service || !service->isCorporate() || !a || !isTrue(*a, "enabled") ||
      isTrue(*a, "notice_acknowledged")) {
    // Nothing needs accepting here, so a version left from an earlier call is dropped and
    // acceptedVersion goes back to 0 for this service.
    s.serviceVersions.erase(serviceKey(accountRevision, id));
    co_return true;
  }
  const std::optional<int64_t> notice = version(*a, "notice_version");
  const std::optional<int64_t> policyVersion = version(*a, "policy_version");
  // policy_version stands in only when notice_version is absent or null: absent and 4 gives 4, but
  // 0 and 4 gives 0, which the next line refuses. Both absent also ends in 0.
  const int64_t noticeVersion = notice.value_or(policyVersion.value_or(0));
  if (noticeVersion < 1) co_return false;
  const nlohmann::json* days = jsonMember(*a, "retention_days");
  const int64_t retention =
      days && days->is_number_integer() ? days->get<int64_t>() : kCorporateDefaultRetentionDays;

  const std::string organization = service->corporateOrganizationId.value_or("");
  const std::string acceptedKey =
      std::to_string(accountRevision) + "/" + organization + "/" + std::to_string(noticeVersion);
  // Acceptance covers the whole organization: a second service of the same company passes without
  // a question, but still needs its own serviceVersions entry for acceptedVersion to find.
  if (s.accepted.count(acceptedKey) > 0) {
    s.serviceVersions[serviceKey(accountRevision, id)] = noticeVersion;
    co_return true;
  }

  std::string name = service->corporateCompanyName.value_or("");
  if (name.empty()) name = organization;
  if (name.empty()) name = "Company";
  const bool russian = Translations::language() == "ru";
  // A copy, so that setPresenter called during the wait cannot destroy the function being run. A
  // presenter set explicitly wins over the default.
  const Presenter presenter = s.presenter ? s.presenter : s.defaultPresenter;
  // Nobody to ask: the notice is not acknowledged.
  if (!presenter) co_return false;
  Task<bool> asking = presenter(content(russian, name, retention));
  const bool accepted = co_await asking;
  if (accepted) {
    // Stored under the revision given at the call, even if the account changed during the wait. A
    // refusal stores nothing, so the next call asks again.
    state().accepted.insert(acceptedKey);
    state().serviceVersions[serviceKey(accountRevision, id)] = noticeVersion;
  }
  co_return accepted;
}

}  // namespace quelvo
