#include "http/auth/auth_state.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/base64.h"
#include "http/auth/sspi_state.h"
#include "support/hex.h"

namespace corvane::auth {
namespace {

using Lines = std::vector<std::string>;

// A type 2 message: flags 0x00088205, server challenge, no target fields.
const std::string kNtlmChallenge("NTLMSSP\0\2\0\0\0\0\0\0\0\0\0\0\0\x05\x82\x08\0\x01\x23\x45\x67\x89\xab\xcd\xef", 32);

class AuthStateTest : public ::testing::Test {
 protected:
  AuthStateTest() {
    state.tickCount = [] { return 0x3b114f0au; };  // the cnonce "0a4f113b" of the RFC 2617 example
    state.perObjectValue = 0;
    request.method = "GET";
    request.uri = "/dir/index.html";
    request.host = "www.example.com";
    request.proxyHost = "proxy.example.com";
    request.proxyPort = 8080;
    request.useSystemSspi = false;
  }
  // The message of an NTLM token after its scheme word.
  static std::string Token(std::string_view value, std::string_view word) {
    EXPECT_EQ(value.substr(0, word.size() + 1), std::string(word) + " ");
    std::string bytes;
    EXPECT_TRUE(Base64Decode(value.substr(word.size() + 1), bytes));
    return bytes;
  }
  // user|authorization|challenge token|, then the same of the proxy.
  static std::string Fields(const AuthState& s) {
    std::string out;
    for (const ByteBuffer* f : {&s.user, &s.authorization, &s.serverChallengeToken, &s.proxyUser,
                                &s.proxyAuthorization, &s.proxyChallengeToken}) {
      out.append(f->view()).append("|");
    }
    return out;
  }
  std::pair<AuthRetry, int> Answer(int status) {
    const AuthRetryResult r = AnswerChallenge(state, status, request, log);
    return {r.action, r.code};
  }

  AuthState state;
  AuthRequest request;
  Lines lines;
  AuthLogFn log = [this](std::string_view line) { lines.emplace_back(line); };
};

TEST_F(AuthStateTest, BasicValuesAreBuiltByTheSetters) {
  ASSERT_EQ(BuildAuthorization(state, request, true, log), 0);  // without credentials: the empty value
  ASSERT_EQ(SetUser(state, "Aladdin", request, log), 0);
  ASSERT_EQ(SetPassword(state, "open sesame", request, log), 0);
  EXPECT_EQ(state.authorization.view(), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");  // RFC 7617 2
  ASSERT_EQ(BuildAuthorization(state, request, true, log), 0);
  EXPECT_EQ(lines,
            (Lines{"Authorization: ", "AuthScheme: Basic", "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="}));

  lines.clear();
  ASSERT_EQ(SetProxyUser(state, "pu", request, log), 0);  // the proxy setters log the scheme too
  ASSERT_EQ(SetProxyPassword(state, "secret", request, log), 0);
  ASSERT_EQ(BuildProxyAuthorization(state, request, true, log), 0);
  EXPECT_EQ(lines, (Lines{"Proxy AuthScheme: Basic", "Proxy AuthScheme: Basic", "Proxy AuthScheme: Basic",
                          "Authorization: Basic cHU6c2VjcmV0",
                          "Authenticating to Proxy: Server 'proxy.example.com' on port 8080 with AuthScheme Basic. "
                          "User:'pu', Password:'xxxxxx'"}));
  EXPECT_EQ(Answer(401).first, AuthRetry::notHandled);
  EXPECT_EQ(Answer(407).first, AuthRetry::notHandled);  // Basic is never answered
}

// Of several challenges the last Digest one counts, each side keeping its own.
TEST_F(AuthStateTest, DigestIsAnsweredOncePerTransaction) {
  SetAuthScheme(state, authDigest);
  SetProxyAuthScheme(state, authDigest);
  SetUser(state, "Mufasa", request, log);
  SetPassword(state, "Circle Of Life", request, log);
  state.proxyUser.Assign("Mufasa");
  TakeWwwAuthenticate(state, "Basic realm=\"b\", Digest realm=\"first\", nonce=\"1\"");
  TakeWwwAuthenticate(state,
                      "Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
                      "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"");
  TakeProxyAuthenticate(state, "Digest realm=\"r\", nonce=\"n\", qop=\"auth\"");
  ASSERT_EQ(Answer(401), std::pair(AuthRetry::retry, 0));
  const std::string value(state.authorization.view());
  EXPECT_NE(value.find("cnonce=\"0a4f113b\", response=\"6629fae49393a05397450978507c4ef1\""), std::string::npos);
  EXPECT_EQ(lines, (Lines{"AuthScheme: Digest", "Authorization: " + value}));
  EXPECT_EQ(Answer(401), std::pair(AuthRetry::failServer, 151));

  lines.clear();
  EXPECT_EQ(Answer(407), std::pair(AuthRetry::retry, 0));
  EXPECT_EQ(state.proxyAuthorization.view().find("algorithm"), std::string_view::npos);
  EXPECT_EQ(lines.front(), "Proxy AuthScheme: Digest");
  EXPECT_EQ(Answer(407), std::pair(AuthRetry::failProxy, 157));

  // The counter was reset with the failure: a new challenge is answered, and
  // one the builder cannot answer fails the transaction.
  TakeWwwAuthenticate(state, "Digest realm=\"r\", nonce=\"n\", qop=\"token\"");
  EXPECT_EQ(Answer(401), std::pair(AuthRetry::buildFailed, 151));
  EXPECT_EQ(state.errorText.view(), "Digest authentication error: unknown qop value.");
}

TEST_F(AuthStateTest, CallerMadeValuesAreSentUnchanged) {
  SetAuthScheme(state, authOAuth);
  SetAuthorization(state, "Bearer mF_9.B5f-4.1JqM");
  EXPECT_EQ(state.authScheme, authOAuth);
  TakeWwwAuthenticate(state, "Bearer error=\"invalid_token\"");
  ASSERT_EQ(BuildAuthorization(state, request, true, log), 0);
  EXPECT_EQ(state.authorization.view(), "Bearer mF_9.B5f-4.1JqM");
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(Answer(401).first, AuthRetry::notHandled);

  // Under any other scheme such a value makes the scheme Proprietary.
  SetAuthScheme(state, authBasic);
  SetAuthorization(state, "Custom 123");
  EXPECT_EQ(AuthSchemeName(state.authScheme), "Proprietary");
  EXPECT_EQ(AuthSchemeName(authNone), "None");
  EXPECT_EQ(AuthSchemeName(authOAuth), "");  // no log line names it
  TakeWwwAuthenticate(state, "Basic realm=\"x\"");
  ASSERT_EQ(BuildAuthorization(state, request, false, log), 0);
  EXPECT_EQ(state.authorization.view(), "Custom 123");

  // So does a Kerberos token, which also drops the credentials.
  SetAuthScheme(state, authBasic);
  SetUser(state, "alice", request, log);
  SetKerberosToken(state, "YIIFAAYGKwYBBQUCoIIE");
  EXPECT_EQ(state.authScheme, authProprietary);
  EXPECT_TRUE(state.user.empty());
  ASSERT_EQ(BuildAuthorization(state, request, false, log), 0);
  EXPECT_EQ(state.authorization.view(), "Negotiate YIIFAAYGKwYBBQUCoIIE");
}

TEST_F(AuthStateTest, SchemeChangesDropCredentialsAndResetKeepsSchemes) {
  SetUser(state, "alice", request, log);
  state.serverChallengeToken.Assign("abc");
  state.proxyUser.Assign("pu");
  state.proxyAuthorization.Assign("Basic x");
  state.proxyChallengeToken.Assign("t");
  EXPECT_FALSE(SetAuthScheme(state, authBasic));  // the same scheme keeps the user
  EXPECT_EQ(Fields(state), "alice|Basic YWxpY2U6||pu|Basic x|t|");
  EXPECT_TRUE(SetAuthScheme(state, authNtlm));  // true: the handshake needs KeepAlive
  EXPECT_TRUE(SetAuthScheme(state, authNegotiate));
  EXPECT_FALSE(SetProxyAuthScheme(state, authDigest));  // proxy credentials outlive a scheme change
  EXPECT_EQ(Fields(state), "|||pu|||");
  EXPECT_TRUE(SetProxyAuthScheme(state, authNtlm));
  EXPECT_FALSE(SetProxyAuthScheme(state, authNegotiate));  // only NTLM asks a proxy for KeepAlive
  SetProxyAuthScheme(state, authNone);
  EXPECT_EQ(Fields(state), "||||||");

  SetAuthScheme(state, authDigest);
  SetProxyAuthScheme(state, authNtlm);
  state.user.Assign("u");
  TakeWwwAuthenticate(state, "Digest nonce=\"n\"");
  TakeProxyAuthenticate(state, "NTLM AAAA");
  state.serverAuthAttempts = 1;
  ResetAuth(state);
  EXPECT_EQ(state.authScheme, authDigest);
  EXPECT_EQ(state.proxyAuthScheme, authNtlm);
  EXPECT_EQ(Fields(state), "||||||");
  EXPECT_TRUE(state.serverDigest.nonce.empty());
  EXPECT_EQ(state.serverAuthAttempts, 0);
}

TEST_F(AuthStateTest, ChallengeIntakeFollowsTheCaseRulesOfEachHeader) {
  struct Case {
    const char* name;
    int scheme;
    bool proxy;
    const char *value, *fields;
  } cases[] = {
      {"server NTLM ignores case", authNtlm, false, "ntlm AAAA", "||AAAA||old||"},
      {"server Negotiate needs the Negotiate scheme", authNtlm, false, "Negotiate AAAA", "||||old||"},
      {"server Negotiate", authNegotiate, false, "negotiate BBBB", "||BBBB||old||"},
      {"proxy NTLM is case-sensitive", authNtlm, true, "ntlm AAAA", "|old|||||"},
      {"proxy NTLM whatever the scheme", authBasic, true, "NTLM AAAA", "|old||||AAAA|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AuthState s;
    (c.proxy ? s.proxyAuthScheme : s.authScheme) = static_cast<uint8_t>(c.scheme);
    s.authorization.Assign("old");
    s.proxyAuthorization.Assign("old");
    c.proxy ? TakeProxyAuthenticate(s, c.value) : TakeWwwAuthenticate(s, c.value);
    EXPECT_EQ(Fields(s), c.fields);
  }
}

// The proxy's handshake runs beside the server's with its own credentials.
TEST_F(AuthStateTest, ProxyNtlmKeepsItsOwnCredentials) {
  SetAuthScheme(state, authNtlm);
  SetProxyAuthScheme(state, authNtlm);
  SetUser(state, "SRV\\alice", request, log);
  EXPECT_TRUE(state.authorization.empty());  // the setters do not start a handshake
  state.proxyUser.Assign("bob@PRX");
  ASSERT_EQ(BuildProxyAuthorization(state, request, true, log), 0);
  EXPECT_EQ(Token(state.proxyAuthorization.view(), "NTLM")[8], 1);
  EXPECT_EQ(state.proxyNtlm.domain.view(), "PRX");
  TakeProxyAuthenticate(state, "NTLM " + Base64Encode(kNtlmChallenge));
  ASSERT_EQ(Answer(407).first, AuthRetry::retry) << state.errorText.view();
  const std::string type3 = Token(state.proxyAuthorization.view(), "NTLM");
  EXPECT_EQ(type3[8], 3);
  EXPECT_NE(type3.find(std::string("b\0o\0b\0", 6)), std::string::npos);
  EXPECT_TRUE(state.ntlm.user.empty());
}

class NoNtlmPackage : public SystemTokenProvider {
 public:
  bool HasPackage(std::string_view package) const override { return package != "NTLM"; }
  int Start(std::string_view, std::string_view, std::string_view) override { return 270; }
  int FirstToken(std::string_view, ByteBuffer&) override { return 270; }
  int NextToken(std::string_view, std::string_view, bool, std::string_view, ByteBuffer&) override { return 270; }
  bool ExchangeOpen() const override { return false; }
  void Reset() override {}
  std::string_view ErrorText() const override { return {}; }
};

// NTLM stays with the own client even under UseSystemSSPI, which passes its
// errors on.
TEST_F(AuthStateTest, OwnNtlmClientStandsInForAMissingSystemPackage) {
  NoNtlmPackage system;
  state.systemTokens = &system;
  request.useSystemSspi = true;
  SetAuthScheme(state, authNtlm);
  ASSERT_EQ(BuildAuthorization(state, request, false, log), 0);
  // Without a domain: base flags, an all-zero domain buffer.
  EXPECT_EQ(testing::Hex(Token(state.authorization.view(), "NTLM")),
            "4e544c4d5353500001000000078208a200000000000000000000000000000000000000000000000f");
  state.serverChallengeToken.Assign(Base64Encode("X" + kNtlmChallenge.substr(1)));
  EXPECT_EQ(BuildAuthorization(state, request, true, log), -1);
  EXPECT_EQ(state.errorText.view(), "Could not process server's NTLM authentication token: invalid signature.");
  state.serverChallengeToken.Assign("not base64 !");
  EXPECT_EQ(BuildAuthorization(state, request, true, log), -1);
  EXPECT_NE(state.errorText.view().find("invalid base64 encoding."), std::string_view::npos);
}

TEST_F(AuthStateTest, EmptyBodyOnlyOnTheFirstLegOfAHandshake) {
  struct Case {
    const char* name;
    int scheme, proxyScheme, serverAttempts, proxyAttempts;
    bool postDataAfterNegotiate, empty;
    const char* authorization;
  } cases[] = {
      {"NTLM first leg", authNtlm, authBasic, 0, 0, true, true, ""},
      {"NTLM answer", authNtlm, authBasic, 1, 0, true, false, ""},
      {"setting off", authNtlm, authBasic, 0, 0, false, false, ""},
      {"Digest first leg", authDigest, authBasic, 0, 0, true, true, ""},
      {"Digest on a known challenge", authDigest, authBasic, 0, 0, true, false, "Digest username=\"u\""},
      {"Negotiate with NTLM token", authNegotiate, authBasic, 0, 0, true, true, "Negotiate TlRMTVNTUAABAAAA"},
      // 60 82 00 0b 06 09 2a 86 48 86 f7 12 01 02 02: the Kerberos OID after the first byte
      {"Negotiate with Kerberos token", authNegotiate, authBasic, 0, 0, true, false, "Negotiate YIIACwYJKoZIhvcSAQIC"},
      {"Negotiate with the OID first", authNegotiate, authBasic, 0, 0, true, true, "Negotiate KoZIhvcSAQIC"},
      {"proxy NTLM first leg", authBasic, authNtlm, 1, 0, true, true, ""},
      {"proxy NTLM answer", authBasic, authNtlm, 0, 1, true, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AuthState s;
    s.authScheme = static_cast<uint8_t>(c.scheme);
    s.proxyAuthScheme = static_cast<uint8_t>(c.proxyScheme);
    s.serverAuthAttempts = c.serverAttempts;
    s.proxyAuthAttempts = c.proxyAttempts;
    s.authorization.Assign(c.authorization);
    EXPECT_EQ(EmptyBodyForHandshake(s, c.postDataAfterNegotiate), c.empty);
  }
  // Without a proxy in use the proxy scheme does not hold the body back.
  state.proxyAuthScheme = authNtlm;
  EXPECT_FALSE(EmptyBodyForHandshake(state, true, false));
}

// The system package's client without a server: how an initialisation result
// is read, and the failures that come before the package is asked.
TEST(SspiState, InitialisationResultsAndFailuresBeforeAnyToken) {
  struct Case {
    bool failed, completeOrContinue;
    size_t length;
    InitResult result;
  } cases[] = {
      {true, false, 100, InitResult::failed},   {false, true, 0, InitResult::noToken},
      {false, true, 4096, InitResult::token},   {false, true, 4097, InitResult::tooLarge},
      {false, false, 100, InitResult::noToken},  // another success status
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyInitResult(c.failed, c.completeOrContinue, c.length), c.result) << c.length;
  }

  SspiState sspi;
  ByteBuffer token;
  auto check = [&](int rc, int code, std::string_view prefix) {
    EXPECT_EQ(rc, code) << prefix;
    EXPECT_EQ(sspi.ErrorText().substr(0, prefix.size()), prefix) << sspi.ErrorText();
    EXPECT_TRUE(token.empty());
  };
  check(sspi.StartSspi("Digest", "", ""), 270, "The security library could not be loaded");
  // A bound exchange without bindings; a server token without a context.
  check(sspi.SspiNextToken("HTTP/localhost", "x", true, {}, token), 881, "Error querying Channel Bindings");
  check(sspi.SspiNextToken("HTTP/localhost", "x", false, {}, token), 881, "Error consuming security token (0x");
  EXPECT_FALSE(sspi.ExchangeOpen());
  EXPECT_TRUE(sspi.HasPackage("Kerberos"));
}

}  // namespace
}  // namespace corvane::auth
