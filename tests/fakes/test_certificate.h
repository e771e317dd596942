// A self-signed certificate for 127.0.0.1 (or another IPv4 address) and localhost, made fresh at
// run time with openssl.
#pragma once

#include <string>

namespace quelvo::fakes {

class TestCertificate {
 public:
  // Throws std::runtime_error when openssl is missing or fails.
  TestCertificate();
  explicit TestCertificate(const std::string& ipv4);
  ~TestCertificate();
  TestCertificate(const TestCertificate&) = delete;
  TestCertificate& operator=(const TestCertificate&) = delete;

  const std::string& certificatePem() const { return certPem_; }
  const std::string& privateKeyPem() const { return keyPem_; }
  // Files that live as long as this object (a client's CA file, for example).
  const std::string& certificateFile() const { return certFile_; }
  const std::string& privateKeyFile() const { return keyFile_; }

 private:
  std::string dir_, certFile_, keyFile_, certPem_, keyPem_;
};

}  // namespace quelvo::fakes
