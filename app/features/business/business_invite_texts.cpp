/*
 * Keeps two constant tables of texts and hands out one of them according to the interface
 * language.
 */
#include "features/business/business_invite_texts.h"

#include "localization/translations.h"

namespace quelvo {
namespace {

// Designated initializers must follow the field order of the struct. A field left out would
// compile as a null pointer, so a new text has to be added to both tables. invitationTo ends with
// a space because a name is meant to follow it directly.
constexpr BusinessInviteTexts kEnglish{
    .pageTitle = "Company invitation",
    .signInPrompt = "Sign in with the invited email. Your personal VPN stays.",
    .signIn = "Sign in or register",
    .later = "Later",
    .invitationTo = "Invitation to ",
    .personalStays = "Your personal VPN stays. Work access is separate.",
    .accept = "Accept",
    .decline = "Decline",
    .accountChanged = "Account changed. Reopen the invitation.",
    .workAccess = "Work access",
    .consent =
        "The company can see work VPN devices, connection state and load. If it enables a "
        "destination host and IP journal, the app will explain it before connecting. "
        "Personal VPNs, full URLs and request contents are not shared. Join the company?",
    .cancel = "Cancel",
    .join = "Join",
    .ok = "OK",
    .replyTitle = "Company administrator reply",
    .replyDialogTitle = "Administrator reply",
    .close = "Close",
};

// Has to fill the same fields as the English table, including the trailing space in invitationTo;
// there is no fallback from one table to the other for a single text.
constexpr BusinessInviteTexts kRussian{
    .pageTitle = "Приглашение в компанию",
    .signInPrompt = "Войдите с email, на который отправлено приглашение. Личный VPN сохранится.",
    .signIn = "Войти или зарегистрироваться",
    .later = "Посмотреть позже",
    .invitationTo = "Приглашение в ",
    .personalStays = "Личный VPN сохраняется. Рабочий доступ будет отдельным.",
    .accept = "Принять",
    .decline = "Отклонить",
    .accountChanged = "Аккаунт изменился. Откройте приглашение заново.",
    .workAccess = "Рабочий доступ",
    .consent =
        "Компания видит устройства, состояние и нагрузку рабочего VPN. Если компания "
        "включит журнал доменов и IP назначения, приложение покажет условия перед "
        "подключением. Личные VPN, полные URL и содержимое запросов не передаются. "
        "Присоединиться?",
    .cancel = "Отмена",
    .join = "Присоединиться",
    .ok = "OK",
    .replyTitle = "Ответ администратора компании",
    .replyDialogTitle = "Ответ администратора",
    .close = "Закрыть",
};

}  // namespace

// The language is read on each call and compared with exactly "ru", so "de" gets English. The
// reference stays valid for the life of the program, but one kept across a language change still
// points to the earlier table.
const BusinessInviteTexts& businessInviteTexts() {
  return Translations::language() == "ru" ? kRussian : kEnglish;
}

}  // namespace quelvo
