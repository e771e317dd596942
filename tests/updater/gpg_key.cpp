/*
 * Runs the real gpg in a home directory of its own to make an RSA signing key and detached
 * signatures. The constructor sets home_ first, since gpg() passes it to the program, then takes
 * the fingerprint and the bare public key body from gpg's output. sign() goes through the same
 * helper, and the destructor stops the agent and deletes the directory. Two free functions convert
 * between armour and binary packets.
 */
#include "gpg_key.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "foundation/base64.h"
#include "foundation/files.h"

namespace quelvo::testing {

namespace {
// The body of the first packet of a binary key export.
std::string firstPacketBody(const std::string& d) {
  const uint8_t c = uint8_t(d.at(0));
  size_t header = 0, length = 0;
  // Bit 0x40 marks the new packet format, where the first length octet tells how many follow.
  // Otherwise the low two bits do: 0x99 has 1 there, so two octets follow, and 0x01 0x0D gives a
  // 269-byte body after a 3-byte header.
  if (c & 0x40) {
    const uint8_t l = uint8_t(d.at(1));
    if (l < 192) {
      header = 2, length = l;
    } else if (l < 224) {
      header = 3, length = ((l - 192u) << 8) + uint8_t(d.at(2)) + 192;
    } else {
      header = 6;
      for (int i = 0; i < 4; ++i) length = (length << 8) | uint8_t(d.at(2 + i));
    }
  } else {
    const int n = (c & 3) == 0 ? 1 : (c & 3) == 1 ? 2 : 4;
    header = 1 + n;
    for (int i = 0; i < n; ++i) length = (length << 8) | uint8_t(d.at(1 + i));
  }
  return d.substr(header, length);
}
}  // namespace

const GpgKey& GpgKey::shared(int bits, int index) {
  static std::map<std::pair<int, int>, std::unique_ptr<GpgKey>> keys;
  auto& slot = keys[{bits, index}];
  // If key generation throws, the slot stays empty and the next call tries again. A finished key
  // lives until the process exits.
  if (!slot) slot = std::make_unique<GpgKey>(bits);
  return *slot;
}

GpgKey::GpgKey(int bits) {
  char tmpl[] = "/tmp/quelvo-gpg-XXXXXX";
  if (!g_mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
  home_ = tmpl;
  gpg({"--pinentry-mode", "loopback", "--passphrase", "", "--quick-gen-key",
       "Test Release <release@example.test>", "rsa" + std::to_string(bits), "sign", "never"});
  const std::string listing = gpg({"--with-colons", "--list-keys"});
  const auto at = listing.find("\nfpr:");
  if (at == std::string::npos) throw std::runtime_error("no fingerprint");
  // The record looks like "fpr:::::::::ABCD"; at + 5 is just past the first colon, and the empty
  // fields are skipped to reach the 40 hex digits.
  const auto start = listing.find_first_not_of(':', at + 5);
  fingerprint_ = listing.substr(start, 40);
  publicKeyBase64_ = base64Encode(firstPacketBody(gpg({"--export", fingerprint_})));
}

GpgKey::~GpgKey() {
  gchar* argv[] = {const_cast<gchar*>("gpgconf"), const_cast<gchar*>("--kill"),
                   const_cast<gchar*>("gpg-agent"), nullptr};
  // The environment tells gpgconf which home is meant. The agent is stopped before the directory
  // it works in is removed.
  gchar** envp = g_environ_setenv(g_get_environ(), "GNUPGHOME", home_.c_str(), TRUE);
  g_spawn_sync(
      nullptr, argv, envp,
      GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  g_strfreev(envp);
  gchar* rm[] = {const_cast<gchar*>("rm"), const_cast<gchar*>("-rf"),
                 const_cast<gchar*>(home_.c_str()), nullptr};
  g_spawn_sync(nullptr, rm, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
               nullptr, nullptr);
}

std::string GpgKey::gpg(const std::vector<std::string>& args) const {
  std::vector<gchar*> argv{const_cast<gchar*>("gpg"), const_cast<gchar*>("--batch"),
                           const_cast<gchar*>("--quiet"), const_cast<gchar*>("--homedir"),
                           const_cast<gchar*>(home_.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<gchar*>(a.c_str()));
  argv.push_back(nullptr);
  gint status = 0;
  GError* error = nullptr;
  // Standard output may be binary: read it through a pipe of our own.
  gint outFd = -1;
  GPid pid;
  // Without DO_NOT_REAP_CHILD GLib would collect the child itself and waitpid could not get its
  // exit status.
  if (!g_spawn_async_with_pipes(
          nullptr, argv.data(), nullptr,
          GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDERR_TO_DEV_NULL),
          nullptr, nullptr, &pid, nullptr, &outFd, nullptr, &error)) {
    std::string m = error->message;
    g_error_free(error);
    throw std::runtime_error("gpg: " + m);
  }
  std::string output;
  char buf[4096];
  // Reading to the end comes before waitpid: gpg would block on a full pipe that nobody drains,
  // and the wait would not end.
  for (;;) {
    const ssize_t n = read(outFd, buf, sizeof buf);
    if (n <= 0) break;
    output.append(buf, size_t(n));
  }
  close(outFd);
  waitpid(pid, &status, 0);
  g_spawn_close_pid(pid);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("gpg failed");
  return output;
}

std::string GpgKey::sign(const std::string& document, const std::string& digest,
                         bool textMode) const {
  const std::string doc = home_ + "/document";
  // Calls on one key reuse this path, so they must not overlap.
  if (!atomicReplace(doc, document, {})) throw std::runtime_error("write document");
  std::vector<std::string> args{"--yes", "--armor", "--digest-algo", digest, "-u", fingerprint_};
  if (textMode) args.push_back("--textmode");
  args.insert(args.end(), {"--output", "-", "--detach-sign", doc});
  return gpg(args);
}

std::string dearmorForTest(const std::string& armor) {
  std::string data;
  size_t pos = armor.find("\n\n");
  if (pos == std::string::npos) throw std::runtime_error("no armour body");
  pos += 2;
  for (;;) {
    size_t end = armor.find('\n', pos);
    std::string line = armor.substr(pos, end - pos);
    // A '=' line is the armour checksum and '-' starts the tail; neither is data.
    if (line.empty() || line[0] == '=' || line[0] == '-') break;
    data += line;
    pos = end + 1;
  }
  return base64Decode(data).value();
}

std::string armorForTest(const std::string& packets) {
  std::string b64 = base64Encode(packets);
  std::string out = "-----BEGIN PGP SIGNATURE-----\n\n";
  // No checksum line is written. 100 characters become lines of 64 and 36, as substr stops at the
  // end.
  for (size_t i = 0; i < b64.size(); i += 64) out += b64.substr(i, 64) + "\n";
  return out + "-----END PGP SIGNATURE-----\n";
}

}  // namespace quelvo::testing
