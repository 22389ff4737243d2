// End to end: a plain HttpClient authenticates against the real servers
// (Apache Basic and Digest, the GSSAPI NTLM acceptor, tinyproxy with Basic
// proxy credentials). The engine owns the AuthState; the tests only set
// schemes and credentials and look at the results and the log lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "corvane/events.h"
#include "http/auth/auth_state.h"
#include "http/http_client.h"
#include "support/servers.h"

namespace corvane {
namespace {

// Keeps the text of every Log event.
class LogLines : public RESTEvents {
 public:
  std::vector<std::string> lines;
  void Log(int& level, std::string& message, std::string& type) override { lines.push_back(message); }
  bool Has(std::string_view line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
};

class HttpClientAuthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client.SetTimeout(10);
    ASSERT_EQ(client.Config("Loglevel=2"), 0) << client.LastErrorText().str();
    client.SetEventSink(&log);
  }
  std::string Error() const { return client.LastErrorText().str(); }
  HttpClient client;
  LogLines log;
};

TEST_F(HttpClientAuthTest, SettingUserUnderBasicBuildsTheValueAtOnce) {
  ASSERT_EQ(client.SetUser("Aladdin"), 0);
  ASSERT_EQ(client.SetPassword("open sesame"), 0);
  EXPECT_EQ(client.Authorization(), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  ASSERT_EQ(client.Config("Authorization"), 0);
  EXPECT_EQ(client.ResultText().view(), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");

  // A new scheme forgets the credentials and the value; NTLM needs one connection.
  client.SetAuthScheme(http::authNtlm);
  EXPECT_EQ(client.User(), "");
  EXPECT_EQ(client.Authorization(), "");
  EXPECT_TRUE(client.Headers().keepAlive);
}

TEST_F(HttpClientAuthTest, CredentialsInTheUrlReplaceUserAndPassword) {
  ASSERT_EQ(client.SetURL("http://alice:secret@127.0.0.1:1/x"), 0);
  EXPECT_EQ(client.User(), "alice");
  EXPECT_EQ(client.Password(), "secret");
  EXPECT_EQ(client.Authorization(), "Basic YWxpY2U6c2VjcmV0");
  // A URL without credentials keeps them.
  ASSERT_EQ(client.SetURL("http://127.0.0.1:1/y"), 0);
  EXPECT_EQ(client.User(), "alice");
  EXPECT_EQ(client.Authorization(), "Basic YWxpY2U6c2VjcmV0");
}

TEST_F(HttpClientAuthTest, KerberosTokenAndAuthorizationAreSentAsTheyStand) {
  client.SetUser("u");
  ASSERT_EQ(client.Config("KerberosToken=YIIBtoken"), 0);
  EXPECT_EQ(client.AuthScheme(), http::authProprietary);
  EXPECT_EQ(client.User(), "");
  EXPECT_EQ(client.Authorization(), "Negotiate YIIBtoken");
  ASSERT_EQ(client.SetURL("http://127.0.0.1:1/"), 0);
  EXPECT_EQ(client.Authorization(), "Negotiate YIIBtoken");

  client.SetAuthScheme(http::authOAuth);
  ASSERT_EQ(client.Config("Authorization=Bearer abc"), 0);
  EXPECT_EQ(client.AuthScheme(), http::authOAuth);
  ASSERT_EQ(client.SetURL("http://127.0.0.1:1/z"), 0);
  EXPECT_EQ(client.Authorization(), "Bearer abc");

  ASSERT_EQ(client.Action(http::actReset), 0);
  EXPECT_EQ(client.Authorization(), "");
  EXPECT_EQ(client.AuthScheme(), http::authOAuth);  // the scheme survives Reset
}

TEST_F(HttpClientAuthTest, BasicGetThroughApache) {
  CORVANE_SERVER_SETTING(port, "CORVANE_APACHE_PORT");
  CORVANE_SERVER_SETTING(user, "CORVANE_APACHE_USER");
  CORVANE_SERVER_SETTING(password, "CORVANE_APACHE_PASSWORD");
  ASSERT_EQ(client.SetUser(user), 0);
  ASSERT_EQ(client.SetPassword(password), 0);
  ASSERT_EQ(client.SetURL("http://127.0.0.1:" + port + "/basic/index.txt"), 0);
  ASSERT_EQ(client.Action(http::actGet), 0) << Error();
  EXPECT_EQ(client.TransferredData(), "basic area\n");

  // Basic is never answered: a wrong password fails on the first 401.
  ASSERT_EQ(client.SetPassword(password + "x"), 0);
  ASSERT_EQ(client.SetURL("http://127.0.0.1:" + port + "/basic/index.txt"), 0);
  EXPECT_EQ(client.Action(http::actGet), 151);
  EXPECT_EQ(Error(), "HTTP protocol error. 401 Unauthorized.");
  EXPECT_FALSE(log.Has("AuthScheme: Basic"));
}

TEST_F(HttpClientAuthTest, DigestGetIsAnsweredOnceThroughApache) {
  CORVANE_SERVER_SETTING(port, "CORVANE_APACHE_PORT");
  CORVANE_SERVER_SETTING(user, "CORVANE_APACHE_USER");
  CORVANE_SERVER_SETTING(password, "CORVANE_APACHE_PASSWORD");
  client.SetAuthScheme(http::authDigest);
  ASSERT_EQ(client.SetUser(user), 0);
  ASSERT_EQ(client.SetPassword(password), 0);
  // No challenge yet: the first request goes out without credentials.
  EXPECT_EQ(client.Authorization(), "");
  ASSERT_EQ(client.SetURL("http://127.0.0.1:" + port + "/digest/index.txt"), 0);
  ASSERT_EQ(client.Action(http::actGet), 0) << Error();
  EXPECT_EQ(client.TransferredData(), "digest area\n");
  // The answer to the 401 is logged: the scheme, then the value.
  auto at = std::find(log.lines.begin(), log.lines.end(), "AuthScheme: Digest");
  ASSERT_NE(at, log.lines.end());
  ASSERT_NE(at + 1, log.lines.end());
  EXPECT_EQ(at[1].rfind("Authorization: Digest username=\"" + user + "\"", 0), 0u) << at[1];
  EXPECT_NE(at[1].find("nc=00000001"), std::string::npos) << at[1];

  // The next request on the same challenge is answered at once with the
  // next nonce count, without a second 401.
  log.lines.clear();
  ASSERT_EQ(client.SetURL("http://127.0.0.1:" + port + "/digest/index.txt"), 0);
  EXPECT_NE(client.Authorization().find("nc=00000002"), std::string_view::npos) << client.Authorization();
  ASSERT_EQ(client.Action(http::actGet), 0) << Error();
  EXPECT_EQ(client.Headers().authorization, client.Authorization());
  EXPECT_FALSE(log.Has("AuthScheme: Digest"));

  // The value made when the URL was set names GET; a HEAD on the same
  // challenge is made again for its own method and needs no 401 either.
  ASSERT_EQ(client.SetURL("http://127.0.0.1:" + port + "/digest/index.txt"), 0);
  ASSERT_EQ(client.Action(http::actHead), 0) << Error();
  EXPECT_EQ(client.StatusCode(), 200);
  EXPECT_NE(client.Headers().authorization.find("nc=00000004"), std::string::npos) << client.Headers().authorization;
  EXPECT_FALSE(log.Has("AuthScheme: Digest"));

  // A wrong password: the stale value fails, the fresh challenge is answered
  // once, and the second 401 ends the transaction.
  ASSERT_EQ(client.SetPassword(password + "x"), 0);
  ASSERT_EQ(client.SetURL("http://127.0.0.1:" + port + "/digest/index.txt"), 0);
  EXPECT_EQ(client.Action(http::actGet), 151);
  EXPECT_EQ(Error(), "HTTP protocol error. 401 Unauthorized.");
  EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "AuthScheme: Digest"), 1);
}

TEST_F(HttpClientAuthTest, NtlmPostCompletesTheHandshakeOnOneConnection) {
  CORVANE_SERVER_SETTING(port, "CORVANE_NTLM_PORT");
  CORVANE_SERVER_SETTING(user, "CORVANE_NTLM_USER");
  CORVANE_SERVER_SETTING(domain, "CORVANE_NTLM_DOMAIN");
  CORVANE_SERVER_SETTING(password, "CORVANE_NTLM_PASSWORD");
  client.Config("UseSystemSSPI=false");
  client.SetAuthScheme(http::authNtlm);
  ASSERT_EQ(client.SetUser(domain + "\\" + user), 0);
  ASSERT_EQ(client.SetPassword(password), 0);
  client.PostData() = "name=value";
  ASSERT_EQ(client.SetURL("http://127.0.0.1:" + port + "/ntlm"), 0);
  EXPECT_EQ(client.Authorization().substr(0, 5), "NTLM ");  // the first leg's token
  ASSERT_EQ(client.Action(http::actPost), 0) << Error();
  // The body went out only with the last leg.
  EXPECT_NE(client.TransferredData().find("POST /ntlm; 10 body bytes"), std::string_view::npos)
      << client.TransferredData();
  EXPECT_TRUE(log.Has("AuthScheme: NTLM"));
}

TEST_F(HttpClientAuthTest, NtlmWithAWrongPasswordFailsAfterOneRetry) {
  CORVANE_SERVER_SETTING(port, "CORVANE_NTLM_PORT");
  CORVANE_SERVER_SETTING(user, "CORVANE_NTLM_USER");
  CORVANE_SERVER_SETTING(password, "CORVANE_NTLM_PASSWORD");
  client.Config("UseSystemSSPI=false");
  client.SetAuthScheme(http::authNtlm);
  ASSERT_EQ(client.SetUser(user), 0);
  ASSERT_EQ(client.SetPassword(password + "x"), 0);
  ASSERT_EQ(client.SetURL("http://127.0.0.1:" + port + "/ntlm"), 0);
  EXPECT_EQ(client.Action(http::actGet), 151);
  EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "AuthScheme: NTLM"), 1);
}

TEST_F(HttpClientAuthTest, BasicProxyCredentialsThroughTinyproxy) {
  CORVANE_SERVER_SETTING(proxyPort, "CORVANE_PROXY_PORT");
  CORVANE_SERVER_SETTING(proxyUser, "CORVANE_PROXY_USER");
  CORVANE_SERVER_SETTING(proxyPassword, "CORVANE_PROXY_PASSWORD");
  CORVANE_SERVER_SETTING(apachePort, "CORVANE_APACHE_PORT");
  client.ProxyServer() = "127.0.0.1";
  client.ProxyPort() = std::stoi(proxyPort);
  client.ProxySSL() = http::psNever;
  ASSERT_EQ(client.SetURL("http://127.0.0.1:" + apachePort + "/open/index.txt"), 0);
  // A 407 is answered only for NTLM, Negotiate and Digest: Basic fails at once.
  EXPECT_EQ(client.Action(http::actGet), 151);
  EXPECT_EQ(client.StatusCode(), 407);
  EXPECT_EQ(Error().rfind("Proxy error: HTTP protocol error. 407", 0), 0u) << Error();

  ASSERT_EQ(client.Config("ProxyUser=" + proxyUser), 0);
  ASSERT_EQ(client.SetProxyPassword(proxyPassword), 0);
  EXPECT_EQ(client.ProxyAuthorization().substr(0, 6), "Basic ");
  ASSERT_EQ(client.SetURL("http://127.0.0.1:" + apachePort + "/open/index.txt"), 0);
  ASSERT_EQ(client.Action(http::actGet), 0) << Error();
  EXPECT_EQ(client.TransferredData(), "open area\n");
  EXPECT_TRUE(log.Has("Proxy AuthScheme: Basic"));
}

}  // namespace
}  // namespace corvane
