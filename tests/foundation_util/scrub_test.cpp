#include "foundation/scrub.h"

#include <gtest/gtest.h>

namespace quelvo {
namespace {

struct ScrubCase {
  const char* input;
  const char* expected;
};

TEST(Scrubber, RemovesSecretsAndKeepsTheRest) {
  const ScrubCase cases[] = {
      // e-mail addresses
      {"sign-in failed for jane.doe+vpn@mail.example.co.uk today",
       "sign-in failed for <email> today"},
      {"user=Joe@Example.COM", "user=<email>"},
      // bearer values
      {"Authorization: Bearer abc.DEF-123_x~+/==", "Authorization: Bearer <redacted>"},
      {"header bearer\tXYZ", "header bearer\t<redacted>"},
      {"bearer token=abc123secret", "bearer <redacted>"},
      {"auth scheme bearer\nnext line",
       "auth scheme bearer\nnext line"},  // the value is on its line
      {"Authorization: Bearer password=hunter2", "Authorization: Bearer <redacted>"},
      {R"({"Authorization":"Bearer a.b-c","n":1})",
       R"({"Authorization":"Bearer <redacted>","n":1})"},
      {R"({\"Authorization\":\"Bearer a.b\"})", R"({\"Authorization\":\"Bearer <redacted>\"})"},
      // values after token, key, password, secret in their usual forms
      {"token=abc123", "token=<redacted>"},
      {"GET /x?access_token=aaa&page=2", "GET /x?access_token=<redacted>&page=2"},
      {"refresh_token: r-1.2 then", "refresh_token: <redacted> then"},
      // the value goes, the words around it stay
      {"keychain read failed for refresh_token: <redacted> locked",
       "keychain read failed for refresh_token: <redacted> locked"},
      {"keychain read failed for refresh_token: s3cr3t locked",
       "keychain read failed for refresh_token: <redacted> locked"},
      {"no password:\nkeychain locked", "no password:\nkeychain locked"},
      {"token='unclosed and more words", "token='unclosed and more words"},
      {R"({"password":"p\"w d","email_ok":true})", R"({"password":"<redacted>","email_ok":true})"},
      {R"({"Refresh_Token" : "x", "n": 1})", R"({"Refresh_Token" : "<redacted>", "n": 1})"},
      {R"(body {\"api_key\":\"zz\"})", R"(body {\"api_key\":\"<redacted>\"})"},
      {"client_secret='s e c'", "client_secret='<redacted>'"},
      {"PrivateKey = AAAA, next", "PrivateKey = <redacted>, next"},
      {"X-API-KEY: k1; other: 2", "X-API-KEY: <redacted>; other: 2"},
      {"secret_value=1 secrets=2 passwd=3",
       "secret_value=<redacted> secrets=<redacted> passwd=<redacted>"},
      {R"("pin_key": 12345)", R"("pin_key": <redacted>)"},
      {R"({"tokens":["a","b"],"n":1})", R"({"tokens":[<redacted>],"n":1})"},
      // long opaque runs: JWTs, hex digests, random base64
      {"jwt eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOjF9.c2ln end", "jwt <redacted> end"},
      {"sha 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08", "sha <redacted>"},
      {"blob Q2hlY2sgdGhpcyBvdXQhIEl0J3MgYSB0ZXN0Lg==.", "blob <redacted>."},
      {"k7f3q9z2m4x8c1v6b5n0a2s4d6f8g0h1j3", "<redacted>"},
      // what must stay readable
      {"request 123e4567-e89b-12d3-a456-426614174000 failed",
       "request 123e4567-e89b-12d3-a456-426614174000 failed"},
      {"quelvo_desktop_release_build_2024_x86_64_linux",
       "quelvo_desktop_release_build_2024_x86_64_linux"},
      {"Donaudampfschifffahrtsgesellschaftskapitaen",
       "Donaudampfschifffahrtsgesellschaftskapitaen"},
      {"keyboard layout us, monkeys are fine", "keyboard layout us, monkeys are fine"},
      {"token refresh failed: timeout", "token refresh failed: timeout"},
      {"[API] GET /account/info 200 in 35 ms", "[API] GET /account/info 200 in 35 ms"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scrubText(c.input), c.expected) << "input: " << c.input;
  }
}

TEST(Scrubber, IsIdempotentAndSurvivesInvalidUtf8) {
  const std::string once = scrubText("token=abc mail a@b.io Bearer q eyJa.eyJb.c");
  EXPECT_EQ(scrubText(once), once);

  // A broken byte sequence must not make the scrubber give up and pass the secret through.
  const std::string broken = std::string("\xff\xfe password=hunter2 \xc3");
  EXPECT_EQ(scrubText(broken), std::string("\xff\xfe password=<redacted> \xc3"));
}

// Backend and daemon error texts of any size reach the scrubber; it must not backtrack over
// them. Timing lives in tools/scrub-bench; this only has to finish.
TEST(Scrubber, ScrubsLongHostileTextsInOnePass) {
  const std::string dots(1 << 20, '.');
  EXPECT_EQ(scrubText(dots + " token=abc123"), dots + " token=<redacted>");
  EXPECT_EQ(scrubText(dots + "token=abc123"), dots + "token=<redacted>");
  const std::string letters(1 << 20, 'x');  // not hex: no opaque run
  EXPECT_EQ(scrubText(letters + "@" + letters), letters + "@" + letters);
  EXPECT_EQ(scrubText(letters + "@mail.example"), "<email>");
  std::string quotes;
  for (int i = 0; i < 50000; ++i) quotes += "key=\"x key='y [";
  EXPECT_FALSE(scrubText(quotes).empty());
  std::string jwts;
  for (int i = 0; i < 50000; ++i) jwts += "eyJ-";
  EXPECT_EQ(scrubText(jwts), jwts);
}

}  // namespace
}  // namespace quelvo
