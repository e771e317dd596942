/*
 * Extends the system's certificate roots with added ones for libsoup sessions. A context owns a
 * custom GTlsDatabase and shares its anchor list with it; verification asks the system first and
 * turns to the anchors only when the authority is unknown. Because the list is shared and copied
 * under a lock for each such check, an anchor added later counts for following handshakes without
 * configuring the session again. installIntoDefaultContext fills the process-wide context once and
 * registers a configurer that puts its database on sessions.
 */
#include "services/my_api/tls_trust_anchors.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <mutex>

#include "foundation/dev_overrides.h"
#include "foundation/log.h"
#include "services/my_api/http/http_session_factory.h"
#include "utils/process_instance.h"

namespace quelvo {

namespace {
constexpr Logger kTlsTrustAnchorsLog("TlsTrustAnchors");
}  // namespace

// Read on TLS handshake threads, written on the main loop.
struct TlsTrustContext::Anchors {
  mutable std::mutex mutex;
  // Holds one reference per certificate, released in the destructor.
  std::vector<GTlsCertificate*> certificates;

  ~Anchors() {
    for (auto* c : certificates) g_object_unref(c);
  }
  // Copies the list with an extra reference on each certificate, so verification runs without
  // holding the mutex. Those references belong to the caller.
  std::vector<GTlsCertificate*> snapshot() const {
    std::lock_guard lock(mutex);
    std::vector<GTlsCertificate*> out;
    for (auto* c : certificates) out.push_back(G_TLS_CERTIFICATE(g_object_ref(c)));
    return out;
  }
};

}  // namespace quelvo

// A GTlsDatabase that asks the system database first and, when that knows no authority for the
// chain, each added anchor.
extern "C" {
typedef struct {
  // Has to stay the first member: GObject treats a pointer to this struct as a pointer to its
  // parent.
  GTlsDatabase parent;
  // The system's database, read on first use: loading the TLS backend and parsing the system's
  // roots costs more than a start's first window, and no handshake happens before it.
  GTlsDatabase* system;
  // The g_once_init guard for `system`: 0 until the first read is finished, then 1.
  gsize systemRead;
  gboolean withSystem;
  // A heap-allocated shared_ptr, because GObject allocates this struct as plain memory and runs no
  // C++ constructors or destructors. It keeps the anchors alive for a session that still holds the
  // database after its TlsTrustContext is gone.
  std::shared_ptr<quelvo::TlsTrustContext::Anchors>* anchors;
} QuelvoTrustDatabase;

typedef struct {
  GTlsDatabaseClass parent_class;
} QuelvoTrustDatabaseClass;
}

// Generates the get_type function and the parent class pointer, and expects the init and
// class_init functions below under exactly these names.
G_DEFINE_TYPE(QuelvoTrustDatabase, quelvo_trust_database, G_TYPE_TLS_DATABASE)

namespace {

QuelvoTrustDatabase* asTrust(GTlsDatabase* db) {
  return reinterpret_cast<QuelvoTrustDatabase*>(db);
}

// Handshake threads may ask at once: the first reads it, the others wait for it.
GTlsDatabase* systemOf(QuelvoTrustDatabase* self) {
  // withSystem is looked at only inside this one-time block, so changing it after the first call
  // has no effect.
  if (g_once_init_enter(&self->systemRead)) {
    GTlsBackend* backend = self->withSystem ? g_tls_backend_get_default() : nullptr;
    self->system = backend ? g_tls_backend_get_default_database(backend) : nullptr;
    // The value must not be zero, as zero means not yet initialised. A missing system database
    // also counts as read, so null is remembered and not asked for again.
    g_once_init_leave(&self->systemRead, 1);
  }
  return self->system;
}

// Starts from "unknown authority", so a context without the system database goes straight on to
// its anchors.
GTlsCertificateFlags trustVerifyChain(GTlsDatabase* db, GTlsCertificate* chain,
                                      const gchar* purpose, GSocketConnectable* identity,
                                      GTlsInteraction* interaction, GTlsDatabaseVerifyFlags flags,
                                      GCancellable* cancellable, GError** error) {
  auto* self = asTrust(db);
  GTlsCertificateFlags result = G_TLS_CERTIFICATE_UNKNOWN_CA;
  if (GTlsDatabase* system = systemOf(self)) {
    GError* local = nullptr;
    result = g_tls_database_verify_chain(system, chain, purpose, identity, interaction, flags,
                                         cancellable, &local);
    // A failure to carry out the check, cancellation for instance, is passed on and the anchors
    // are not tried.
    if (local) {
      g_propagate_error(error, local);
      return result;
    }
  }
  // The system's word is final once it knows the authority. An expired certificate from a known
  // root returns here with its expired flag, and no anchor can overrule it.
  if (!(result & G_TLS_CERTIFICATE_UNKNOWN_CA)) return result;
  for (GTlsCertificate* anchor : (*self->anchors)->snapshot()) {
    const GTlsCertificateFlags byAnchor = g_tls_certificate_verify(chain, identity, anchor);
    g_object_unref(anchor);
    // The first anchor that recognises the chain decides, and its other flags are returned too: a
    // wrong host name or an expired date still fails under an added root.
    if (!(byAnchor & G_TLS_CERTIFICATE_UNKNOWN_CA)) return byAnchor;
  }
  return result;
}

// This and the three lookups below are answered by the system database alone; added anchors get no
// handles and aren't found by lookups. Without a system database they return null and leave
// `error` unset.
gchar* trustCreateHandle(GTlsDatabase* db, GTlsCertificate* certificate) {
  GTlsDatabase* system = systemOf(asTrust(db));
  return system ? g_tls_database_create_certificate_handle(system, certificate) : nullptr;
}

GTlsCertificate* trustLookupForHandle(GTlsDatabase* db, const gchar* handle,
                                      GTlsInteraction* interaction, GTlsDatabaseLookupFlags flags,
                                      GCancellable* cancellable, GError** error) {
  GTlsDatabase* system = systemOf(asTrust(db));
  return system ? g_tls_database_lookup_certificate_for_handle(system, handle, interaction, flags,
                                                               cancellable, error)
                : nullptr;
}

GTlsCertificate* trustLookupIssuer(GTlsDatabase* db, GTlsCertificate* certificate,
                                   GTlsInteraction* interaction, GTlsDatabaseLookupFlags flags,
                                   GCancellable* cancellable, GError** error) {
  GTlsDatabase* system = systemOf(asTrust(db));
  return system ? g_tls_database_lookup_certificate_issuer(system, certificate, interaction, flags,
                                                           cancellable, error)
                : nullptr;
}

GList* trustLookupIssuedBy(GTlsDatabase* db, GByteArray* issuer, GTlsInteraction* interaction,
                           GTlsDatabaseLookupFlags flags, GCancellable* cancellable,
                           GError** error) {
  GTlsDatabase* system = systemOf(asTrust(db));
  return system ? g_tls_database_lookup_certificates_issued_by(system, issuer, interaction, flags,
                                                               cancellable, error)
                : nullptr;
}

}  // namespace

static void quelvo_trust_database_finalize(GObject* object) {
  auto* self = reinterpret_cast<QuelvoTrustDatabase*>(object);
  if (self->system) g_object_unref(self->system);
  // Drops only this database's share; the anchors go when the context has let go of them as well.
  delete self->anchors;
  // Last, because the parent's finalize ends the object's life and the fields above must be
  // released before that.
  G_OBJECT_CLASS(quelvo_trust_database_parent_class)->finalize(object);
}

static void quelvo_trust_database_class_init(QuelvoTrustDatabaseClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = quelvo_trust_database_finalize;
  GTlsDatabaseClass* db = G_TLS_DATABASE_CLASS(klass);
  db->verify_chain = trustVerifyChain;
  db->create_certificate_handle = trustCreateHandle;
  db->lookup_certificate_for_handle = trustLookupForHandle;
  db->lookup_certificate_issuer = trustLookupIssuer;
  db->lookup_certificates_issued_by = trustLookupIssuedBy;
}

// Runs inside g_object_new, before the TlsTrustContext constructor fills in withSystem and
// anchors.
static void quelvo_trust_database_init(QuelvoTrustDatabase* self) {
  self->system = nullptr;
  self->systemRead = 0;
  self->withSystem = TRUE;
  self->anchors = nullptr;
}

namespace quelvo {

TlsTrustContext::TlsTrustContext(bool withSystem) : anchors_(std::make_shared<Anchors>()) {
  auto* db =
      static_cast<QuelvoTrustDatabase*>(g_object_new(quelvo_trust_database_get_type(), nullptr));
  // Both fields are set before the database is given to any session, since a handshake reads them
  // without a lock.
  db->withSystem = withSystem;
  db->anchors = new std::shared_ptr<Anchors>(anchors_);
  database_ = G_TLS_DATABASE(db);
}

// Releases the context's own reference; a session configured with the database holds another.
TlsTrustContext::~TlsTrustContext() { g_object_unref(database_); }

// Returns false for an unreadable certificate and for one already held, with the reason in `error`
// when the caller gave one.
bool TlsTrustContext::addTrustedCertificate(std::string_view pem, std::string* error) {
  // The copy supplies the ending zero byte that a length of -1 relies on; a string_view doesn't
  // promise one.
  const std::string text(pem);
  GError* failure = nullptr;
  GTlsCertificate* certificate = g_tls_certificate_new_from_pem(text.c_str(), -1, &failure);
  if (!certificate) {
    if (error) *error = failure ? failure->message : "unreadable certificate";
    if (failure) g_error_free(failure);
    return false;
  }
  // Held over both the duplicate search and the insertion, so no equal certificate can slip in
  // between.
  std::lock_guard lock(anchors_->mutex);
  for (auto* held : anchors_->certificates) {
    if (g_tls_certificate_is_same(held, certificate)) {
      g_object_unref(certificate);
      if (error) *error = "certificate already trusted";
      return false;
    }
  }
  // The list takes over the reference returned by the parser, so there is no unref on this path.
  anchors_->certificates.push_back(certificate);
  return true;
}

// Makes a context that leaves the system's roots out. Certificates that can't be read are skipped,
// and null is returned when none remain, so callers have to test the result.
std::unique_ptr<TlsTrustContext> TlsTrustContext::anchorsOnly(
    const std::vector<std::string>& pems) {
  auto context = std::make_unique<TlsTrustContext>(false);
  for (const auto& pem : pems) context->addTrustedCertificate(pem);
  if (context->anchorCount() == 0) return nullptr;
  return context;
}

size_t TlsTrustContext::anchorCount() const {
  std::lock_guard lock(anchors_->mutex);
  return anchors_->certificates.size();
}

void TlsTrustContext::configure(SoupSession* session) const {
  soup_session_set_tls_database(session, database_);
}

// Counts only new anchors: three certificates of which one is a duplicate give 2, and the skipped
// one is logged.
size_t TlsTrustAnchors::addTo(TlsTrustContext& context,
                              const std::vector<std::string_view>& certificates) {
  size_t added = 0;
  for (const auto& pem : certificates) {
    std::string error;
    if (context.addTrustedCertificate(pem, &error)) {
      ++added;
    } else {
      kTlsTrustAnchorsLog.debug("trust anchor skipped: {}", error);
    }
  }
  return added;
}

namespace {
bool& installed() {
  static bool flag = false;
  return flag;
}
}  // namespace

TlsTrustContext& TlsTrustAnchors::defaultContext() { return processInstance<TlsTrustContext>(); }

// Development builds only: the roots of a local simulator (its HTTPS probe base), one PEM file.
static void addExtraRoots(TlsTrustContext& context) {
  const char* file = developmentOverride("QUELVO_EXTRA_ROOTS_FILE");
  // Unset and empty both mean that there are no extra roots.
  if (!file || !*file) return;
  gchar* text = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(file, &text, &length, &error)) {
    kTlsTrustAnchorsLog.warn("extra roots not read: {}", error->message);
    g_error_free(error);
    return;
  }
  std::string refused;
  // The certificate text is copied inside the call, so the buffer can be freed right after it,
  // whether or not the certificate was accepted.
  if (!context.addTrustedCertificate(std::string_view(text, length), &refused))
    kTlsTrustAnchorsLog.warn("extra roots not added: {}", refused);
  g_free(text);
}

void TlsTrustAnchors::installIntoDefaultContext() {
  // A second call would register another configurer, so the flag lets only the first one through.
  if (installed()) return;
  installed() = true;
  addTo(defaultContext());
  addExtraRoots(defaultContext());
  // Looks the context up each time it runs and captures no reference, which could dangle once
  // resetForTest has dropped the context.
  HttpSessionFactory::addConfigurer(
      [](SoupSession* session) { defaultContext().configure(session); });
}

// Clears the flag together with the context, so the next install fills a new one and doesn't
// return early.
void TlsTrustAnchors::resetForTest() {
  installed() = false;
  processSlot<TlsTrustContext>().reset();
}

}  // namespace quelvo
