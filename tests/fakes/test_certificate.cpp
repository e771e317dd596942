/*
 * Has the openssl command write a key and a certificate into a fresh temporary directory, then
 * reads both into memory. The constructor does the work, so a finished object holds both PEM texts
 * and the paths of both files; the destructor deletes the files and then the directory.
 */
#include "fakes/test_certificate.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <stdexcept>

namespace quelvo::fakes {
namespace {

std::string readAll(const std::string& path) {
  gchar* text = nullptr;
  gsize len = 0;
  if (!g_file_get_contents(path.c_str(), &text, &len, nullptr))
    throw std::runtime_error("test certificate: cannot read " + path);
  std::string out(text, len);
  g_free(text);
  return out;
}

}  // namespace

TestCertificate::TestCertificate() : TestCertificate("127.0.0.1") {}

TestCertificate::TestCertificate(const std::string& ipv4) {
  const std::string subject = "/CN=" + ipv4;
  // Clients match an IP address against the IP entries of the alternative names, so the common
  // name is not enough.
  const std::string names = "subjectAltName=IP:" + ipv4 + ",DNS:localhost";
  GError* error = nullptr;
  gchar* dir = g_dir_make_tmp("quelvo-cert-XXXXXX", &error);
  if (!dir) {
    std::string why = error->message;
    g_error_free(error);
    throw std::runtime_error("test certificate: " + why);
  }
  dir_ = dir;
  g_free(dir);
  certFile_ = dir_ + "/cert.pem";
  keyFile_ = dir_ + "/key.pem";

  // No shell is involved, so nothing needs quoting. -nodes leaves the key unencrypted, and the
  // null ends the list. The strings behind these pointers must outlive the spawn call.
  const gchar* argv[] = {"openssl",
                         "req",
                         "-x509",
                         "-newkey",
                         "ec",
                         "-pkeyopt",
                         "ec_paramgen_curve:prime256v1",
                         "-nodes",
                         "-days",
                         "2",
                         "-subj",
                         subject.c_str(),
                         "-addext",
                         names.c_str(),
                         "-keyout",
                         keyFile_.c_str(),
                         "-out",
                         certFile_.c_str(),
                         nullptr};
  gchar* err = nullptr;
  gint status = 0;
  const gboolean ran =
      g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                   static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL),
                   nullptr, nullptr, nullptr, &err, &status, &error);
  std::string why = err ? err : "";
  g_free(err);
  // A failed launch fills error; a non-zero exit leaves it null, and then the captured stderr is
  // the reason.
  if (!ran || !g_spawn_check_wait_status(status, nullptr)) {
    if (error) {
      why = error->message;
      g_error_free(error);
    }
    throw std::runtime_error("test certificate: openssl failed: " + why);
  }
  certPem_ = readAll(certFile_);
  keyPem_ = readAll(keyFile_);
}

TestCertificate::~TestCertificate() {
  // The directory must be empty before g_rmdir can remove it.
  g_remove(certFile_.c_str());
  g_remove(keyFile_.c_str());
  g_rmdir(dir_.c_str());
}

}  // namespace quelvo::fakes
