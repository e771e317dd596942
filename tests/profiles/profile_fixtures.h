#pragma once
// Small profile texts and records for the profile rule tests.
#include <string>

#include "foundation/base64.h"
#include "models/active_service.h"
#include "models/service_protocol.h"

namespace quelvo::testing {

// A well-formed 32-byte key in standard base64, distinct per seed character.
inline std::string wgKey(char seed) { return base64Encode(std::string(32, seed)); }

inline std::string wireGuardProfile(const std::string& extraInterface = "",
                                    const std::string& extraPeer = "",
                                    const std::string& address = "10.8.0.2/32") {
  return "[Interface]\nPrivateKey = " + wgKey('a') + "\nAddress = " + address + "\n" +
         extraInterface + "\n[Peer]\nPublicKey = " + wgKey('b') +
         "\nEndpoint = 203.0.113.1:51820\nAllowedIPs = 0.0.0.0/0, ::/0\n" + extraPeer;
}

// A profile of the obfuscated variant that every rule accepts; `interfaceLines` replace the
// defaults they name by being read later.
inline std::string quelvoProfile(const std::string& interfaceLines = "",
                                 const std::string& peerLines = "") {
  return "[Interface]\nPrivateKey = " + wgKey('a') +
         "\nAddress = 10.8.0.2/32\nHeaderProtectionKey = " + wgKey('c') +
         "\nS1 = 20\nS2 = 30\nS3 = 40\nS4 = 50\nH1 = 1-4\nH2 = 5-8\nH3 = 9\nH4 = 100-200\n" +
         interfaceLines + "\n[Peer]\nPublicKey = " + wgKey('b') +
         "\nEndpoint = 203.0.113.1:51820\nAllowedIPs = 0.0.0.0/0\n" + peerLines;
}

inline ServiceProtocol record(const std::string& id, ServiceProtocol::Artefacts artefacts) {
  ServiceProtocol p;
  p.id = id;
  p.name = id;
  p.artefacts = std::move(artefacts);
  return p;
}

inline ActiveService service(std::vector<ServiceProtocol> protocols,
                             std::string vpnTier = "personal",
                             std::optional<std::string> configBase64 = std::nullopt) {
  ActiveServiceFields f;
  f.id = "1485";
  f.location = "Amsterdam, Netherlands";
  f.vpnTier = std::move(vpnTier);
  f.protocols = std::move(protocols);
  f.configBase64 = std::move(configBase64);
  return ActiveService(std::move(f));
}

inline std::string b64(const std::string& text) { return base64Encode(text); }

// Two self-signed test certificates (throw-away keys).
inline const std::string kCertificateA =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBeTCCAR+gAwIBAgIUIYU+R6IlMTe/5AZxPqjWGA5eZfUwCgYIKoZIzj0EAwIw\n"
    "ETEPMA0GA1UEAwwGdGVzdC1hMCAXDTI2MTIxOTEyNTMwM1oYDzIxMjYxMTI1MTI1\n"
    "MzAzWjARMQ8wDQYDVQQDDAZ0ZXN0LWEwWTATBgcqhkjOPQIBBggqhkjOPQMBBwNC\n"
    "AAQFLz6/GHVFUdfaUm40A+ut9WqijMfQR4sCnxLx0r9gS3wdwI1DRz+7DdchOW1Z\n"
    "dCojlhUFuG+W7Q5qPMbEmoQQo1MwUTAdBgNVHQ4EFgQUBAkYu4V91Y95iSlRGVDp\n"
    "Kd/PTvkwHwYDVR0jBBgwFoAUBAkYu4V91Y95iSlRGVDpKd/PTvkwDwYDVR0TAQH/\n"
    "BAUwAwEB/zAKBggqhkjOPQQDAgNIADBFAiBXiRNr0qPfKN2FkrZgRx+v0o24BTNg\n"
    "+KL2t4JN1FJjCAIhALETXUKQdpI5eUAiUNmrlax+2fRuvApR7GwKImwIRHvA\n"
    "-----END CERTIFICATE-----\n";
inline const std::string kCertificateB =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBeDCCAR+gAwIBAgIUI4k5wwOTa+HO1JjE+KNFvipve8QwCgYIKoZIzj0EAwIw\n"
    "ETEPMA0GA1UEAwwGdGVzdC1iMCAXDTI2MTIxOTEyNTMwM1oYDzIxMjYxMTI1MTI1\n"
    "MzAzWjARMQ8wDQYDVQQDDAZ0ZXN0LWIwWTATBgcqhkjOPQIBBggqhkjOPQMBBwNC\n"
    "AASGfuAQeMDLA62a8XgVZyiZ+J9w59nPQQidJCigNMOxJKePJCC2VSGMejYoxdkY\n"
    "WGE+e2HlG2N7cG4cW0vlnnR5o1MwUTAdBgNVHQ4EFgQUNHZqA5lcAmDoufFNRqla\n"
    "vjTjPVkwHwYDVR0jBBgwFoAUNHZqA5lcAmDoufFNRqlavjTjPVkwDwYDVR0TAQH/\n"
    "BAUwAwEB/zAKBggqhkjOPQQDAgNHADBEAiBmRwTMbLNXuCjhaQmR0oJczTGp9g6r\n"
    "hBC809oUXMbrWwIgF1IMzy5crxFCwdg8SOPCA9/8d/qY8vkvUnTFwZbjPTk=\n"
    "-----END CERTIFICATE-----\n";

// An OpenVPN profile the safe-profile rule accepts; `extra` lines go before the blocks.
inline std::string openVpnProfile(const std::string& extra = "") {
  return "client\ndev tun\nproto udp\nremote vpn.example.com 1194\n" + extra + "<ca>\n" +
         kCertificateA + "</ca>\n<cert>\n" + kCertificateB +
         "</cert>\n<key>\nkey material\n</key>\n";
}

}  // namespace quelvo::testing
