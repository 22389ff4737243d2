#include "net/tunnel_negotiation.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/enums.h"
#include "support/every_split.h"

namespace corvane {
namespace {

// Stand-in for the auth layer: values that show what they were made from.
class EchoAuthenticator : public TunnelAuthenticator {
 public:
  int DigestValue(std::string_view user, std::string_view password, std::string_view challenge,
                  std::string_view uri, std::string& value, std::string& error) override {
    if (fail) return error = "digest refused", 1;
    value = "Digest u=" + std::string(user) + " c=" + std::string(challenge) + " uri=" + std::string(uri);
    return 0;
  }
  int TokenValue(bool negotiate, std::string_view user, std::string_view password, std::string_view challenge,
                 std::string& value, std::string& error) override {
    if (fail) return error = "token refused", 270;
    value = std::string(negotiate ? "Negotiate " : "NTLM ") + (challenge.empty() ? "T1" : "T3(" + std::string(challenge) + ")");
    return 0;
  }
  bool fail = false;
};

// Printable bytes as they are, others as <hex>.
std::string Show(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "<%02x>", c);
    out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : c >= 32 && c < 127 ? std::string(1, static_cast<char>(c)) : hex;
  }
  return out;
}

TunnelRequest Request(int type, std::string_view host = "example.com", std::string_view user = {},
                      std::string_view password = {}, std::string_view userAgent = {}) {
  TunnelRequest r;
  r.userAgent = userAgent;
  r.type = type;
  r.host = host;
  r.port = 443;
  r.address = htonl(0x0A000102);  // 10.0.1.2
  r.user = user;
  r.password = password;
  r.uri = "/a?b";
  return r;
}

// Every request sent and the outcome, joined; the reply is fed in pieces.
std::string Transcript(const TunnelRequest& request, const testing::Pieces& pieces, bool failAuth = false) {
  EchoAuthenticator auth;
  auth.fail = failAuth;
  TunnelNegotiation n;
  std::string log;
  auto flush = [&] {
    if (!n.Output().empty()) log += "send[" + Show(n.Output().view()) + "]\n";
    n.Output().Clear();
  };
  TunnelNegotiation::Result r = n.Start(request, &auth);
  flush();
  std::string rest;  // behind the reply: what the layer above gets
  for (std::string_view p : pieces) {
    if (r == TunnelNegotiation::Result::up) {
      rest += p;
      continue;
    }
    if (r != TunnelNegotiation::Result::more) break;
    r = n.Feed(p.data(), p.size());
    if (r == TunnelNegotiation::Result::up) rest = n.Rest();
    flush();
  }
  switch (r) {
    case TunnelNegotiation::Result::more: log += "more\n"; break;
    case TunnelNegotiation::Result::up: log += "up rest[" + Show(rest) + "]\n"; break;
    case TunnelNegotiation::Result::failed:
      if (!n.FailureDetail().empty()) log += "detail[" + Show(n.FailureDetail()) + "]\n";
      log += "failed[" + n.FailureText() + "]\n";
      break;
  }
  return log;
}

struct ReplyCase {
  const char* name;
  TunnelRequest request;
  std::string reply;
  std::string transcript;
};

// The first requests, as a transcript shows them.
const std::string kSocks4 = "send[<04><01><01><bb>\\n<00><01><02><00>]\n";
const std::string kSocks5 = "send[<05><01><00>]\n";
const std::string kSocks5Connect = "send[<05><01><00><01>\\n<00><01><02><01><bb>]\n";
const std::string kConnect = "send[CONNECT example.com:443 HTTP/1.0\\r\\n\\r\\n]\n";
const std::string kDigest =
    "send[CONNECT example.com:443 HTTP/1.0\\r\\nHost: example.com:443\\r\\nContent-Length: 0\\r\\n"
    "Proxy-Connection: Keep-Alive\\r\\nPragma: no-cache\\r\\n\\r\\n]\n";
const std::string kNtlm =
    "send[CONNECT example.com:443 HTTP/1.0\\r\\nProxy-Authorization: NTLM T1\\r\\nProxy-Connection: Keep-Alive\\r\\n"
    "\\r\\n]\n";
const std::string kNegotiate =
    "send[CONNECT example.com:443 HTTP/1.0\\r\\nProxy-Authorization: Negotiate T1\\r\\n"
    "Proxy-Connection: Keep-Alive\\r\\n\\r\\n]\n";

// Requests that go out in one step or in several are the same bytes.
std::string JoinSends(std::string transcript) {
  for (size_t at; (at = transcript.find("]\nsend[")) != std::string::npos;) transcript.erase(at, 7);
  return transcript;
}

void ExpectReplies(const ReplyCase* begin, const ReplyCase* end) {
  for (const ReplyCase* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->name);
    const std::string expected = JoinSends(c->transcript);
    testing::ForEachSplit(c->reply, [&](const testing::Pieces& pieces, const std::string& how) {
      EXPECT_EQ(JoinSends(Transcript(c->request, pieces)), expected) << how;
    });
  }
}

TEST(TunnelNegotiation, SocksRepliesAtEverySplit) {
  const std::string v4ok("\x00\x5a\x01\xbb\x0a\x00\x01\x02", 8);
  const std::string v5ok("\x05\x00\x00\x01\x7f\x00\x00\x01\x1f\x90", 10);
  const std::string longUser(300, 'u');  // the request holds views
  const std::string v5up = kSocks5 + kSocks5Connect, v5auth = "send[<05><02><00><02>]\nsend[<01><03>bob<02>pw]\n";
  const ReplyCase cases[] = {
      {"socks4 granted, server data behind it", Request(fwSOCKS4), v4ok + "HELLO", kSocks4 + "up rest[HELLO]\n"},
      {"socks4 with user id", Request(fwSOCKS4, "example.com", "bob"), "",
       "send[<04><01><01><bb>\\n<00><01><02>bob<00>]\nmore\n"},
      {"socks4 user cut to 255", Request(fwSOCKS4, "example.com", longUser), "",
       "send[<04><01><01><bb>\\n<00><01><02>" + std::string(255, 'u') + "<00>]\nmore\n"},
      {"socks4 91", Request(fwSOCKS4), std::string("\x00\x5b\0\0\0\0\0\0", 8),
       kSocks4 + "failed[firewall request rejected or failed]\n"},
      {"socks4 92", Request(fwSOCKS4), std::string("\x00\x5c\0\0\0\0\0\0", 8),
       kSocks4 + "failed[firewall request rejected because identd is not available]\n"},
      {"socks4 93", Request(fwSOCKS4), std::string("\x00\x5d\0\0\0\0\0\0", 8),
       kSocks4 + "failed[firewall request rejected because identd reports different user]\n"},
      {"socks4 other result is signed", Request(fwSOCKS4), std::string("\x00\xff\0\0\0\0\0\0", 8),
       kSocks4 + "failed[unknown firewall error: -1]\n"},
      {"socks5 user alone offers one method", Request(fwSOCKS5, "h", "bob"), "", kSocks5 + "more\n"},
      {"socks5 no authentication", Request(fwSOCKS5), std::string("\x05\x00", 2) + v5ok + "DATA",
       v5up + "up rest[DATA]\n"},
      {"socks5 name for the firewall to resolve", Request(fwSOCKS5, "*host.test"), std::string("\x05\x00", 2) + v5ok,
       kSocks5 + "send[<05><01><00><03><09>host.test<01><bb>]\nup rest[]\n"},
      {"socks5 user and password", Request(fwSOCKS5, "h", "bob", "pw"), std::string("\x05\x02\x01\x00", 4) + v5ok,
       v5auth + kSocks5Connect + "up rest[]\n"},
      {"socks5 method 2 without a user gets empty texts", Request(fwSOCKS5),
       std::string("\x05\x02\x01\x00", 4) + v5ok, kSocks5 + "send[<01><00><00>]\n" + kSocks5Connect + "up rest[]\n"},
      {"socks5 reply with an IPv6 address", Request(fwSOCKS5),
       std::string("\x05\x00\x05\x00\x00\x04", 6) + std::string(16, '\x01') + "\x1f\x90" + "X", v5up + "up rest[X]\n"},
      {"socks5 reply with a name", Request(fwSOCKS5), std::string("\x05\x00\x05\x00\x00\x03\x02hi\x1f\x90Y", 12),
       v5up + "up rest[Y]\n"},
      {"socks5 refused", Request(fwSOCKS5), std::string("\x05\x00\x05\x05\x00\x01\0\0\0\0\0\0", 12),
       v5up + "failed[connection refused]\n"},
      {"socks5 unknown reply code", Request(fwSOCKS5), std::string("\x05\x00\x05\x09\x00\x01\0\0\0\0\0\0", 12),
       v5up + "failed[unknown firewall error: 9]\n"},
      {"socks5 no acceptable method", Request(fwSOCKS5), "\x05\xff",
       kSocks5 + "failed[no acceptable firewall authentication methods]\n"},
      {"socks5 unknown method", Request(fwSOCKS5), "\x05\x01",
       kSocks5 + "failed[unknown firewall authentication method]\n"},
      {"socks5 authentication failed, signed", Request(fwSOCKS5, "h", "bob", "pw"), "\x05\x02\x01\x80",
       v5auth + "failed[firewall authentication failed: -128]\n"},
  };
  ExpectReplies(std::begin(cases), std::end(cases));
}

TEST(TunnelNegotiation, ConnectRepliesAtEverySplit) {
  const ReplyCase cases[] = {
      {"basic credentials and a user agent", Request(fwTunnel, "example.com", "Aladdin", "open sesame", "UA/1"), "",
       "send[CONNECT example.com:443 HTTP/1.0\\r\\nProxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\\r\\n"
       "User-Agent: UA/1\\r\\n\\r\\n]\nmore\n"},
      {"200 completes at the blank line, data behind it", Request(fwTunnel),
       "HTTP/1.1 200 Connection established\r\nVia: p\r\n\r\n\x16\x03\x01", kConnect + "up rest[<16><03><01>]\n"},
      {"200 with bare LF lines", Request(fwTunnel), "HTTP/1.0 200 OK\n\nx", kConnect + "up rest[x]\n"},
      {"403 fails with the status line and a full stop", Request(fwTunnel),
       "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n",
       kConnect + "detail[HTTP/1.1 403 Forbidden]\nfailed[Firewall error. HTTP/1.1 403 Forbidden.]\n"},
      {"a status line ending in a full stop gets no second one", Request(fwTunnel), "HTTP/1.0 407 Denied.\r\n\r\n",
       kConnect + "detail[HTTP/1.0 407 Denied.]\nfailed[Firewall error. HTTP/1.0 407 Denied.]\n"},
  };
  ExpectReplies(std::begin(cases), std::end(cases));
}

TEST(TunnelNegotiation, AuthenticatingTunnelsAtEverySplit) {
  const std::string digestAuth =
      kDigest + "send[CONNECT example.com:443 HTTP/1.0\\r\\nHost: example.com:443\\r\\nContent-Length: 0\\r\\n"
      "Proxy-Connection: Keep-Alive\\r\\nPragma: no-cache\\r\\nProxy-Authorization: Digest u=bob "
      "c=realm=\"r\", nonce=\"n\" uri=/a?b\\r\\n\\r\\n]\n";
  const std::string ntlmAuth =
      kNtlm + "send[CONNECT example.com:443 HTTP/1.0\\r\\nProxy-Authorization: NTLM T3(TlRMTVNTUAACAAAA)\\r\\n"
      "Proxy-Connection: Keep-Alive\\r\\n\\r\\n]\n";
  const ReplyCase cases[] = {
      {"digest 407 with a body", Request(fwTunnelDigest, "example.com", "bob", "pw"),
       "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"x\"\r\n"
       "Proxy-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\nContent-Length: 12\r\n\r\n<html>\r\n</>"
       "HTTP/1.1 200 Connection established\r\nX: 1\r\n\r\nTLS",
       digestAuth + "up rest[TLS]\n"},
      {"digest 401 with a chunked body", Request(fwTunnelDigest, "example.com", "bob", "pw"),
       "HTTP/1.0 401 Unauthorized\r\nTransfer-Encoding: Chunked\r\nproxy-authenticate: Digest realm=\"r\", "
       "nonce=\"n\"\r\n\r\n5\r\nab\r\nc\r\n3;x=y\r\n\n\n\n\r\n0\r\nT: 1\r\n\r\nHTTP/1.0 200 OK\r\n\r\n",
       digestAuth + "up rest[]\n"},
      {"digest 200 at once", Request(fwTunnelDigest), "HTTP/1.1 200 OK\r\n\r\nz", kDigest + "up rest[z]\n"},
      {"digest unexpected first status", Request(fwTunnelDigest), "HTTP/1.1 502 Bad Gateway\r\n\r\n",
       kDigest + "detail[HTTP/1.1 502 Bad Gateway]\nfailed[Firewall error while attempting digest authentication. "
                 "Expected 401 or 407 but got: 502 Bad Gateway]\n"},
      {"digest refused after authentication", Request(fwTunnelDigest, "example.com", "bob", "pw"),
       "HTTP/1.1 407 Auth\r\nProxy-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\nContent-Length: 0\r\n\r\n"
       "HTTP/1.1 407 Auth again\r\n\r\n",
       digestAuth + "detail[HTTP/1.1 407 Auth again]\nfailed[Firewall error after digest authentication. "
                    "Expected a status code beginning with 2 but got: 407 Auth again]\n"},
      {"ntlm first request with a user agent", Request(fwTunnelNTLM, "example.com", {}, {}, "UA"), "",
       "send[CONNECT example.com:443 HTTP/1.0\\r\\nProxy-Authorization: NTLM T1\\r\\nProxy-Connection: Keep-Alive\\r\\n"
       "User-Agent: UA\\r\\n\\r\\n]\nmore\n"},
      {"ntlm challenge without a body", Request(fwTunnelNTLM),
       "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: NTLM TlRMTVNTUAACAAAA\r\n"
       "Content-Length: 0\r\n\r\nHTTP/1.1 200 Connection established\r\n\r\n",
       ntlmAuth + "up rest[]\n"},
      {"ntlm challenge with a body, other schemes ignored", Request(fwTunnelNTLM),
       "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Negotiate\r\n"
       "Proxy-Authenticate: NTLM TlRMTVNTUAACAAAA\r\nProxy-Authenticate: NTLMX no\r\nContent-Length: 3\r\n\r\nab\n"
       "HTTP/1.1 200 OK\r\nA: b\r\n\r\nafter",
       ntlmAuth + "up rest[after]\n"},
      {"negotiate takes its own challenge", Request(fwTunnelNegotiate),
       "HTTP/1.1 407 Auth\r\nProxy-Authenticate: Negotiate YII=\r\n\r\nHTTP/1.1 200 OK\r\n\r\n",
       kNegotiate + "send[CONNECT example.com:443 HTTP/1.0\\r\\nProxy-Authorization: Negotiate T3(YII=)\\r\\n"
                    "Proxy-Connection: Keep-Alive\\r\\n\\r\\n]\nup rest[]\n"},
      {"ntlm unexpected first status", Request(fwTunnelNTLM), "HTTP/1.1 403 Forbidden\r\n\r\n",
       kNtlm + "detail[HTTP/1.1 403 Forbidden]\nfailed[Firewall error while attempting NTLM authentication. "
               "Expected 401 or 407 but got: 403 Forbidden]\n"},
      {"ntlm refused after authentication", Request(fwTunnelNTLM),
       "HTTP/1.1 407 A\r\nProxy-Authenticate: NTLM TlRMTVNTUAACAAAA\r\n\r\nHTTP/1.1 407 B\r\n\r\n",
       ntlmAuth + "detail[HTTP/1.1 407 B]\nfailed[Firewall error after NTLM authentication. "
                  "Expected a status code beginning with 2 but got: 407 B]\n"},
  };
  ExpectReplies(std::begin(cases), std::end(cases));
}

TEST(TunnelNegotiation, RefusalsAndLimits) {
  EXPECT_EQ(Transcript(Request(fwTunnelNTLM), {}, true), "failed[token refused]\n");
  EXPECT_EQ(Transcript(Request(fwTunnelDigest), {"HTTP/1.1 407 A\r\n\r\n"}, true),
            kDigest + "failed[digest refused]\n");
  std::string longName = "*" + std::string(256, 'n');
  EXPECT_EQ(Transcript(Request(fwSOCKS5, longName), {}),
            "failed[The RemoteHost name is too long for a SOCKS 5 firewall (256 bytes, at most 255).]\n");
  std::string maxName = "*" + std::string(255, 'n');
  EXPECT_EQ(Transcript(Request(fwSOCKS5, maxName), {std::string("\x05\x00", 2)}).substr(0, 44),
            "send[<05><01><00>]\nsend[<05><01><00><03><ff>");
  // A reply head that never ends is refused instead of growing without bound.
  std::string endless = "HTTP/1.1 200 OK\r\n" + std::string(TunnelNegotiation::kMaxPending, 'h');
  EXPECT_EQ(Transcript(Request(fwTunnel), {endless}).substr(0, 102),
            kConnect + "failed[Firewall error. The firewall's reply is too long");
  // Nothing goes out when a value of the CONNECT request would add lines.
  const std::string refused =
      "failed[A tunnel request value contains a CR, LF or NUL character; the tunnel was not requested.]\n";
  for (const char* bad : {"h\r\nX: 1", "h\nX: 1", "h\rX"}) {
    EXPECT_EQ(Transcript(Request(fwTunnel, bad), {}), refused) << bad;
    EXPECT_EQ(Transcript(Request(fwTunnelDigest, "example.com", bad), {}), refused) << bad;
    EXPECT_EQ(Transcript(Request(fwTunnelNTLM, "example.com", {}, {}, bad), {}), refused) << bad;
  }
  EXPECT_EQ(Transcript(Request(fwTunnel, std::string("h\0X", 3)), {}), refused);
}

}  // namespace
}  // namespace corvane
