#include "services/my_api/mirror_pins.h"

#include <gio/gio.h>

#include <chrono>

#include "localization/text_case.h"
#include "services/my_api/nopay_spki.h"

namespace quelvo {

namespace {

constexpr size_t kMaxLabelLength = 63;

int64_t unixMicros(GDateTime* t) {
  return g_date_time_to_unix(t) * 1000000 + g_date_time_get_microsecond(t);
}

bool withinValidity(GTlsCertificate* certificate, WallTime now) {
  const int64_t nowMicros =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  GDateTime* before = g_tls_certificate_get_not_valid_before(certificate);
  GDateTime* after = g_tls_certificate_get_not_valid_after(certificate);
  bool ok = before && after && nowMicros >= unixMicros(before) && nowMicros <= unixMicros(after);
  if (before) g_date_time_unref(before);
  if (after) g_date_time_unref(after);
  return ok;
}

std::string derOf(GTlsCertificate* certificate) {
  GByteArray* der = nullptr;
  g_object_get(certificate, "certificate", &der, nullptr);
  if (!der) return {};
  std::string bytes(reinterpret_cast<const char*>(der->data), der->len);
  g_byte_array_unref(der);
  return bytes;
}

}  // namespace

bool isSingleDnsLabel(const std::string& label) {
  if (label.empty() || label.size() > kMaxLabelLength || label.front() == '-') return false;
  for (char c : label) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

bool acceptsMirrorSubdomainCertificate(GTlsCertificate* certificate, std::string host, int port,
                                       const MirrorPinConfig& config, WallTime now) {
  if (!certificate || port != config.port) return false;
  host = lowerAscii(host);
  const std::string* suffix = nullptr;
  for (const auto& s : config.domainSuffixes) {
    if (!s.empty() && host.ends_with(s)) {
      suffix = &s;
      break;
    }
  }
  if (!suffix) return false;
  if (!isSingleDnsLabel(host.substr(0, host.size() - suffix->size()))) return false;
  if (!withinValidity(certificate, now)) return false;
  const auto pin = NopaySpki::sha256Base64(derOf(certificate));
  if (!pin) return false;
  bool matched = false;
  // Every pin is compared, so the time does not tell which one matched.
  for (const auto& expected : config.pins) matched = NopaySpki::samePin(*pin, expected) || matched;
  return matched;
}

}  // namespace quelvo
