// The page's own texts: fixed wording in three languages, not translation keys.
#include <map>
#include <string>

#include "pages/settings/notifications_page.h"

namespace quelvo {
namespace {

// Plain aggregate filled by position, so each table entry must list its wordings in the order en,
// ru, zh; swapping two of them compiles and shows the wrong language.
struct NotificationsPageTexts {
  std::string en, ru, zh;
};

// The table is built on the first call and then lives until the program ends. That lifetime is
// what lets notificationsPageText hand out references into it.
const std::map<std::string, NotificationsPageTexts>& notificationsPageTable() {
  static const std::map<std::string, NotificationsPageTexts> table{
      {"email_title",
       {"Account Email notifications", "Email-уведомления на почту аккаунта", "账户邮箱通知"}},
      {"email_desc",
       {"Service alerts, renewal reminders, and FREE plan updates",
        "Сервисные уведомления, напоминания о продлении и условия тарифа FREE",
        "服务通知、续费提醒及 FREE 套餐状态"}},
      {"badge_met",
       {"FREE PLAN CONDITION MET", "УСЛОВИЕ ТАРИФА FREE ВЫПОЛНЕНО", "已满足 FREE 套餐条件"}},
      {"badge_unmet",
       {"REQUIRED FOR FREE PLAN", "ТРЕБУЕТСЯ ДЛЯ РАБОТЫ ТАРИФА FREE", "FREE 套餐运行条件"}},
      {"headline_met",
       {"Push & Email notifications enabled — FREE plan is active",
        "Push и Email-уведомления включены — тариф FREE активен",
        "Push 与邮件通知已开启 — FREE 套餐可用"}},
      {"headline_unmet",
       {"Turning off Push or Email notifications pauses the FREE plan",
        "При выключенных Push или Email тариф FREE отключается",
        "关闭 Push 或邮件通知将自动停用 FREE 套餐"}},
      {"body",
       {"On accounts without paid services, the FREE plan requires all Push and Email "
        "notifications to stay enabled. Paid plans (SHARED & PERSONAL) allow turning off "
        "notifications freely.",
        "Для бесплатного тарифа FREE (если на аккаунте нет платных услуг) должны быть включены "
        "все Push и Email-уведомления. На платных тарифах SHARED и PERSONAL уведомления можно "
        "отключать свободно.",
        "在无付费服务的账户上，FREE 套餐要求开启全部 Push 和邮件通知。付费套餐（SHARED / "
        "PERSONAL）可自由关闭通知。"}},
      {"enable_all",
       {"Enable all Push & Email for FREE", "Включить все Push и Email для FREE",
        "开启全部 Push 和邮件通知"}},
  };
  return table;
}

}  // namespace

// Looks up a part by its exact table key and picks the wording for the locale. An unknown part
// gives a reference to a static empty string, so the caller gets a valid reference in either case
// and no exception is thrown.
const std::string& notificationsPageText(const std::string& part, const std::string& locale) {
  static const std::string none;
  const auto& table = notificationsPageTable();
  const auto found = table.find(part);
  if (found == table.end()) return none;
  // Cuts the locale at the first "-" or "_": "zh-Hans" becomes "zh" and "ru_RU" becomes "ru".
  // Without a separator find_first_of returns npos and substr keeps the whole string. The
  // comparison is case-sensitive, and whatever is neither "ru" nor "zh", an empty locale included,
  // falls through to English.
  const std::string language = locale.substr(0, locale.find_first_of("-_"));
  if (language == "ru") return found->second.ru;
  if (language == "zh") return found->second.zh;
  return found->second.en;
}

}  // namespace quelvo
