#include "http/url.h"

#include <gtest/gtest.h>

#include <string>

#include "http/url_encoding.h"

namespace corvane::http {
namespace {

// scheme://user:password@host:port path, with the host in [] when it is an
// IPv6 literal.
template <typename Parts>
std::string Show(const Parts& p) {
  std::string host = p.hostIsIPv6Literal ? "[" + p.host + "]" : p.host;
  return p.scheme + "://" + p.user + ":" + p.password + "@" + host + ":" + std::to_string(p.port) + " " + p.path;
}

UrlParts Parse(const char* text, const char* current = "", UrlEncoding encoding = {}) {
  int defaultPort = 80;
  return ParseURL(text, current, encoding, defaultPort);
}

TEST(UrlParse, SplitsEveryPartOfAbsoluteUrls) {
  struct {
    const char* text;
    const char* parts;
  } cases[] = {
      {"http://u:p@h:8080/a?b=c", "http://u:p@h:8080 /a?b=c"},
      {"http://example.com", "http://:@example.com:80 /"},
      {"http://h?x=1", "http://:@h:80 /?x=1"},  // query without path
      {"https://h/p", "https://:@h:443 /p"},
      {"http://h:80/", "http://:@h:80 /"},
      {"https://[fe80::1%4]:8443/x", "https://:@[fe80::1%4]:8443 /x"},
      {"http://[::1]/", "http://:@[::1]:80 /"},
      {"http://u@h/", "http://u:@h:80 /"},
      {"http://u:p:q@h:81/", "http://u:p:q@h:81 /"},
      {"http://u:p@x@h/", "http://u:p@x@h:80 /"},
      {"HTTP://H/", "HTTP://:@H:80 /"},
      // A port above the range is refused (-1), not wrapped.
      {"http://h:65535/", "http://:@h:65535 /"}, {"http://h:65536/", "http://:@h:-1 /"},
      {"http://[::1]:70000/", "http://:@[::1]:-1 /"},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(Parse(c.text, "/old")), c.parts) << c.text;
}

TEST(UrlParse, ResolvesRelativeAndAbsolutePathsAgainstCurrentPath) {
  struct {
    const char* current;
    const char* text;
    const char* path;
  } cases[] = {
      {"/a/b/c", "d", "/a/b/d"}, {"/a/b/c", "./d", "/a/b/d"}, {"/a/b/", "d?x=1", "/a/b/d?x=1"},
      {"/a/b?q=/z", "d", "/a/d"}, {"", "d", "/d"},             {"/a/b", "/x/y", "/x/y"},
      {"/a/b", "/", "/"},
  };
  for (const auto& c : cases) {
    UrlParts p = Parse(c.text, c.current);
    EXPECT_EQ(p.path, c.path) << c.current << " + " << c.text;
    EXPECT_FALSE(p.hasScheme);
    EXPECT_TRUE(p.host.empty());
  }
}

TEST(UrlResolve, KeepsMissingPartsAndFollowsSchemeDefaultPort) {
  RequestTarget cur = ResolveTarget(RequestTarget{}, "http://u:p@h:8080/a?b=c", {}, true);
  EXPECT_EQ(Show(cur), "http://u:p@h:8080 /a?b=c");
  RequestTarget rel = ResolveTarget(cur, "/next", {}, true);
  EXPECT_EQ(Show(rel), "http://u:p@h:8080 /next");  // credentials kept: the URL has none
  EXPECT_EQ(rel.url, "/next");
  EXPECT_EQ(ResolveTarget(cur, "/next", {}, false).user, "");

  RequestTarget secure = ResolveTarget(cur, "https://s/", {}, true);
  EXPECT_EQ(Show(secure), "https://u:p@s:443 /");
  EXPECT_EQ(secure.defaultPort, 443);
  // The Host header brackets IPv6 and drops the zone and a default port.
  for (auto [url, host] : {std::pair{"https://s/", "s"}, {"https://[fe80::1%4]:8443/", "[fe80::1]:8443"},
                           {"https://h:443/", "h"}, {"http://h:8080/", "h:8080"}}) {
    EXPECT_EQ(HostHeaderValue(ResolveTarget(RequestTarget{}, url, {}, true)), host) << url;
  }
}

TEST(UrlEncode, EncodesPathAndQueryAsConfigured) {
  EXPECT_EQ(Parse("http://h/a b%c/d?x=/y&z=1 2", "", UrlEncoding{true, true}).path, "/a%20b%25c/d?x=%2Fy&z=1%202");
  EXPECT_EQ(Parse("http://h/a b?x=/y z", "", UrlEncoding{true, false}).path, "/a%20b?x=/y z");
  std::string out;
  PercentEncode("~+\x01\xff", kPathSafe, out);
  EXPECT_EQ(out, "%7E%2B%01%FF");
}

}  // namespace
}  // namespace corvane::http
