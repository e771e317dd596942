/*
 * Holds two constant tables, cities by three-letter code and countries by two-letter code, and
 * searches them from the top. The two lookups chain: freeCityByCode("ord") gives Chicago with the
 * country "US", and freeCountryTableName("US", false) then gives "United States". Both answer null
 * for a code without a row. What they return points into constant data that lives as long as the
 * program, so callers neither free it nor have to copy it.
 */
#include "models/free_location_tables.h"

#include <array>

namespace quelvo {

namespace {

// Pairs a lookup code with the name handed out for it. The code stays outside FreeCityName, so a
// caller that needs it later must keep the one it asked with.
struct FreeCityRow {
  const char* code;
  // Filled by position as country code, English, Russian. All three are plain C strings, so a
  // swapped pair would still compile.
  FreeCityName name;
};

// Several codes may name one city: "nyc", "ewr" and "jfk" all give New York, with the names
// repeated in each row. Codes must be lower case and unique, because the search stops at the first
// match and a second row with the same code would not be reached. Each row spells out FreeCityRow
// so that std::array can deduce its element type and length; a new row needs no count to be
// changed.
constexpr std::array kFreeCityRows = {
    FreeCityRow{"ams", {"NL", "Amsterdam", "Амстердам"}},
    FreeCityRow{"ein", {"NL", "Eindhoven", "Эйндховен"}},
    FreeCityRow{"rtm", {"NL", "Rotterdam", "Роттердам"}},
    FreeCityRow{"atl", {"US", "Atlanta", "Атланта"}},
    FreeCityRow{"chi", {"US", "Chicago", "Чикаго"}},
    FreeCityRow{"ord", {"US", "Chicago", "Чикаго"}},
    FreeCityRow{"dal", {"US", "Dallas", "Даллас"}},
    FreeCityRow{"dfw", {"US", "Dallas", "Даллас"}},
    FreeCityRow{"nyc", {"US", "New York", "Нью-Йорк"}},
    FreeCityRow{"ewr", {"US", "New York", "Нью-Йорк"}},
    FreeCityRow{"jfk", {"US", "New York", "Нью-Йорк"}},
    FreeCityRow{"lax", {"US", "Los Angeles", "Лос-Анджелес"}},
    FreeCityRow{"sjc", {"US", "San Jose", "Сан-Хосе"}},
    FreeCityRow{"sfo", {"US", "San Francisco", "Сан-Франциско"}},
    FreeCityRow{"sea", {"US", "Seattle", "Сиэтл"}},
    FreeCityRow{"mia", {"US", "Miami", "Майами"}},
    FreeCityRow{"ash", {"US", "Ashburn", "Эшберн"}},
    FreeCityRow{"iad", {"US", "Ashburn", "Эшберн"}},
    FreeCityRow{"ovb", {"RU", "Novosibirsk", "Новосибирск"}},
    FreeCityRow{"mow", {"RU", "Moscow", "Москва"}},
    FreeCityRow{"msk", {"RU", "Moscow", "Москва"}},
    FreeCityRow{"led", {"RU", "Saint Petersburg", "Санкт-Петербург"}},
    FreeCityRow{"spb", {"RU", "Saint Petersburg", "Санкт-Петербург"}},
    FreeCityRow{"ekb", {"RU", "Yekaterinburg", "Екатеринбург"}},
    FreeCityRow{"fra", {"DE", "Frankfurt", "Франкфурт"}},
    FreeCityRow{"ber", {"DE", "Berlin", "Берлин"}},
    FreeCityRow{"muc", {"DE", "Munich", "Мюнхен"}},
    FreeCityRow{"hel", {"FI", "Helsinki", "Хельсинки"}},
    FreeCityRow{"hkg", {"HK", "Hong Kong", "Гонконг"}},
    FreeCityRow{"lon", {"GB", "London", "Лондон"}},
    FreeCityRow{"par", {"FR", "Paris", "Париж"}},
    FreeCityRow{"sin", {"SG", "Singapore", "Сингапур"}},
    FreeCityRow{"sgp", {"SG", "Singapore", "Сингапур"}},
    FreeCityRow{"tok", {"JP", "Tokyo", "Токио"}},
    FreeCityRow{"tyo", {"JP", "Tokyo", "Токио"}},
    FreeCityRow{"waw", {"PL", "Warsaw", "Варшава"}},
    FreeCityRow{"vie", {"AT", "Vienna", "Вена"}},
    FreeCityRow{"zrh", {"CH", "Zurich", "Цюрих"}},
    FreeCityRow{"mad", {"ES", "Madrid", "Мадрид"}},
    FreeCityRow{"mil", {"IT", "Milan", "Милан"}},
    FreeCityRow{"sto", {"SE", "Stockholm", "Стокгольм"}},
    FreeCityRow{"arn", {"SE", "Stockholm", "Стокгольм"}},
    FreeCityRow{"osl", {"NO", "Oslo", "Осло"}},
    FreeCityRow{"cph", {"DK", "Copenhagen", "Копенгаген"}},
    FreeCityRow{"prg", {"CZ", "Prague", "Прага"}},
    FreeCityRow{"bud", {"HU", "Budapest", "Будапешт"}},
    FreeCityRow{"buh", {"RO", "Bucharest", "Бухарест"}},
    FreeCityRow{"otp", {"RO", "Bucharest", "Бухарест"}},
    FreeCityRow{"sof", {"BG", "Sofia", "София"}},
    FreeCityRow{"beg", {"RS", "Belgrade", "Белград"}},
    FreeCityRow{"ist", {"TR", "Istanbul", "Стамбул"}},
    FreeCityRow{"tlv", {"IL", "Tel Aviv", "Тель-Авив"}},
    FreeCityRow{"dxb", {"AE", "Dubai", "Дубай"}},
    FreeCityRow{"tor", {"CA", "Toronto", "Торонто"}},
    FreeCityRow{"sao", {"BR", "Sao Paulo", "Сан-Паулу"}},
    FreeCityRow{"sel", {"KR", "Seoul", "Сеул"}},
    FreeCityRow{"bom", {"IN", "Mumbai", "Мумбаи"}},
    FreeCityRow{"syd", {"AU", "Sydney", "Сидней"}},
    FreeCityRow{"ala", {"KZ", "Almaty", "Алматы"}},
    FreeCityRow{"nqz", {"KZ", "Astana", "Астана"}},
    FreeCityRow{"evn", {"AM", "Yerevan", "Ереван"}},
    FreeCityRow{"tbs", {"GE", "Tbilisi", "Тбилиси"}},
    FreeCityRow{"bak", {"AZ", "Baku", "Баку"}},
    FreeCityRow{"tas", {"UZ", "Tashkent", "Ташкент"}},
    FreeCityRow{"msq", {"BY", "Minsk", "Минск"}},
    FreeCityRow{"iev", {"UA", "Kyiv", "Киев"}},
    FreeCityRow{"rix", {"LV", "Riga", "Рига"}},
    FreeCityRow{"vno", {"LT", "Vilnius", "Вильнюс"}},
    FreeCityRow{"tll", {"EE", "Tallinn", "Таллин"}},
    FreeCityRow{"dub", {"IE", "Dublin", "Дублин"}},
    FreeCityRow{"bru", {"BE", "Brussels", "Брюссель"}},
    FreeCityRow{"lis", {"PT", "Lisbon", "Лиссабон"}},
    FreeCityRow{"ath", {"GR", "Athens", "Афины"}},
    FreeCityRow{"rek", {"IS", "Reykjavik", "Рейкьявик"}},
    FreeCityRow{"tia", {"AL", "Tirana", "Тирана"}},
    FreeCityRow{"kiv", {"MD", "Chisinau", "Кишинёв"}},
};

// Filled by position like the city rows, so English must stay before Russian.
struct FreeCountryRow {
  const char* code;
  const char* english;
  const char* russian;
};

// Every country code used by a city row has a row here; a city added in a new country needs one as
// well, or the lookup of its country gives null. The table does not cover every country there is:
// "CY", for one, is absent.
constexpr std::array kFreeCountryRows = {
    FreeCountryRow{"NL", "Netherlands", "Нидерланды"},
    FreeCountryRow{"US", "United States", "США"},
    FreeCountryRow{"RU", "Russia", "Россия"},
    FreeCountryRow{"DE", "Germany", "Германия"},
    FreeCountryRow{"FI", "Finland", "Финляндия"},
    FreeCountryRow{"HK", "Hong Kong", "Гонконг"},
    FreeCountryRow{"GB", "United Kingdom", "Великобритания"},
    FreeCountryRow{"FR", "France", "Франция"},
    FreeCountryRow{"SG", "Singapore", "Сингапур"},
    FreeCountryRow{"JP", "Japan", "Япония"},
    FreeCountryRow{"PL", "Poland", "Польша"},
    FreeCountryRow{"AT", "Austria", "Австрия"},
    FreeCountryRow{"CH", "Switzerland", "Швейцария"},
    FreeCountryRow{"ES", "Spain", "Испания"},
    FreeCountryRow{"IT", "Italy", "Италия"},
    FreeCountryRow{"SE", "Sweden", "Швеция"},
    FreeCountryRow{"NO", "Norway", "Норвегия"},
    FreeCountryRow{"DK", "Denmark", "Дания"},
    FreeCountryRow{"CZ", "Czechia", "Чехия"},
    FreeCountryRow{"HU", "Hungary", "Венгрия"},
    FreeCountryRow{"RO", "Romania", "Румыния"},
    FreeCountryRow{"BG", "Bulgaria", "Болгария"},
    FreeCountryRow{"RS", "Serbia", "Сербия"},
    FreeCountryRow{"TR", "Turkey", "Турция"},
    FreeCountryRow{"IL", "Israel", "Израиль"},
    FreeCountryRow{"AE", "UAE", "ОАЭ"},
    FreeCountryRow{"CA", "Canada", "Канада"},
    FreeCountryRow{"BR", "Brazil", "Бразилия"},
    FreeCountryRow{"KR", "South Korea", "Южная Корея"},
    FreeCountryRow{"IN", "India", "Индия"},
    FreeCountryRow{"AU", "Australia", "Австралия"},
    FreeCountryRow{"KZ", "Kazakhstan", "Казахстан"},
    FreeCountryRow{"AM", "Armenia", "Армения"},
    FreeCountryRow{"GE", "Georgia", "Грузия"},
    FreeCountryRow{"AZ", "Azerbaijan", "Азербайджан"},
    FreeCountryRow{"UZ", "Uzbekistan", "Узбекистан"},
    FreeCountryRow{"BY", "Belarus", "Беларусь"},
    FreeCountryRow{"UA", "Ukraine", "Украина"},
    FreeCountryRow{"LV", "Latvia", "Латвия"},
    FreeCountryRow{"LT", "Lithuania", "Литва"},
    FreeCountryRow{"EE", "Estonia", "Эстония"},
    FreeCountryRow{"IE", "Ireland", "Ирландия"},
    FreeCountryRow{"BE", "Belgium", "Бельгия"},
    FreeCountryRow{"PT", "Portugal", "Португалия"},
    FreeCountryRow{"GR", "Greece", "Греция"},
    FreeCountryRow{"IS", "Iceland", "Исландия"},
    FreeCountryRow{"AL", "Albania", "Албания"},
    FreeCountryRow{"MD", "Moldova", "Молдова"},
};

}  // namespace

// The comparison is exact and covers the whole text, so "AMS", "am" and an empty code all give
// null. Callers must bring the code to lower case first, as EntryCityOption::fromJson does.
const FreeCityName* freeCityByCode(std::string_view code) {
  // The row must be taken by reference: the address of its name is returned, and that of a copy
  // would dangle once the loop is left.
  for (const auto& row : kFreeCityRows)
    if (code == row.code) return &row.name;
  return nullptr;
}

// Codes are matched in capitals: "US" with russian set gives "США", while "us" gives null. Check
// for null before building a std::string from the result, which null does not allow.
const char* freeCountryTableName(std::string_view countryCode, bool russian) {
  for (const auto& row : kFreeCountryRows)
    if (countryCode == row.code) return russian ? row.russian : row.english;
  return nullptr;
}

}  // namespace quelvo
