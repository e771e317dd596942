#pragma once
// A catalogue price (decimal text) as the gift and trial pages show it.
#include <string>
#include <string_view>

namespace quelvo {

// Rounded to cents: "5" for 5.004, "4.99" for "4.99"; a text that is no number comes back as it is.
std::string formatCatalogPrice(std::string_view price);

// Trimmed; with a decimal point, trailing zeros and then a trailing point dropped ("48.00" ->
// "48").
std::string formatSharedCatalogPrice(std::string_view price);

}  // namespace quelvo
