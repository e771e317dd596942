/*
 * Checks which HTTPS servers are accepted once extra roots are added to a TLS trust context. One
 * test goes end to end: a loopback server presents a TestPki certificate, and trusted() reduces
 * the client's request to yes or no. The others count anchors or question the context's database
 * directly. Server and client share the test's main context, so a request advances only while the
 * loop runs. The session factory and the default anchors are process-wide, so TearDown resets
 * them.
 */
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <memory>

#include "endpoint_fixture.h"
#include "services/my_api/http/http_client.h"
#include "services/my_api/http/http_session_factory.h"
#include "services/my_api/http/soup_transport.h"
#include "services/my_api/tls_trust_anchors.h"
#include "test_pki.h"

namespace quelvo {
namespace {

using testing::TestCert;
using testing::TestPki;

// An HTTPS server on loopback, on the test's own main context, presenting `cert`.
class TlsServer {
 public:
  explicit TlsServer(const TestCert& cert) {
    GTlsCertificate* tls = TestPki::load(cert);
    server_ = soup_server_new("tls-certificate", tls, nullptr);
    g_object_unref(tls);
    soup_server_add_handler(
        server_, "/",
        +[](SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer) {
          static const char kBody[] = R"({"status":"success"})";
          // The body is static because the server refers to it without copying. The length leaves
          // out the closing zero byte.
          soup_server_message_set_response(msg, "application/json", SOUP_MEMORY_STATIC, kBody,
                                           sizeof kBody - 1);
          soup_server_message_set_status(msg, 200, nullptr);
        },
        nullptr, nullptr);
    GError* error = nullptr;
    GInetAddress* lo = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    // Port 0 lets the system choose a free port, which is read back below from the server's own
    // URIs.
    GSocketAddress* address = g_inet_socket_address_new(lo, 0);
    soup_server_listen(server_, address, SOUP_SERVER_LISTEN_HTTPS, &error);
    g_object_unref(address);
    g_object_unref(lo);
    if (error) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
    }
    GSList* uris = soup_server_get_uris(server_);
    // After a failed listen there may be no URI; the port is then 0, and the failure has already
    // been recorded above.
    port_ = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : 0;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  ~TlsServer() {
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/health"; }

 private:
  SoupServer* server_;
  int port_ = 0;
};

class TrustAnchorsTest : public testing::EndpointTest {
 protected:
  void TearDown() override {
    // A configurer may capture a test's locals by reference, as the first test does with its
    // context. Those are gone by now, so the factory is reset before other teardown work.
    HttpSessionFactory::resetForTest();
    TlsTrustAnchors::resetForTest();
    EndpointTest::TearDown();
  }
  // One request on a fresh session from the factory: answered, or refused as untrusted.
  bool trusted(const std::string& url) {
    HttpClient client(BaseOptions{}, std::make_shared<SoupTransport>());
    Task<HttpResponse> answer = client.get(url);
    EXPECT_TRUE(runMainLoopUntil([&] { return answer.done(); }));
    try {
      return answer.get().status == 200;
    } catch (const HttpClientError& e) {
      // Only a handshake failure counts as a refusal. Any other cause, such as a connection error,
      // fails the test instead of passing for "untrusted".
      EXPECT_EQ(e.cause().kind, CauseKind::TlsHandshake) << e.what();
      return false;
    }
  }
  TestPki pki;
};

TEST_F(TrustAnchorsTest, AServerSignedByAnAddedRootIsTrusted) {
  const TestCert root = pki.root("Quelvo Test Root");
  TlsServer server(pki.leaf(root, "127.0.0.1", {"IP:127.0.0.1"}));
  TlsTrustContext context;
  // Registered before the first request and bound by reference, so the root added later to the
  // same context reaches the next session too.
  HttpSessionFactory::addConfigurer([&](SoupSession* s) { context.configure(s); });
  EXPECT_FALSE(trusted(server.url()));
  EXPECT_EQ(TlsTrustAnchors::addTo(context, {root.pem}), 1u);
  EXPECT_TRUE(trusted(server.url()));

  // The root vouches for its own names only.
  TlsServer misnamed(pki.leaf(root, "other.test", {"DNS:other.test"}));
  EXPECT_FALSE(trusted(misnamed.url()));
  // And a self-signed server stays untrusted.
  TlsServer stranger(pki.selfSigned(pki.newKey("stranger"), "127.0.0.1", {"IP:127.0.0.1"}));
  EXPECT_FALSE(trusted(stranger.url()));
}

TEST_F(TrustAnchorsTest, TheBuiltInRootsAreAddedOnceAndARefusedOneIsSkipped) {
  TlsTrustContext context;
  const auto& roots = TlsTrustAnchors::builtIn();
  ASSERT_EQ(roots.size(), 4u);
  // Three real roots and one malformed text give 3. The bad one sits second, which shows that the
  // entries after it are still added.
  EXPECT_EQ(TlsTrustAnchors::addTo(context, {roots[0],
                                             "-----BEGIN CERTIFICATE-----\nnope\n"
                                             "-----END CERTIFICATE-----\n",
                                             roots[1], roots[2]}),
            3u);
  // Without a list the built-in roots are used: four of them, three already held, so 1 is new.
  EXPECT_EQ(TlsTrustAnchors::addTo(context), 1u) << "held ones are skipped";
  EXPECT_EQ(context.anchorCount(), 4u);

  TlsTrustAnchors::installIntoDefaultContext();
  // The second call must change nothing; the count below would otherwise pass 4.
  TlsTrustAnchors::installIntoDefaultContext();
  EXPECT_EQ(TlsTrustAnchors::defaultContext().anchorCount(), 4u);
  SoupSession* session = HttpSessionFactory::create();
  EXPECT_EQ(soup_session_get_tls_database(session), TlsTrustAnchors::defaultContext().database());
  g_object_unref(session);
}

TEST_F(TrustAnchorsTest, TheSystemStoreStillDecidesFirst) {
  // A chain the system knows nothing of, with no anchors: the system's own verdict stands.
  TlsTrustContext context;
  const TestCert cert = pki.selfSigned(pki.newKey("k"), "a.test", {"DNS:a.test"});
  GTlsCertificate* tls = TestPki::load(TestCert{cert.certFile, {}, cert.pem});
  GSocketConnectable* identity = g_network_address_new("a.test", 443);
  const auto flags = g_tls_database_verify_chain(
      context.database(), tls, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, identity, nullptr,
      G_TLS_DATABASE_VERIFY_NONE, nullptr, nullptr);
  // Tested as a bit, since the verdict may carry other flags too.
  EXPECT_TRUE(flags & G_TLS_CERTIFICATE_UNKNOWN_CA);
  // A self-signed certificate is its own issuer, so adding it as an anchor completes the chain.
  // The name matches the identity, and the verdict falls to 0, no complaint at all.
  EXPECT_EQ(TlsTrustAnchors::addTo(context, {cert.pem}), 1u);
  EXPECT_EQ(g_tls_database_verify_chain(context.database(), tls,
                                        G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, identity,
                                        nullptr, G_TLS_DATABASE_VERIFY_NONE, nullptr, nullptr),
            0);
  g_object_unref(identity);
  g_object_unref(tls);
}

}  // namespace
}  // namespace quelvo
