/*
 * Answers three questions from two built-in tables: what a country is called in a language, which
 * code an English country name stands for, and which of a catalogue entry's names to show. One
 * table holds English, Russian and Chinese for each of its countries, the other holds nine more
 * languages for part of them. Language tags are cut to their first part before they are compared,
 * and codes are compared in lower case. The tables are constants scanned from the top, so the
 * functions share no changing state and can be called in any order.
 */
#include "localization/catalog_names.h"

#include <algorithm>
#include <array>

#include "localization/ascii_trim.h"
#include "localization/text_case.h"

namespace quelvo {
namespace {

// One country's names in the three languages that countryNameForCode picks by field. The views
// point at string literals, so they stay valid for the whole run.
struct BaseName {
  std::string_view code, english, russian, chinese;
};

// The rows are not sorted by code ("al" stands before "ae"), so searches walk them in order; a
// binary search would miss rows. Codes must be lower case, because the input is lower-cased and
// then compared exactly. The array size has to grow with a new row.
constexpr std::array<BaseName, 48> kBaseNames{{
    {"al", "Albania", "Албания", "阿尔巴尼亚"},
    {"ae", "UAE", "ОАЭ", "阿联酋"},
    {"am", "Armenia", "Армения", "亚美尼亚"},
    {"at", "Austria", "Австрия", "奥地利"},
    {"au", "Australia", "Австралия", "澳大利亚"},
    {"az", "Azerbaijan", "Азербайджан", "阿塞拜疆"},
    {"be", "Belgium", "Бельгия", "比利时"},
    {"bg", "Bulgaria", "Болгария", "保加利亚"},
    {"br", "Brazil", "Бразилия", "巴西"},
    {"ca", "Canada", "Канада", "加拿大"},
    {"ch", "Switzerland", "Швейцария", "瑞士"},
    {"cn", "China", "Китай", "中国"},
    {"cy", "Cyprus", "Кипр", "塞浦路斯"},
    {"cz", "Czechia", "Чехия", "捷克"},
    {"de", "Germany", "Германия", "德国"},
    {"dk", "Denmark", "Дания", "丹麦"},
    {"ee", "Estonia", "Эстония", "爱沙尼亚"},
    {"es", "Spain", "Испания", "西班牙"},
    {"fi", "Finland", "Финляндия", "芬兰"},
    {"fr", "France", "Франция", "法国"},
    {"gb", "United Kingdom", "Великобритания", "英国"},
    {"ge", "Georgia", "Грузия", "格鲁吉亚"},
    {"gr", "Greece", "Греция", "希腊"},
    {"hk", "Hong Kong", "Гонконг", "香港"},
    {"hu", "Hungary", "Венгрия", "匈牙利"},
    {"ie", "Ireland", "Ирландия", "爱尔兰"},
    {"il", "Israel", "Израиль", "以色列"},
    {"in", "India", "Индия", "印度"},
    {"is", "Iceland", "Исландия", "冰岛"},
    {"it", "Italy", "Италия", "意大利"},
    {"jp", "Japan", "Япония", "日本"},
    {"kz", "Kazakhstan", "Казахстан", "哈萨克斯坦"},
    {"lt", "Lithuania", "Литва", "立陶宛"},
    {"lu", "Luxembourg", "Люксембург", "卢森堡"},
    {"lv", "Latvia", "Латвия", "拉脱维亚"},
    {"md", "Moldova", "Молдова", "摩尔多瓦"},
    {"nl", "Netherlands", "Нидерланды", "荷兰"},
    {"no", "Norway", "Норвегия", "挪威"},
    {"pl", "Poland", "Польша", "波兰"},
    {"pt", "Portugal", "Португалия", "葡萄牙"},
    {"ro", "Romania", "Румыния", "罗马尼亚"},
    {"rs", "Serbia", "Сербия", "塞尔维亚"},
    {"ru", "Russia", "Россия", "俄罗斯"},
    {"se", "Sweden", "Швеция", "瑞典"},
    {"sg", "Singapore", "Сингапур", "新加坡"},
    {"tr", "Türkiye", "Турция", "土耳其"},
    {"ua", "Ukraine", "Украина", "乌克兰"},
    {"us", "United States", "США", "美国"},
}};

// Languages the base table lacks, in this column order.
constexpr std::array<std::string_view, 9> kOverrideLanguages{"ar", "pt", "es", "de", "fr",
                                                             "tr", "it", "id", "ur"};

// names[i] is the name in kOverrideLanguages[i]: for "nl", index 2 is "es" and gives "Países
// Bajos". Adding a language means widening both arrays and filling the same position in each row,
// since overrideName carries the position from one array to the other.
struct OverrideNames {
  std::string_view code;
  std::array<std::string_view, 9> names;
};

// Covers 34 of the 48 base countries. The others, "br" for one, have no row here, so
// countryNameForCode("br", "pt") ends at the English "Brazil".
constexpr std::array<OverrideNames, 34> kOverrideNames{{
    {"nl",
     {"هولندا", "Países Baixos", "Países Bajos", "Niederlande", "Pays-Bas", "Hollanda",
      "Paesi Bassi", "Belanda", "نیدرلینڈز"}},
    {"us",
     {"الولايات المتحدة", "Estados Unidos", "Estados Unidos", "USA", "États-Unis", "ABD",
      "Stati Uniti", "Amerika Serikat", "امریکہ"}},
    {"jp",
     {"اليابان", "Japão", "Japón", "Japan", "Japon", "Japonya", "Giappone", "Jepang", "جاپان"}},
    {"ch",
     {"سويسرا", "Suíça", "Suiza", "Schweiz", "Suisse", "İsviçre", "Svizzera", "Swiss",
      "سوئٹزرلینڈ"}},
    {"gb",
     {"المملكة المتحدة", "Reino Unido", "Reino Unido", "Vereinigtes Königreich", "Royaume-Uni",
      "Birleşik Krallık", "Regno Unito", "Inggris", "برطانیہ"}},
    {"fi",
     {"فنلندا", "Finlândia", "Finlandia", "Finnland", "Finlande", "Finlandiya", "Finlandia",
      "Finlandia", "فن لینڈ"}},
    {"cz",
     {"التشيك", "Chéquia", "Chequia", "Tschechien", "Tchéquie", "Çekya", "Cechia", "Ceko",
      "چیکیا"}},
    {"es",
     {"إسبانيا", "Espanha", "España", "Spanien", "Espagne", "İspanya", "Spagna", "Spanyol",
      "اسپین"}},
    {"fr",
     {"فرنسا", "França", "Francia", "Frankreich", "France", "Fransa", "Francia", "Prancis",
      "فرانس"}},
    {"no",
     {"النرويج", "Noruega", "Noruega", "Norwegen", "Norvège", "Norveç", "Norvegia", "Norwegia",
      "ناروے"}},
    {"it",
     {"إيطاليا", "Itália", "Italia", "Italien", "Italie", "İtalya", "Italia", "Italia", "اٹلی"}},
    {"de",
     {"ألمانيا", "Alemanha", "Alemania", "Deutschland", "Allemagne", "Almanya", "Germania",
      "Jerman", "جرمنی"}},
    {"ie",
     {"أيرلندا", "Irlanda", "Irlanda", "Irland", "Irlande", "İrlanda", "Irlanda", "Irlandia",
      "آئرلینڈ"}},
    {"in", {"الهند", "Índia", "India", "Indien", "Inde", "Hindistan", "India", "India", "بھارت"}},
    {"lv",
     {"لاتفيا", "Letónia", "Letonia", "Lettland", "Lettonie", "Letonya", "Lettonia", "Latvia",
      "لٹویا"}},
    {"ca",
     {"كندا", "Canadá", "Canadá", "Kanada", "Canada", "Kanada", "Canada", "Kanada", "کینیڈا"}},
    {"se",
     {"السويد", "Suécia", "Suecia", "Schweden", "Suède", "İsveç", "Svezia", "Swedia", "سویڈن"}},
    {"cn", {"الصين", "China", "China", "China", "Chine", "Çin", "Cina", "Tiongkok", "چین"}},
    {"sg",
     {"سنغافورة", "Singapura", "Singapur", "Singapur", "Singapour", "Singapur", "Singapore",
      "Singapura", "سنگاپور"}},
    {"pt",
     {"البرتغال", "Portugal", "Portugal", "Portugal", "Portugal", "Portekiz", "Portogallo",
      "Portugal", "پرتگال"}},
    {"tr",
     {"تركيا", "Turquia", "Turquía", "Türkei", "Turquie", "Türkiye", "Turchia", "Turki", "ترکی"}},
    {"bg",
     {"بلغاريا", "Bulgária", "Bulgaria", "Bulgarien", "Bulgarie", "Bulgaristan", "Bulgaria",
      "Bulgaria", "بلغاریہ"}},
    {"ae", {"الإمارات", "EAU", "EAU", "VAE", "EAU", "BAE", "EAU", "UEA", "متحدہ عرب امارات"}},
    {"pl",
     {"بولندا", "Polónia", "Polonia", "Polen", "Pologne", "Polonya", "Polonia", "Polandia",
      "پولینڈ"}},
    {"ru", {"روسيا", "Rússia", "Rusia", "Russland", "Russie", "Rusya", "Russia", "Rusia", "روس"}},
    {"al",
     {"ألبانيا", "Albânia", "Albania", "Albanien", "Albanie", "Arnavutluk", "Albania", "Albania",
      "البانیہ"}},
    {"gr",
     {"اليونان", "Grécia", "Grecia", "Griechenland", "Grèce", "Yunanistan", "Grecia", "Yunani",
      "یونان"}},
    {"dk",
     {"الدنمارك", "Dinamarca", "Dinamarca", "Dänemark", "Danemark", "Danimarka", "Danimarca",
      "Denmark", "ڈنمارک"}},
    {"lt",
     {"ليتوانيا", "Lituânia", "Lituania", "Litauen", "Lituanie", "Litvanya", "Lituania", "Lituania",
      "لتھوانیا"}},
    {"at",
     {"النمسا", "Áustria", "Austria", "Österreich", "Autriche", "Avusturya", "Austria", "Austria",
      "آسٹریا"}},
    {"be",
     {"بلجيكا", "Bélgica", "Bélgica", "Belgien", "Belgique", "Belçika", "Belgio", "Belgia",
      "بیلجیم"}},
    {"ro",
     {"رومانيا", "Roménia", "Rumania", "Rumänien", "Roumanie", "Romanya", "Romania", "Rumania",
      "رومانیہ"}},
    {"ua",
     {"أوكرانيا", "Ucrânia", "Ucrania", "Ukraine", "Ukraine", "Ukrayna", "Ucraina", "Ukraina",
      "یوکرین"}},
    {"hk",
     {"هونغ كونغ", "Hong Kong", "Hong Kong", "Hongkong", "Hong Kong", "Hong Kong", "Hong Kong",
      "Hong Kong", "ہانگ کانگ"}},
}};

// Trimmed, lower-cased language part; "cn" (a country code often sent as a language) is "zh".
std::string primary(std::string_view language) {
  std::string s = lowerAscii(trimAscii(language));
  // Both separators end the language: "pt-BR" and "pt_BR" become "pt", "zh_CN" becomes "zh". A tag
  // without either stays whole, and an empty one stays empty.
  if (auto cut = s.find_first_of("-_"); cut != std::string::npos) s.resize(cut);
  if (s == "cn") return "zh";
  return s;
}

// Null when the code has no row; otherwise a pointer into the constant table, not to be freed. The
// code must already be trimmed and in lower case.
const BaseName* baseRow(std::string_view code) {
  for (const auto& row : kBaseNames) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

// None means either that the language has no column here (English, Russian and Chinese among them)
// or that the country has no row; callers then go on to their next choice.
std::optional<std::string> overrideName(std::string_view code, std::string_view lang) {
  auto column = std::find(kOverrideLanguages.begin(), kOverrideLanguages.end(), lang);
  if (column == kOverrideLanguages.end()) return std::nullopt;
  for (const auto& row : kOverrideNames) {
    if (row.code == code) {
      return std::string(row.names[static_cast<size_t>(column - kOverrideLanguages.begin())]);
    }
  }
  return std::nullopt;
}

}  // namespace

// Tries the base table's own three languages, then the nine-language table, then English. "NL"
// with "de-AT" becomes "nl" and "de" and gives "Niederlande"; "nl" with "sv" finds no column and
// gives "Netherlands".
std::optional<std::string> countryNameForCode(std::string_view code, std::string_view language) {
  const std::string c = lowerAscii(trimAscii(code));
  // Only the length is tested, in bytes after trimming. Two characters that are no known code,
  // such as "12", pass here and end with none because neither table has them.
  if (c.size() != 2) return std::nullopt;
  const std::string lang = primary(language);
  const BaseName* base = baseRow(c);
  if (base) {
    if (lang == "ru") return std::string(base->russian);
    if (lang == "zh") return std::string(base->chinese);
    if (lang == "en") return std::string(base->english);
  }
  if (auto name = overrideName(c, lang)) return name;
  // Reached for a language in neither table, an empty language, or a country without a row of nine
  // names.
  if (base) return std::string(base->english);
  return std::nullopt;
}

// The name is compared whole, first with the English column and then with the aliases. " Holland "
// becomes "holland", matches no row and is then found as an alias for "nl". A blank or unknown
// name gives none.
std::optional<std::string> countryCodeForEnglishName(std::string_view name) {
  // Full Unicode lower case, so that "TÜRKIYE" still finds "Türkiye".
  const std::string n = unicodeLower(trimAscii(name));
  if (n.empty()) return std::nullopt;
  for (const auto& row : kBaseNames) {
    // The table keeps display case, so each row is lower-cased the same way as the input before
    // the two are compared.
    if (n == unicodeLower(row.english)) return std::string(row.code);
  }
  // Aliases are compared as written, so a new one has to be stored in lower case or it never
  // matches.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kAliases{{
      {"united arab emirates", "ae"},
      {"united states of america", "us"},
      {"usa", "us"},
      {"uk", "gb"},
      {"great britain", "gb"},
      {"turkey", "tr"},
      {"czech republic", "cz"},
      {"the netherlands", "nl"},
      {"holland", "nl"},
  }};
  for (const auto& [alias, code] : kAliases) {
    if (n == alias) return std::string(code);
  }
  return std::nullopt;
}

// With an English entry "Amsterdam", a blank German one, language "de" and country "nl", the blank
// entry is dropped and the nine-language table gives "Niederlande". Without a country code the
// same call gives "Amsterdam".
std::optional<std::string> localizedCatalogName(const CatalogNameEntries& entries,
                                                std::string_view language,
                                                std::optional<std::string_view> countryCode) {
  // Blank names are dropped up front so that they neither win their language nor become the last
  // resort. Order is kept, so of two entries for one language, "de" and "de-AT" for instance, the
  // first is used.
  std::vector<std::pair<std::string, std::string>> kept;
  for (const auto& [key, name] : entries) {
    std::string t = trimAscii(name);
    if (!t.empty()) kept.emplace_back(primary(key), std::move(t));
  }
  const std::string lang = primary(language);
  for (const auto& [key, name] : kept) {
    if (key == lang) return name;
  }
  if (countryCode) {
    // Only the nine-language table is asked, so for English, Russian or Chinese this step finds
    // nothing and the English entry is next. The code is lower-cased but not trimmed, so it has to
    // come without blanks.
    if (auto name = overrideName(lowerAscii(std::string(*countryCode)), lang)) return name;
  }
  // Keys went through primary, so "en-US" counts as English here.
  for (const auto& [key, name] : kept) {
    if (key == "en") return name;
  }
  if (!kept.empty()) return kept.front().second;
  return std::nullopt;
}

}  // namespace quelvo
