#pragma once
// Keys and certificates made with openssl at test time in a private temporary folder: a root and
// leaves it signs, self-signed certificates for given names, and version 1 certificates.
#include <string>
#include <vector>

typedef struct _GTlsCertificate GTlsCertificate;

namespace quelvo::testing {

struct TestCert {
  std::string certFile;
  std::string keyFile;
  std::string pem;
};

class TestPki {
 public:
  TestPki();  // throws std::runtime_error when openssl is missing or fails
  ~TestPki();
  TestPki(const TestPki&) = delete;
  TestPki& operator=(const TestPki&) = delete;

  // A new EC P-256 key; answers its file.
  std::string newKey(const std::string& name);
  // Self-signed, version 3, with subjectAltName entries such as "DNS:a.test" or "IP:127.0.0.1".
  TestCert selfSigned(const std::string& key, const std::string& commonName,
                      const std::vector<std::string>& altNames);
  // Self-signed, version 1 (no extensions at all).
  TestCert selfSignedV1(const std::string& key, const std::string& commonName);
  // A certificate authority and a server certificate it signs.
  TestCert root(const std::string& commonName);
  TestCert leaf(const TestCert& issuer, const std::string& commonName,
                const std::vector<std::string>& altNames);

  // The certificate (with its key when it has one); the caller owns the reference.
  static GTlsCertificate* load(const TestCert& cert);
  // The DER bytes of a PEM certificate.
  static std::string der(const TestCert& cert);

 private:
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void run(const std::vector<std::string>& args) const;
  TestCert finish(const std::string& certFile, const std::string& keyFile) const;

  std::string dir_;
  int serial_ = 0;
};

}  // namespace quelvo::testing
