#pragma once
// The platform transport: one libsoup session (from HttpSessionFactory), asynchronous sends on the
// main context, stage limits on the scheduler's clock, cancellation with a reason, streaming, and
// the mapping of GResolver, GIO, GTls and libsoup errors onto the HTTP error taxonomy.
#include <gio/gio.h>

#include <functional>
#include <string>

#include "services/my_api/http/http_error.h"
#include "services/my_api/http/http_transport.h"

typedef struct _SoupSession SoupSession;

namespace quelvo {

class SoupTransport : public HttpTransport {
 public:
  // Decides on a server certificate that normal verification rejected (pins); without one such
  // a certificate is refused.
  using CertificateAcceptor = std::function<bool(
      const RequestOptions& request, GTlsCertificate* certificate, GTlsCertificateFlags errors)>;

  // Takes a reference on `session`; without one a new session is made.
  explicit SoupTransport(SoupSession* session = nullptr);
  ~SoupTransport() override;
  SoupTransport(const SoupTransport&) = delete;
  SoupTransport& operator=(const SoupTransport&) = delete;

  Task<HttpResponse> send(RequestPtr request) override;
  // Lets go of the session: idle connections close, requests in flight finish.
  void close() override;

  void setCertificateAcceptor(CertificateAcceptor acceptor) { acceptor_ = std::move(acceptor); }
  SoupSession* session() const { return session_; }

 private:
  SoupSession* session_;
  CertificateAcceptor acceptor_;
};

// Maps a GError of a failed exchange onto the taxonomy. `connected`: the connection stood (the
// failure came after it); `inTlsHandshake`: the TLS handshake had begun but not ended.
HttpClientError httpErrorFromGError(const GError* error, const RequestPtr& request, bool connected,
                                    bool inTlsHandshake);

}  // namespace quelvo
