/*
 * Holds the fixed wording for each language in one table and assembles notice and history texts
 * from it. Each public function finds its row by language code and copies the strings out, so
 * callers own what they get. Notice bodies leave here with their placeholders still in them;
 * blocked_os_poll.cpp fills them in before showing a notice.
 */
#include "services/notifications/blocked_os_text.h"

#include <array>
#include <string_view>

namespace quelvo {
namespace {

// The rows are filled by position and every field has the same type, so the compiler does not
// notice two swapped texts. Field order and row order have to change together. The views point to
// string literals, which live as long as the program.
struct BlockedOsTextRow {
  std::string_view language, title, ruleLine, actionTitle, companyLine;
  std::string_view waiting, unavailable, explanation;
};

// English first: the fallback.
const std::array<BlockedOsTextRow, 12> kBlockedOsTextRows = {{
    {"en", "Site blocked", "Blocked by rule: {rule}", "Why is it blocked?",
     "The site is blocked by your company's rules", "Waiting for the VPN history",
     "Block history is unavailable",
     "System notifications show the site and matched rule. Availability depends on system "
     "permissions and the running VPN."},
    {"ru", "Сайт заблокирован", "Заблокировано правилом: {rule}", "Почему заблокировано",
     "Сайт закрыт правилами вашей компании", "Ожидаем историю VPN", "История блокировок недоступна",
     "Системное уведомление показывает сайт и сработавшее правило. Доступность зависит от "
     "разрешений системы и работающего VPN."},
    {"zh", "网站已被阻止", "被规则阻止：{rule}", "为什么被阻止？", "该网站已被贵公司的规则阻止",
     "正在等待 VPN 历史记录", "阻止历史记录不可用",
     "系统通知显示网站及匹配的规则。是否可用取决于系统权限和正在运行的 VPN。"},
    {"pt", "Site bloqueado", "Bloqueado pela regra: {rule}", "Por que está bloqueado?",
     "O site está bloqueado pelas regras da sua empresa", "Aguardando o histórico da VPN",
     "Histórico de bloqueios indisponível",
     "As notificações do sistema mostram o site e a regra correspondente. A disponibilidade "
     "depende das permissões do sistema e da VPN em execução."},
    {"es", "Sitio bloqueado", "Bloqueado por la regla: {rule}", "¿Por qué está bloqueado?",
     "El sitio está bloqueado por las reglas de tu empresa", "Esperando el historial de la VPN",
     "El historial de bloqueos no está disponible",
     "Las notificaciones del sistema muestran el sitio y la regla coincidente. La "
     "disponibilidad depende de los permisos del sistema y de la VPN activa."},
    {"de", "Website blockiert", "Durch Regel blockiert: {rule}", "Warum ist sie blockiert?",
     "Die Website ist durch die Regeln Ihres Unternehmens gesperrt", "VPN-Verlauf wird erwartet",
     "Blockierungsverlauf nicht verfügbar",
     "Systembenachrichtigungen zeigen die Website und die passende Regel. Die Verfügbarkeit "
     "hängt von Systemberechtigungen und dem laufenden VPN ab."},
    {"fr", "Site bloqué", "Bloqué par la règle : {rule}", "Pourquoi est-il bloqué ?",
     "Le site est bloqué par les règles de votre entreprise", "En attente de l’historique VPN",
     "Historique des blocages indisponible",
     "Les notifications système affichent le site et la règle correspondante. Leur "
     "disponibilité dépend des autorisations système et du VPN actif."},
    {"tr", "Site engellendi", "Kural tarafından engellendi: {rule}", "Neden engellendi?",
     "Site, şirketinizin kurallarıyla engellendi", "VPN geçmişi bekleniyor",
     "Engelleme geçmişi kullanılamıyor",
     "Sistem bildirimleri siteyi ve eşleşen kuralı gösterir. Kullanılabilirlik sistem "
     "izinlerine ve çalışan VPN’e bağlıdır."},
    {"it", "Sito bloccato", "Bloccato dalla regola: {rule}", "Perché è bloccato?",
     "Il sito è bloccato dalle regole della tua azienda", "In attesa della cronologia VPN",
     "Cronologia dei blocchi non disponibile",
     "Le notifiche di sistema mostrano il sito e la regola corrispondente. La disponibilità "
     "dipende dalle autorizzazioni di sistema e dalla VPN attiva."},
    {"id", "Situs diblokir", "Diblokir oleh aturan: {rule}", "Mengapa diblokir?",
     "Situs diblokir oleh aturan perusahaan Anda", "Menunggu riwayat VPN",
     "Riwayat pemblokiran tidak tersedia",
     "Notifikasi sistem menampilkan situs dan aturan yang cocok. Ketersediaan bergantung pada "
     "izin sistem dan VPN yang berjalan."},
    {"ur", "سائٹ بلاک ہے", "اس اصول سے بلاک: {rule}", "کیوں بلاک ہے؟",
     "یہ سائٹ آپ کی کمپنی کے اصولوں سے بند ہے", "VPN کی تاریخ کا انتظار ہے",
     "بلاک کی تاریخ دستیاب نہیں",
     "سسٹم کی اطلاع سائٹ اور لاگو اصول دکھاتی ہے۔ دستیابی سسٹم کی اجازتوں اور چلتے VPN پر "
     "منحصر ہے۔"},
    {"ar", "الموقع محظور", "محظور بالقاعدة: {rule}", "لماذا هو محظور؟",
     "الموقع محظور بموجب قواعد شركتك", "بانتظار سجل VPN", "سجل الحظر غير متاح",
     "تعرض إشعارات النظام الموقع والقاعدة المطابقة. يعتمد توفرها على أذونات النظام وتشغيل "
     "VPN."},
}};

// Returns a reference into the constant table, which stays valid for the whole run. The match is
// exact and case-sensitive, so "de" finds German while "DE" falls through to English.
const BlockedOsTextRow& blockedOsTextRow(const std::string& code) {
  // For "pt_BR" the separator is at 2, leaving "pt". Without a separator the position is npos and
  // substr keeps the whole code. An empty code stays empty, matches no row and ends at the
  // fallback.
  const std::string_view language = std::string_view(code).substr(0, code.find_first_of("_-"));
  for (const auto& row : kBlockedOsTextRows)
    if (row.language == language) return row;
  // The fallback is whatever row stands first, so a new language must not be put in front of
  // English.
  return kBlockedOsTextRows[0];
}

// Puts the site on the first line and the given sentence on the second. "{site}" must stay spelled
// exactly as blockedOsFilled searches for it.
std::string blockedOsBody(std::string_view second) { return "{site}\n" + std::string(second); }

}  // namespace

// Takes the rule line as second line, so the body carries both placeholders: "fr-CA" gives
// "{site}\nBloqué par la règle : {rule}".
BlockedOsText BlockedOsText::forLanguage(const std::string& code) {
  const auto& row = blockedOsTextRow(code);
  return {std::string(row.title), blockedOsBody(row.ruleLine), std::string(row.actionTitle)};
}

// Starts from the ordinary text and swaps only the body, so title and action title are the same
// for both sources. For "en" with the flag set, the body is "{site}\nThe site is blocked by your
// company's rules".
BlockedOsText BlockedOsText::forSource(const std::string& code, bool company) {
  BlockedOsText text = forLanguage(code);
  if (company) text.body = blockedOsBody(blockedOsTextRow(code).companyLine);
  return text;
}

// The result always has three entries, and callers can tell them apart only by position, so their
// order must not change.
std::vector<std::string> BlockedOsText::historyForLanguage(const std::string& code) {
  const auto& row = blockedOsTextRow(code);
  return {std::string(row.waiting), std::string(row.unavailable), std::string(row.explanation)};
}

}  // namespace quelvo
