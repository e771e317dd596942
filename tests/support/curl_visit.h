// A browser's visit of one of the simulator's pages, for tests that play the browser.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <string>

namespace quelvo::testing {

// GET with the simulator's certificate trusted (none given: the system's); the body is read and
// dropped. Answers the status, 0 when no answer came.
inline long curlVisit(const std::string& url, const std::string& caFile = {}, bool post = false) {
  CURL* curl = curl_easy_init();
  if (!curl) return 0;
  auto drop = +[](char*, std::size_t size, std::size_t n, void*) { return size * n; };
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  if (post) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, drop);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
  if (!caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
  long status = 0;
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  return status;
}

// POST without a body (the simulator's controls, such as "/sim/fault"); the status, 0 without one.
inline long curlPost(const std::string& url) { return curlVisit(url, {}, true); }

}  // namespace quelvo::testing
