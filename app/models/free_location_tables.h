#pragma once
// The built-in names of the free tariff's cities (by their three-letter code) and countries, in
// English and Russian.
#include <string>
#include <string_view>

namespace quelvo {

struct FreeCityName {
  const char* country;
  const char* english;
  const char* russian;
};

// The city of a lower-case three-letter code, or null.
const FreeCityName* freeCityByCode(std::string_view code);
// The country's name in English or Russian, or null when the table lacks it.
const char* freeCountryTableName(std::string_view countryCode, bool russian);

}  // namespace quelvo
