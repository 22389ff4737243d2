#include "http/auth/auth_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/base64.h"

namespace corvane::auth {
namespace {

class AuthStateTest : public ::testing::Test {
 protected:
  AuthStateTest() {
    state.tickCount = [] { return 0x3b114f0au; };
    state.perObjectValue = 0;
    state.ntlm.clientChallenge = [](uint8_t c[8]) { std::memcpy(c, "\xff\xff\xff\x00\x11\x22\x33\x44", 8); };
    state.proxyNtlm.clientChallenge = state.ntlm.clientChallenge;
    request.method = "GET";
    request.uri = "/dir/index.html";
    request.host = "www.example.com";
    request.proxyHost = "proxy.example.com";
    request.proxyPort = 8080;
    request.useSystemSspi = false;
    log = [this](std::string_view line) { lines.emplace_back(line); };
  }

  // The message of an NTLM token after its scheme word.
  static std::string DecodedToken(std::string_view value, std::string_view word) {
    EXPECT_EQ(value.substr(0, word.size() + 1), std::string(word) + " ");
    std::string bytes;
    EXPECT_TRUE(Base64Decode(value.substr(word.size() + 1), bytes));
    return bytes;
  }

  static std::string ChallengeMessage(uint32_t flags) {
    std::string m("NTLMSSP\0\2\0\0\0\0\0\0\0\0\0\0\0", 20);
    for (int i = 0; i < 4; ++i) m.push_back(static_cast<char>(flags >> (8 * i)));
    m += std::string("\x01\x23\x45\x67\x89\xab\xcd\xef", 8);
    return m;
  }

  AuthState state;
  AuthRequest request;
  std::vector<std::string> lines;
  AuthLogFn log;
};

TEST_F(AuthStateTest, SettingUserUnderBasicBuildsTheValueAtOnce) {
  // Without credentials only the empty value is logged.
  ASSERT_EQ(BuildAuthorization(state, request, true, log), 0);
  EXPECT_TRUE(state.authorization.empty());
  EXPECT_EQ(lines, std::vector<std::string>{"Authorization: "});
  lines.clear();

  ASSERT_EQ(SetUser(state, "Aladdin", request, log), 0);
  EXPECT_EQ(state.authorization.view(), "Basic QWxhZGRpbjo=");
  ASSERT_EQ(SetPassword(state, "open sesame", request, log), 0);
  EXPECT_EQ(state.authorization.view(), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");  // RFC 7617 2
  EXPECT_TRUE(lines.empty());
  ASSERT_EQ(BuildAuthorization(state, request, true, log), 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"AuthScheme: Basic", "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="}));
}

TEST_F(AuthStateTest, DigestAnswersTheChallengeOnceThenFails) {
  SetAuthScheme(state, authDigest);
  SetUser(state, "Mufasa", request, log);
  SetPassword(state, "Circle Of Life", request, log);
  // No challenge yet: the first request goes out without the header.
  ASSERT_EQ(BuildAuthorization(state, request, false, log), 0);
  EXPECT_TRUE(state.authorization.empty());

  TakeWwwAuthenticate(state,
                      "Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
                      "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"");
  AuthRetryResult r = AnswerChallenge(state, 401, request, log);
  EXPECT_EQ(r.action, AuthRetry::retry);
  EXPECT_EQ(state.serverAuthAttempts, 1);
  // The RFC 2617 example's answer, with the cnonce the tick count makes.
  const std::string value(state.authorization.view());
  EXPECT_NE(value.find("cnonce=\"0a4f113b\", response=\"6629fae49393a05397450978507c4ef1\""), std::string::npos);
  EXPECT_EQ(lines, (std::vector<std::string>{"AuthScheme: Digest", "Authorization: " + value}));

  r = AnswerChallenge(state, 401, request, log);
  EXPECT_EQ(r.action, AuthRetry::failServer);
  EXPECT_EQ(r.code, 151);
  EXPECT_EQ(state.serverAuthAttempts, 0);
}

TEST_F(AuthStateTest, DigestUnknownQopBecomesAnHttpError) {
  SetAuthScheme(state, authDigest);
  SetUser(state, "u", request, log);
  TakeWwwAuthenticate(state, "Digest realm=\"r\", nonce=\"n\", qop=\"token\"");
  AuthRetryResult r = AnswerChallenge(state, 401, request, log);
  EXPECT_EQ(r.action, AuthRetry::buildFailed);
  EXPECT_EQ(r.code, 151);
  EXPECT_EQ(state.errorText.view(), "Digest authentication error: unknown qop value.");
}

TEST_F(AuthStateTest, OAuthAndProprietaryValuesAreSentUnchanged) {
  SetAuthScheme(state, authOAuth);
  SetAuthorization(state, "Bearer mF_9.B5f-4.1JqM");
  EXPECT_EQ(state.authScheme, authOAuth);
  TakeWwwAuthenticate(state, "Bearer error=\"invalid_token\"");
  ASSERT_EQ(BuildAuthorization(state, request, true, log), 0);
  EXPECT_EQ(state.authorization.view(), "Bearer mF_9.B5f-4.1JqM");
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(AnswerChallenge(state, 401, request, log).action, AuthRetry::notHandled);

  SetAuthScheme(state, authBasic);
  SetAuthorization(state, "Custom 123");
  EXPECT_EQ(state.authScheme, authProprietary);
  EXPECT_EQ(AuthSchemeName(authProprietary), "Proprietary");
  EXPECT_EQ(AuthSchemeName(authNone), "None");
  EXPECT_EQ(AuthSchemeName(authOAuth), "");
  TakeWwwAuthenticate(state, "Basic realm=\"x\"");
  ASSERT_EQ(BuildAuthorization(state, request, false, log), 0);
  EXPECT_EQ(state.authorization.view(), "Custom 123");
}

TEST_F(AuthStateTest, KerberosTokenMakesTheSchemeProprietary) {
  SetUser(state, "alice", request, log);
  SetKerberosToken(state, "YIIFAAYGKwYBBQUCoIIE");
  EXPECT_EQ(state.authScheme, authProprietary);
  EXPECT_TRUE(state.user.empty());
  EXPECT_EQ(state.authorization.view(), "Negotiate YIIFAAYGKwYBBQUCoIIE");
  ASSERT_EQ(BuildAuthorization(state, request, false, log), 0);
  EXPECT_EQ(state.authorization.view(), "Negotiate YIIFAAYGKwYBBQUCoIIE");
}

TEST_F(AuthStateTest, SchemeSettersClearCredentialsOnlyOnChange) {
  SetUser(state, "alice", request, log);
  SetPassword(state, "pw", request, log);
  state.serverChallengeToken.Assign("abc");
  EXPECT_FALSE(SetAuthScheme(state, authBasic));
  EXPECT_EQ(state.user.view(), "alice");
  EXPECT_TRUE(state.serverChallengeToken.empty());
  EXPECT_TRUE(SetAuthScheme(state, authNtlm));  // KeepAlive on
  EXPECT_TRUE(state.user.empty());
  EXPECT_TRUE(state.password.empty());
  EXPECT_TRUE(state.authorization.empty());
  EXPECT_TRUE(SetAuthScheme(state, authNegotiate));

  state.proxyUser.Assign("pu");
  state.proxyPassword.Assign("pp");
  state.proxyAuthorization.Assign("Basic x");
  state.proxyChallengeToken.Assign("t");
  EXPECT_FALSE(SetProxyAuthScheme(state, authDigest));
  EXPECT_EQ(state.proxyUser.view(), "pu");
  EXPECT_TRUE(state.proxyAuthorization.empty());
  EXPECT_TRUE(state.proxyChallengeToken.empty());
  EXPECT_TRUE(SetProxyAuthScheme(state, authNtlm));
  EXPECT_FALSE(SetProxyAuthScheme(state, authNegotiate));  // only NTLM asks for KeepAlive
  SetProxyAuthScheme(state, authNone);
  EXPECT_TRUE(state.proxyUser.empty());
  EXPECT_TRUE(state.proxyPassword.empty());
}

TEST_F(AuthStateTest, ChallengeIntakeFollowsTheCaseRulesOfEachHeader) {
  struct Case {
    const char* name;
    int scheme;
    bool proxy;
    const char* value;
    const char* storedToken;
  } cases[] = {
      {"server NTLM ignores case", authNtlm, false, "ntlm AAAA", "AAAA"},
      {"server NTLM needs the NTLM scheme", authBasic, false, "NTLM AAAA", ""},
      {"server Negotiate needs the Negotiate scheme", authNtlm, false, "Negotiate AAAA", ""},
      {"server Negotiate", authNegotiate, false, "negotiate BBBB", "BBBB"},
      {"proxy NTLM is case-sensitive", authNtlm, true, "ntlm AAAA", ""},
      {"proxy NTLM whatever the scheme", authBasic, true, "NTLM AAAA", "AAAA"},
      {"several schemes in one header", authNtlm, false, "Negotiate, NTLM CCCC", "CCCC"},
      {"bare challenge", authNtlm, false, "NTLM", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AuthState s;
    if (c.proxy) {
      s.proxyAuthScheme = static_cast<uint8_t>(c.scheme);
      s.proxyAuthorization.Assign("old");
      TakeProxyAuthenticate(s, c.value);
      EXPECT_EQ(s.proxyChallengeToken.view(), c.storedToken);
      EXPECT_TRUE(s.proxyAuthorization.empty());
    } else {
      s.authScheme = static_cast<uint8_t>(c.scheme);
      s.authorization.Assign("old");
      TakeWwwAuthenticate(s, c.value);
      EXPECT_EQ(s.serverChallengeToken.view(), c.storedToken);
      EXPECT_TRUE(s.authorization.empty());
    }
  }
}

TEST_F(AuthStateTest, SeveralHeadersAreTakenInOrder) {
  SetAuthScheme(state, authDigest);
  TakeWwwAuthenticate(state, "Negotiate");
  TakeWwwAuthenticate(state, "Basic realm=\"b\", Digest realm=\"first\", nonce=\"1\"");
  TakeWwwAuthenticate(state, "Digest realm=\"second\", nonce=\"2\", qop=\"auth\"");
  EXPECT_EQ(state.serverDigest.realm.view(), "second");
  EXPECT_EQ(state.serverDigest.nonce.view(), "2");
  TakeProxyAuthenticate(state, "Digest realm=\"proxy\", nonce=\"p\"");
  EXPECT_EQ(state.proxyDigest.realm.view(), "proxy");
  EXPECT_EQ(state.serverDigest.realm.view(), "second");
}

TEST_F(AuthStateTest, ProxyBasicLogsItsSchemeAlwaysAndTheSummaryWhenAsked) {
  ASSERT_EQ(SetProxyUser(state, "pu", request, log), 0);
  ASSERT_EQ(SetProxyPassword(state, "secret", request, log), 0);
  EXPECT_EQ(state.proxyAuthorization.view(), "Basic " + Base64Encode("pu:secret"));
  EXPECT_EQ(lines, (std::vector<std::string>{"Proxy AuthScheme: Basic", "Proxy AuthScheme: Basic"}));
  lines.clear();
  ASSERT_EQ(BuildProxyAuthorization(state, request, true, log), 0);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Proxy AuthScheme: Basic", "Authorization: Basic cHU6c2VjcmV0",
                       "Authenticating to Proxy: Server 'proxy.example.com' on port 8080 with AuthScheme Basic. "
                       "User:'pu', Password:'xxxxxx'"}));
  // Basic is not answered on a 407: the driver reports the status.
  EXPECT_EQ(AnswerChallenge(state, 407, request, log).action, AuthRetry::notHandled);
}

TEST_F(AuthStateTest, ProxyDigestLeavesOutTheAlgorithmAndFailsOnTheSecond407) {
  SetProxyAuthScheme(state, authDigest);
  state.proxyUser.Assign("Mufasa");
  state.proxyPassword.Assign("Circle Of Life");
  TakeProxyAuthenticate(state, "Digest realm=\"testrealm@host.com\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", qop=\"auth\"");
  EXPECT_EQ(AnswerChallenge(state, 407, request, log).action, AuthRetry::retry);
  EXPECT_EQ(state.proxyAuthorization.view().find("algorithm"), std::string_view::npos);
  EXPECT_EQ(lines.front(), "Proxy AuthScheme: Digest");
  AuthRetryResult r = AnswerChallenge(state, 407, request, log);
  EXPECT_EQ(r.action, AuthRetry::failProxy);
  EXPECT_EQ(r.code, 157);
}

TEST_F(AuthStateTest, NtlmTokenErrorsArePassedOn) {
  SetAuthScheme(state, authNtlm);
  state.serverChallengeToken.Assign(Base64Encode(ChallengeMessage(0x00088205).replace(0, 1, "X")));
  EXPECT_EQ(BuildAuthorization(state, request, true, log), -1);
  EXPECT_EQ(state.errorText.view(), "Could not process server's NTLM authentication token: invalid signature.");

  state.serverChallengeToken.Assign("not base64 !");
  EXPECT_EQ(BuildAuthorization(state, request, true, log), -1);
  EXPECT_EQ(state.errorText.view(),
            "Could not process server's NTLM authentication token: invalid base64 encoding.");
}

TEST_F(AuthStateTest, ServerAndProxyNtlmRunBothLegsWithTheirOwnCredentialsAndTargets) {
  SetAuthScheme(state, authNtlm);
  SetProxyAuthScheme(state, authNtlm);
  SetUser(state, "SRV\\alice", request, log);
  SetPassword(state, "pw", request, log);
  EXPECT_TRUE(state.authorization.empty());  // the setters do not build NTLM tokens
  state.proxyUser.Assign("bob@PRX");
  ASSERT_EQ(BuildAuthorization(state, request, false, log), 0);
  EXPECT_EQ(DecodedToken(state.authorization.view(), "NTLM")[8], 1);
  EXPECT_EQ(state.ntlm.domain.view(), "SRV");
  EXPECT_EQ(state.ntlm.target.view(), "www.example.com");
  ASSERT_EQ(BuildProxyAuthorization(state, request, true, log), 0);
  EXPECT_EQ(DecodedToken(state.proxyAuthorization.view(), "NTLM")[8], 1);
  EXPECT_EQ(state.proxyNtlm.target.view(), "proxy.example.com");
  EXPECT_EQ(state.proxyNtlm.domain.view(), "PRX");
  EXPECT_EQ(lines.back(),
            "Authenticating to Proxy: Server 'proxy.example.com' on port 8080 with AuthScheme NTLM. User:'bob@PRX', "
            "Password:''");
  // The proxy answers first, then the server: each type 3 names its own user.
  TakeProxyAuthenticate(state, "NTLM " + Base64Encode(ChallengeMessage(0x00088205)));
  ASSERT_EQ(AnswerChallenge(state, 407, request, log).action, AuthRetry::retry);
  TakeWwwAuthenticate(state, "NTLM " + Base64Encode(ChallengeMessage(0x00088205)));
  EXPECT_TRUE(state.authorization.empty());
  lines.clear();
  ASSERT_EQ(AnswerChallenge(state, 401, request, log).action, AuthRetry::retry) << state.errorText.view();
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "AuthScheme: NTLM");
  std::string server = DecodedToken(state.authorization.view(), "NTLM");
  EXPECT_EQ(server[8], 3);
  std::string proxy = DecodedToken(state.proxyAuthorization.view(), "NTLM");
  EXPECT_NE(server.find(std::string("a\0l\0i\0c\0e\0", 10)), std::string::npos);
  EXPECT_NE(proxy.find(std::string("b\0o\0b\0", 6)), std::string::npos);
}

TEST_F(AuthStateTest, NegotiateWithoutSystemSspiCarriesNtlmMessages) {
  SetAuthScheme(state, authNegotiate);
  ASSERT_EQ(BuildAuthorization(state, request, false, log), 0);
  EXPECT_EQ(DecodedToken(state.authorization.view(), "Negotiate").substr(0, 8), std::string("NTLMSSP", 8));
  EXPECT_EQ(state.ntlm.package.view(), "Negotiate");
  EXPECT_EQ(state.ntlm.target.view(), "HTTP/www.example.com");
  EXPECT_FALSE(state.kerberosProposed);

  request.kerberosSpn = "HTTP/alias.example.com@EXAMPLE.COM";
  ASSERT_EQ(BuildAuthorization(state, request, false, log), 0);
  EXPECT_EQ(state.ntlm.target.view(), "HTTP/alias.example.com@EXAMPLE.COM");
}

// Stands in for the system package to show which client makes each token
// and what reaches the package.
class RecordingProvider : public SystemTokenProvider {
 public:
  bool hasNtlm = true;
  bool open = false;
  std::vector<std::string> calls;
  bool HasPackage(std::string_view package) const override { return package != "NTLM" || hasNtlm; }
  int Start(std::string_view package, std::string_view user, std::string_view) override {
    calls.push_back("Start " + std::string(package) + " " + std::string(user));
    return 0;
  }
  int FirstToken(std::string_view target, ByteBuffer& token) override {
    calls.push_back("First " + std::string(target));
    open = true;
    return token.Append(std::string_view("\x60\x2a\x86\x48\x86\xf7\x12\x01\x02\x02", 10));
  }
  int NextToken(std::string_view target, std::string_view serverToken, bool bind, std::string_view bindings,
                ByteBuffer& token) override {
    calls.push_back("Next " + std::string(target) + " " + std::string(serverToken) + " " +
                    (bind ? std::string(bindings) : "unbound"));
    open = false;
    return token.Append("t3");
  }
  bool ExchangeOpen() const override { return open; }
  void Reset() override { open = false; }
  std::string_view ErrorText() const override { return {}; }
};

TEST_F(AuthStateTest, SystemPackageMakesTheTokensItHasUnderUseSystemSspi) {
  RecordingProvider provider;
  state.systemTokens = &provider;
  request.useSystemSspi = true;
  request.bindChannel = true;
  request.channelBindings = "tls-server-end-point:H";
  SetAuthScheme(state, authNegotiate);
  SetUser(state, "CORP\\alice", request, log);

  ASSERT_EQ(BuildAuthorization(state, request, false, log), 0);
  EXPECT_EQ(state.authorization.view(), "Negotiate " + Base64Encode("\x60\x2a\x86\x48\x86\xf7\x12\x01\x02\x02"));
  EXPECT_TRUE(state.kerberosProposed);
  TakeWwwAuthenticate(state, "Negotiate " + Base64Encode("t2"));
  ASSERT_EQ(AnswerChallenge(state, 401, request, log).action, AuthRetry::retry);
  EXPECT_EQ(state.authorization.view(), "Negotiate " + Base64Encode("t3"));

  EXPECT_EQ(provider.calls, (std::vector<std::string>{"Start Negotiate CORP\\alice", "First HTTP/www.example.com",
                                                      "Next HTTP/www.example.com t2 tls-server-end-point:H"}));

  // Without an NTLM package in the system, NTLM stays with the own client;
  // with UseSystemSSPI off, Negotiate does too.
  provider.calls.clear();
  provider.hasNtlm = false;
  SetAuthScheme(state, authNtlm);
  ASSERT_EQ(BuildAuthorization(state, request, false, log), 0);
  EXPECT_EQ(DecodedToken(state.authorization.view(), "NTLM").substr(0, 8), std::string("NTLMSSP", 8));
  request.useSystemSspi = false;
  SetAuthScheme(state, authNegotiate);
  ASSERT_EQ(BuildAuthorization(state, request, false, log), 0);
  EXPECT_EQ(DecodedToken(state.authorization.view(), "Negotiate").substr(0, 8), std::string("NTLMSSP", 8));
  EXPECT_TRUE(provider.calls.empty());
}

TEST_F(AuthStateTest, EmptyBodyOnlyOnTheFirstLegOfAHandshake) {
  struct Case {
    const char* name;
    int scheme;
    int proxyScheme;
    int serverAttempts;
    int proxyAttempts;
    bool postDataAfterNegotiate;
    const char* authorization;
    bool empty;
  } cases[] = {
      {"NTLM first leg", authNtlm, authBasic, 0, 0, true, "", true},
      {"NTLM answer", authNtlm, authBasic, 1, 0, true, "", false},
      {"setting off", authNtlm, authBasic, 0, 0, false, "", false},
      {"Digest first leg", authDigest, authBasic, 0, 0, true, "", true},
      {"Digest on a known challenge", authDigest, authBasic, 0, 0, true, "Digest username=\"u\"", false},
      {"Basic", authBasic, authBasic, 0, 0, true, "", false},
      {"Negotiate with NTLM token", authNegotiate, authBasic, 0, 0, true, "Negotiate TlRMTVNTUAABAAAA", true},
      // base64 of 60 82 00 0b 06 09 2a 86 48 86 f7 12 01 02 02
      {"Negotiate with Kerberos token", authNegotiate, authBasic, 0, 0, true, "Negotiate YIIACwYJKoZIhvcSAQIC",
       false},
      {"proxy NTLM first leg", authBasic, authNtlm, 1, 0, true, "", true},
      {"proxy NTLM answer", authBasic, authNtlm, 0, 1, true, "", false},
      {"proxy Digest", authBasic, authDigest, 0, 0, true, "", false},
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
  // The Kerberos OID counts only after the first byte.
  const std::string oid("\x2a\x86\x48\x86\xf7\x12\x01\x02\x02", 9);
  EXPECT_FALSE(ContainsKerberosOid(oid));
  EXPECT_FALSE(ContainsKerberosOid("\x60" + oid.substr(0, 8)));
  // Without a proxy in use the proxy scheme does not hold the body back.
  AuthState s;
  s.proxyAuthScheme = authNtlm;
  EXPECT_TRUE(EmptyBodyForHandshake(s, true, true));
  EXPECT_FALSE(EmptyBodyForHandshake(s, true, false));
}

TEST_F(AuthStateTest, ResetClearsCredentialsAndHandshakeButKeepsSchemes) {
  SetAuthScheme(state, authDigest);
  SetProxyAuthScheme(state, authNtlm);
  state.user.Assign("u");
  state.proxyPassword.Assign("p");
  TakeWwwAuthenticate(state, "Digest nonce=\"n\"");
  TakeProxyAuthenticate(state, "NTLM AAAA");
  state.serverAuthAttempts = 1;
  ResetAuth(state);
  EXPECT_EQ(state.authScheme, authDigest);
  EXPECT_EQ(state.proxyAuthScheme, authNtlm);
  EXPECT_TRUE(state.user.empty());
  EXPECT_TRUE(state.proxyPassword.empty());
  EXPECT_TRUE(state.serverDigest.nonce.empty());
  EXPECT_TRUE(state.proxyChallengeToken.empty());
  EXPECT_EQ(state.serverAuthAttempts, 0);
}

}  // namespace
}  // namespace corvane::auth
