#pragma once
// Finds the translation keys that source files use, for the missing-text check.
// Call forms: tr("key", trArgs("key", trPlural("key" (a family: "key.other" must exist) and
// TrKey("key") for keys that are resolved later; the trial's helpers npTr("key" ("nopay.a."),
// npBcTr("key" ("nopay.a2c.") and tr4("key" ("nopay.a4.") with their prefixes.

#include <string>
#include <vector>

namespace quelvo::testing {

struct UsedKey {
  std::string key;
  bool plural = false;
  std::string where;  // file:line
};

// Keys used in one source text (`where` names the file in the results).
std::vector<UsedKey> scanTranslationKeys(const std::string& source, const std::string& file);
// Every .cpp and .h below a folder.
std::vector<UsedKey> scanTranslationKeysInTree(const std::string& root);

}  // namespace quelvo::testing
