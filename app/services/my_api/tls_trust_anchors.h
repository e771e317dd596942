#pragma once
// The application's own root certificates, trusted beside the system's store. GIO has no
// mutable process-wide trust store, so the "default context" is a TLS database of our own
// (TlsTrustContext: the system database first, then the added anchors) that every libsoup
// session gets through HttpSessionFactory.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GTlsDatabase GTlsDatabase;
typedef struct _SoupSession SoupSession;

namespace quelvo {

class TlsTrustContext {
 public:
  // `withSystem` false: only the added anchors are trusted, never the system's store.
  explicit TlsTrustContext(bool withSystem = true);
  ~TlsTrustContext();
  TlsTrustContext(const TlsTrustContext&) = delete;
  TlsTrustContext& operator=(const TlsTrustContext&) = delete;

  // Trusts one more root (PEM). False, and `error` set, when it does not read or is held already.
  bool addTrustedCertificate(std::string_view pem, std::string* error = nullptr);
  size_t anchorCount() const;
  GTlsDatabase* database() const { return database_; }
  // Makes the session verify against this context.
  void configure(SoupSession* session) const;
  // A context that trusts nothing but these certificates (PEM); none is read: nullptr.
  static std::unique_ptr<TlsTrustContext> anchorsOnly(const std::vector<std::string>& pems);

  struct Anchors;

 private:
  std::shared_ptr<Anchors> anchors_;
  GTlsDatabase* database_;
};

class TlsTrustAnchors {
 public:
  // GTS Root R1, ISRG Root X2, GTS Root R4, ISRG Root X1 (PEM).
  static const std::vector<std::string_view>& builtIn();
  // Adds each certificate in turn, skipping one the context refuses; answers how many were added.
  static size_t addTo(TlsTrustContext& context,
                      const std::vector<std::string_view>& certificates = builtIn());
  // Once per process: the built-in anchors into the default context, and the default context
  // into every session made from now on.
  static void installIntoDefaultContext();
  static TlsTrustContext& defaultContext();
  // Tests: the next install runs again (on a fresh default context).
  static void resetForTest();
};

}  // namespace quelvo
