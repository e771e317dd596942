/*
 * Holds three fixed tables of split tunnel presets and looks a preset up by its id. Each table is
 * a static inside its function: it is built on the first call, once even with several threads, and
 * then shared by reference until the program ends. An entry joins an id to translation keys, not
 * finished text, and to a list of targets. findSplitTunnelPreset goes through the tables in a
 * fixed order, so an id has to be unique across all three for its entry to be found.
 */
#include "models/split_tunnel_preset.h"

#include "localization/translations.h"

namespace quelvo {
namespace {

// Takes the id and targets by value to move them on, while the keys arrive as views and are
// copied, so an entry owns its strings.
SplitTunnelPreset preset(std::string id, std::string_view nameKey, std::string_view descriptionKey,
                         std::vector<std::string> targets) {
  return SplitTunnelPreset{std::move(id), std::string(nameKey), std::string(descriptionKey),
                           std::move(targets)};
}

}  // namespace

const std::vector<SplitTunnelPreset>& generalSplitTunnelPresets() {
  // The keys do not always follow the id: banking_finance has keys with "banking" alone, so a key
  // is written out in full and cannot be built from the id.
  static const std::vector<SplitTunnelPreset> table = {
      preset("streaming", TrKey("split_tunnel_preset_streaming_name"),
             TrKey("split_tunnel_preset_streaming_description"),
             {"netflix.com", "hulu.com", "disneyplus.com", "primevideo.com", "youtube.com"}),
      preset("social_media", TrKey("split_tunnel_preset_social_media_name"),
             TrKey("split_tunnel_preset_social_media_description"),
             {"facebook.com", "instagram.com", "x.com", "tiktok.com", "whatsapp.com"}),
      preset("banking_finance", TrKey("split_tunnel_preset_banking_name"),
             TrKey("split_tunnel_preset_banking_description"),
             {"paypal.com", "wise.com", "revolut.com", "chase.com", "wellsfargo.com"}),
  };
  return table;
}

const std::vector<SplitTunnelPreset>& russianSplitTunnelPresets() {
  // Targets may repeat between presets, unlike ids: youtube.com stands here and in the streaming
  // and blocked_media_ai_vpn presets.
  static const std::vector<SplitTunnelPreset> table = {
      preset("ozon", TrKey("split_tunnel_preset_ozon_name"),
             TrKey("split_tunnel_preset_ozon_description"),
             {"ozon.ru", "ozone.ru", "ozonusercontent.com"}),
      preset("wildberries", TrKey("split_tunnel_preset_wildberries_name"),
             TrKey("split_tunnel_preset_wildberries_description"),
             {"wildberries.ru", "wb.ru", "wbbasket.ru"}),
      preset("gosuslugi", TrKey("split_tunnel_preset_gosuslugi_name"),
             TrKey("split_tunnel_preset_gosuslugi_description"), {"gosuslugi.ru", "gu-st.ru"}),
      preset("youtube", TrKey("split_tunnel_preset_youtube_name"),
             TrKey("split_tunnel_preset_youtube_description"),
             {"youtube.com", "googlevideo.com", "ytimg.com", "youtu.be", "ggpht.com"}),
      preset("yandex_kinopoisk", TrKey("split_tunnel_preset_yandex_kinopoisk_name"),
             TrKey("split_tunnel_preset_yandex_kinopoisk_description"),
             {"ya.ru", "yandex.ru", "yandex.net", "yastatic.net", "kinopoisk.ru", "yastatic.ru"}),
  };
  return table;
}

const std::vector<SplitTunnelPreset>& oneClickSplitTunnelPresets() {
  // Targets come in more than one form. Most are domain names, but lan_corporate_direct also lists
  // CIDR blocks and a wildcard name, so code that reads targets must not assume a plain domain.
  static const std::vector<SplitTunnelPreset> table = {
      preset("ru_banks_marketplaces_direct", TrKey("split_tunnel_preset_ru_banks_direct_name"),
             TrKey("split_tunnel_preset_ru_banks_direct_description"),
             {"ozon.ru",      "ozone.ru",       "ozonusercontent.com",
              "wb.ru",        "wildberries.ru", "wbbasket.ru",
              "wbstatic.net", "sberbank.ru",    "online.sberbank.ru",
              "sber.ru",      "tbank.ru",       "tinkoff.ru",
              "tinkoff.com",  "alfabank.ru",    "vtb.ru",
              "gosuslugi.ru", "gu-st.ru",       "mos.ru",
              "nalog.ru",     "rzd.ru",         "avito.ru",
              "avito.st",     "ya.ru",          "yandex.ru",
              "yandex.net",   "yastatic.net",   "taxi.yandex.ru",
              "go.yandex",    "maximzakaz.ru",  "kinopoisk.ru",
              "dzen.ru",      "vk.ru",          "vk.com",
              "userapi.com",  "vkuser.net",     "mycdn.me",
              "ok.ru",        "mail.ru",        "imgsmail.ru",
              "ivi.ru",       "ivi.tv",         "kion.ru",
              "rutube.ru",    "wink.ru",        "pochta.ru",
              "cdek.ru",      "2gis.ru"}),
      preset("ir_banks_services_direct", TrKey("split_tunnel_preset_ir_banks_direct_name"),
             TrKey("split_tunnel_preset_ir_banks_direct_description"),
             {"shaparak.ir",  "cbi.ir",         "bmi.ir",     "mellat.ir",       "sb24.ir",
              "bpi.ir",       "tejaratbank.ir", "bsi.ir",     "parsian-bank.ir", "enbank.ir",
              "zarinpal.com", "gov.ir",         "my.gov.ir",  "adliran.ir",      "snapp.ir",
              "tapsi.ir",     "digikala.com",   "aparat.com", "filimo.com",      "namava.ir",
              "divar.ir",     "torob.com",      "bale.ai",    "rubika.ir",       "cafebazaar.ir",
              "myket.ir",     "arvancloud.ir"}),
      preset("blocked_media_ai_vpn", TrKey("split_tunnel_preset_blocked_media_ai_vpn_name"),
             TrKey("split_tunnel_preset_blocked_media_ai_vpn_description"),
             {"youtube.com",   "googlevideo.com",   "ytimg.com",   "youtu.be",
              "instagram.com", "cdninstagram.com",  "discord.com", "discordapp.com",
              "discord.gg",    "chatgpt.com",       "openai.com",  "claude.ai",
              "anthropic.com", "gemini.google.com", "x.com",       "twitter.com",
              "t.co",          "facebook.com",      "fbcdn.net",   "spotify.com",
              "netflix.com",   "nflxvideo.net"}),
      preset("lan_corporate_direct", TrKey("split_tunnel_preset_lan_corporate_direct_name"),
             TrKey("split_tunnel_preset_lan_corporate_direct_description"),
             {"10.0.0.0/8", "192.168.0.0/16", "172.16.0.0/12", "*.local", "es.tsu"}),
  };
  return table;
}

// Gives the caller a copy, so changing it leaves the table alone. The match is exact and
// case-sensitive: "streaming" is found, "Streaming" is not, and an unknown or empty id gives none.
std::optional<SplitTunnelPreset> findSplitTunnelPreset(std::string_view id) {
  // The list calls all three functions before the loop starts, so the first lookup builds
  // whichever tables do not exist yet. The pointers stay valid because they point to statics.
  for (const auto* table : {&generalSplitTunnelPresets(), &russianSplitTunnelPresets(),
                            &oneClickSplitTunnelPresets()}) {
    for (const auto& p : *table) {
      // The first match ends the search: "youtube" is no id in the general table, so the search
      // moves on and finds it as the fourth entry of the Russian one, without looking at the
      // one-click presets.
      if (p.id == id) return p;
    }
  }
  return std::nullopt;
}

}  // namespace quelvo
