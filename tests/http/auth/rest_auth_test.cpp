// Authentication through the public REST object: the properties reach the
// engine's AuthState, and a Digest challenge is answered once per call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/events.h"
#include "corvane/rest.h"
#include "support/servers.h"

namespace corvane {
namespace {

// Counts the status lines of the responses a call received.
class StatusCounter : public RESTEvents {
 public:
  std::vector<int> codes;
  void Status(std::string& version, int& code, std::string& description) override { codes.push_back(code); }
};

TEST(RestAuthTest, DigestRightPasswordSucceedsAndWrongOneFailsAfterOneRetry) {
  CORVANE_SERVER_SETTING(port, "CORVANE_APACHE_PORT");
  CORVANE_SERVER_SETTING(user, "CORVANE_APACHE_USER");
  CORVANE_SERVER_SETTING(password, "CORVANE_APACHE_PASSWORD");
  const std::string url = "http://127.0.0.1:" + port + "/digest/index.txt";
  REST rest;
  StatusCounter status;
  rest.SetListener(&status);
  ASSERT_EQ(rest.SetTimeout(10), 0);
  ASSERT_EQ(rest.SetAuthScheme(authDigest), 0);
  ASSERT_EQ(rest.SetUser(user), 0);
  ASSERT_EQ(rest.SetPassword(password), 0);
  EXPECT_EQ(rest.User(), user);
  ASSERT_EQ(rest.Get(url), 0) << rest.LastError();
  EXPECT_EQ(rest.TransferredData(), "digest area\n");
  EXPECT_EQ(status.codes, (std::vector<int>{401, 200}));
  EXPECT_EQ(rest.Authorization().rfind("Digest username=\"" + user + "\"", 0), 0u) << rest.Authorization();

  ASSERT_EQ(rest.SetPassword(password + "x"), 0);
  status.codes.clear();
  EXPECT_EQ(rest.Get(url), 151);
  // The value built from the known challenge is refused, the new challenge
  // is answered once, and the second 401 ends the call.
  EXPECT_EQ(status.codes, (std::vector<int>{401, 401}));
  EXPECT_EQ(rest.LastError(), "HTTP protocol error. 401 Unauthorized.");
}

TEST(RestAuthTest, BasicUserIsEncodedAsSoonAsItIsSet) {
  REST rest;
  ASSERT_EQ(rest.SetUser("Aladdin"), 0);
  ASSERT_EQ(rest.SetPassword("open sesame"), 0);
  EXPECT_EQ(rest.Authorization(), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  ASSERT_EQ(rest.SetAuthScheme(authNtlm), 0);
  EXPECT_EQ(rest.User(), "");
  EXPECT_EQ(rest.Authorization(), "");
}

}  // namespace
}  // namespace corvane
