/*
 * Performs one blocking request per call with a fresh libcurl handle and collects the outcome in a
 * CurlReply. The two callbacks fill its body and headers while curl_easy_perform runs; the result
 * code and the status are added afterwards.
 */
#include "curl_client.h"

#include <strings.h>

namespace quelvo::fakes::selftest {

std::vector<std::string> CurlReply::headerValues(const std::string& name) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : headers)
    if (strcasecmp(k.c_str(), name.c_str()) == 0) out.push_back(v);
  return out;
}

namespace {

size_t onBody(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  // libcurl aborts the transfer when this count differs from what it passed in.
  return size * n;
}

size_t onHeader(char* data, size_t size, size_t n, void* out) {
  std::string line(data, size * n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // The status line and the blank last line have no colon and are skipped. "Retry-After: 7" is
  // stored as "Retry-After" and "7".
  const auto colon = line.find(':');
  if (colon != std::string::npos) {
    auto value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    static_cast<CurlReply*>(out)->headers.emplace_back(line.substr(0, colon), value);
  }
  return size * n;
}

}  // namespace

CurlReply curlSend(const CurlRequest& request) {
  CurlReply reply;
  CURL* curl = curl_easy_init();
  curl_slist* headers = nullptr;
  for (const auto& h : request.headers) headers = curl_slist_append(headers, h.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  // An empty POST still needs the fields set, so that it goes out with a body of length zero.
  if (!request.body.empty() || request.method == "POST") {
    // libcurl keeps only the pointer, so the body must live until the transfer ends.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.timeoutMs);
  // Keeps libcurl from using signals, as tests also call this from other threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  if (!request.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, request.caFile.c_str());
  reply.code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return reply;
}

}  // namespace quelvo::fakes::selftest
