/*
 * Builds throwaway keys and certificates by running the openssl command line tool in a temporary
 * folder that the object owns. The certificate makers choose file names there, call run() and end
 * in finish(), which reads the PEM text back. One counter numbers the files they write, so that
 * repeated calls do not collide. The files go with the object: a TestCert's paths work only while
 * its TestPki lives, while its pem text stays usable.
 */
#include "test_pki.h"

#include <gio/gio.h>
#include <glib/gstdio.h>

#include <stdexcept>

namespace quelvo::testing {

namespace {

std::string readAll(const std::string& path) {
  gchar* text = nullptr;
  gsize len = 0;
  if (!g_file_get_contents(path.c_str(), &text, &len, nullptr)) {
    throw std::runtime_error("test pki: cannot read " + path);
  }
  std::string out(text, len);
  g_free(text);
  return out;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  // The comma goes in only once something precedes it: two entries x and y give "x,y", and an
  // empty list gives an empty string.
  for (const auto& n : names) out += (out.empty() ? "" : ",") + n;
  return out;
}

}  // namespace

TestPki::TestPki() {
  GError* error = nullptr;
  gchar* dir = g_dir_make_tmp("quelvo-pki-XXXXXX", &error);
  if (!dir) {
    std::string why = error->message;
    g_error_free(error);
    throw std::runtime_error("test pki: " + why);
  }
  dir_ = dir;
  g_free(dir);
}

TestPki::~TestPki() {
  // The folder can be removed only when empty, so its files go first. One flat pass is enough, as
  // the makers create no subfolders.
  GDir* d = g_dir_open(dir_.c_str(), 0, nullptr);
  if (d) {
    while (const char* name = g_dir_read_name(d)) g_remove(path(name).c_str());
    g_dir_close(d);
  }
  g_rmdir(dir_.c_str());
}

void TestPki::run(const std::vector<std::string>& args) const {
  std::vector<gchar*> argv;
  // The casts only fit the C signature. The pointers borrow from args, which outlives this
  // synchronous call, and no shell is involved, so a name with spaces stays one argument.
  argv.push_back(const_cast<gchar*>("openssl"));
  for (const auto& a : args) argv.push_back(const_cast<gchar*>(a.c_str()));
  argv.push_back(nullptr);
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  const gboolean ran =
      g_spawn_sync(dir_.c_str(), argv.data(), nullptr,
                   static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL),
                   nullptr, nullptr, nullptr, &err, &status, &error);
  std::string why = err ? err : "";
  g_free(err);
  // When openssl could not be started there is no stderr text to show, so GLib's own message takes
  // its place.
  if (error) {
    why = error->message;
    g_error_free(error);
  }
  // Two separate failures: ran is false when the process could not be run, while the wait status
  // tells whether openssl itself exited with zero. The message uses args.front(), so args must not
  // be empty.
  if (!ran || !g_spawn_check_wait_status(status, nullptr)) {
    throw std::runtime_error("test pki: openssl " + args.front() + " failed: " + why);
  }
}

TestCert TestPki::finish(const std::string& certFile, const std::string& keyFile) const {
  return TestCert{certFile, keyFile, readAll(certFile)};
}

std::string TestPki::newKey(const std::string& name) {
  const std::string file = path(name + ".key");
  run({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-out", file});
  return file;
}

TestCert TestPki::selfSigned(const std::string& key, const std::string& commonName,
                             const std::vector<std::string>& altNames) {
  const std::string out = path("self-" + std::to_string(++serial_) + ".pem");
  std::vector<std::string> args{
      "req", "-x509", "-new", "-key", key, "-days", "2", "-subj", "/CN=" + commonName, "-out", out};
  if (!altNames.empty()) {
    args.push_back("-addext");
    args.push_back("subjectAltName=" + joined(altNames));
  }
  run(args);
  return finish(out, key);
}

TestCert TestPki::selfSignedV1(const std::string& key, const std::string& commonName) {
  const std::string n = std::to_string(++serial_);
  const std::string csr = path("v1-" + n + ".csr");
  const std::string out = path("v1-" + n + ".pem");
  run({"req", "-new", "-key", key, "-subj", "/CN=" + commonName, "-out", csr});
  run({"x509", "-req", "-in", csr, "-signkey", key, "-days", "2", "-out", out});
  return finish(out, key);
}

TestCert TestPki::root(const std::string& commonName) {
  // Only this line raises the counter; newKey() leaves it alone, so key and certificate share a
  // number, such as root-1.key and root-1.pem.
  const std::string key = newKey("root-" + std::to_string(++serial_));
  const std::string out = path("root-" + std::to_string(serial_) + ".pem");
  // CA:TRUE and keyCertSign are what let a verifier accept this certificate as the issuer of the
  // leaves.
  run({"req", "-x509", "-new", "-key", key, "-days", "2", "-subj", "/CN=" + commonName, "-addext",
       "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
       "-out", out});
  return finish(out, key);
}

// The issuer needs its key file as well as its certificate. The name entry is written whatever the
// list holds, so pass at least one name.
TestCert TestPki::leaf(const TestCert& issuer, const std::string& commonName,
                       const std::vector<std::string>& altNames) {
  const std::string n = std::to_string(++serial_);
  const std::string key = newKey("leaf-" + n);
  const std::string csr = path("leaf-" + n + ".csr");
  const std::string ext = path("leaf-" + n + ".ext");
  const std::string out = path("leaf-" + n + ".pem");
  run({"req", "-new", "-key", key, "-subj", "/CN=" + commonName, "-out", csr});
  // The signing step does not take extensions from the request by default, so they are handed over
  // in a file of their own.
  const std::string extensions = "subjectAltName=" + joined(altNames) +
                                 "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
  g_file_set_contents(ext.c_str(), extensions.c_str(), -1, nullptr);
  run({"x509", "-req", "-in", csr, "-CA", issuer.certFile, "-CAkey", issuer.keyFile,
       "-CAcreateserial", "-days", "2", "-extfile", ext, "-out", out});
  return finish(out, key);
}

GTlsCertificate* TestPki::load(const TestCert& cert) {
  GError* error = nullptr;
  GTlsCertificate* c =
      cert.keyFile.empty()
          ? g_tls_certificate_new_from_file(cert.certFile.c_str(), &error)
          : g_tls_certificate_new_from_files(cert.certFile.c_str(), cert.keyFile.c_str(), &error);
  if (!c) {
    std::string why = error ? error->message : "unreadable";
    if (error) g_error_free(error);
    throw std::runtime_error("test pki: " + why);
  }
  return c;
}

std::string TestPki::der(const TestCert& cert) {
  // The empty key path makes load() read the certificate alone, so no private key is needed here.
  GTlsCertificate* c = load(TestCert{cert.certFile, {}, cert.pem});
  GByteArray* bytes = nullptr;
  g_object_get(c, "certificate", &bytes, nullptr);
  // DER is binary and may hold zero bytes, so the copy goes by length.
  std::string out(reinterpret_cast<const char*>(bytes->data), bytes->len);
  g_byte_array_unref(bytes);
  g_object_unref(c);
  return out;
}

}  // namespace quelvo::testing
