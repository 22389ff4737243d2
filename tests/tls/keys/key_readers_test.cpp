// The key-file readers over byte buffers.
#include <gtest/gtest.h>

#include <string>

#include "core/base64.h"
#include "support/servers.h"
#include "tls/keys/der.h"
#include "tls/keys/pem_format.h"
#include "tls/keys/private_key_reader.h"
#include "tls/keys/public_key_reader.h"
#include "tls/keys/ssh_wire.h"
#include "tls/keys/xml_key_reader.h"

namespace corvane::keys {
namespace {

TEST(PasswordDerivation, MatchesTheToolsKnownAnswers) {
  struct Case {
    const char* source;
    const char* password;
    std::string salt;
    int keyLength;
    bool ssh2;
    const char* key;
  } cases[] = {
      // openssl enc -des-ede3-cbc -P -md md5 -S 0102030405060708 -pass pass:secret
      {"openssl enc -P, 3DES", "secret", std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8), 24, false,
       "c9e5a1bd216dbe1317e230cef48f38ee7f0e17ad64022144"},
      // the same with an empty password
      {"openssl enc -P, empty password", "", std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8), 24, false,
       "0ee0646c1c77d8131cc8f4ee65c7673bd9c71573d83f4869"},
      // openssl enc -aes-128-cbc -P -md md5 -S A1B2C3D4E5F60718 -pass pass:password
      {"openssl enc -P, AES-128", "password", std::string("\xA1\xB2\xC3\xD4\xE5\xF6\x07\x18", 8), 16, false,
       "9fe63318b03be866bbfb41e2a332e773"},
      // SSH2 containers: MD5(password) || MD5(password || MD5(password))
      {"SSH2 container, 3DES", "secret", "", 24, true, "5ebe2294ecd0e0f08eab7690d2a6ee697037640f18ffcbd6"},
      {"SSH2 container, AES-128", "password", "", 16, true, "5f4dcc3b5aa765d61d8327deb882cf99"},
  };
  for (const auto& c : cases) {
    std::string key;
    ASSERT_EQ(PasswordKey(c.password, c.salt, c.keyLength, c.ssh2, key), 0) << c.source;
    EXPECT_EQ(HexEncode(key), c.key) << c.source;
  }
}

TEST(PasswordDerivation, PpkKeyIsTwoCountedSha1Digests) {
  // sha1sum of 00 00 00 00 "secret" and of 00 00 00 01 "secret", joined and
  // cut to the AES-256 key.
  EXPECT_EQ(HexEncode(PpkKey("secret")),
            "16a311d5c260cdc1eef38baf22df9718907426ac"
            "f747e8b795888c95674775e1");
}

// A version 3 puttygen file (Argon2id, "secret") with one password-hash line
// changed: each change is refused before any key is derived.
TEST(ReadPpk, Argon2LinesThatCannotBeUsedAreRefused) {
  CORVANE_SERVER_SETTING(dir, "CORVANE_CLIENT_KEYS");
  const std::string file = testing::ReadFile(dir + "/alice-v3.ppk");
  ASSERT_NE(file.find("Key-Derivation: Argon2id\n"), std::string::npos);
  auto replaceLine = [&file](std::string_view start, std::string_view with) {
    std::string text = file;
    size_t at = text.find(start);
    size_t end = text.find('\n', at);
    return text.replace(at, end - at + 1, with);
  };
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"unknown derivation", replaceLine("Key-Derivation:", "Key-Derivation: Scrypt\n")},
      {"salt missing", replaceLine("Argon2-Salt:", "")},
      {"salt not hex", replaceLine("Argon2-Salt:", "Argon2-Salt: 0g\n")},
      {"memory above the limit", replaceLine("Argon2-Memory:", "Argon2-Memory: 4194304\n")},
      {"passes not a number", replaceLine("Argon2-Passes:", "Argon2-Passes: many\n")},
      {"no lanes", replaceLine("Argon2-Parallelism:", "Argon2-Parallelism: 0\n")},
  };
  PrivateKeyBlob blob;
  KeyStatus status;
  ASSERT_EQ(ReadPpk(file, "secret", blob, status), 0) << status.message;
  for (const Case& c : cases) {
    EXPECT_EQ(ReadPpk(c.text, "secret", blob, status), 280) << c.name;
    EXPECT_EQ(status.message, "Could not read PPK key") << c.name;
  }
}

TEST(ReadPem, ArmourAndHeaderRules) {
  const std::string body = Base64Encode("hello");
  // 16 bytes encrypted by openssl enc -des-ede3-cbc -nopad -K <key of
  // "secret" and salt 0102030405060708> -iv 0102030405060708.
  std::string cipherText;
  ASSERT_TRUE(HexDecode("28a88340cfcf51f9f5fd01d2c63bdfd3", cipherText));
  struct Case {
    const char* name;
    std::string data;
    bool armourRequired;
    int code;
    std::string out;
  } cases[] = {
      {"armoured", "-----BEGIN X-----\n" + body + "\n-----END X-----\n", true, 0, "hello"},
      {"CR line ends", "-----BEGIN X-----\r" + body + "\r-----END X-----", true, 0, "hello"},
      {"text before the armour", "junk\n-----BEGIN X-----\n" + body + "\n-----END X-----", true, 0, "hello"},
      {"headers and a continued value",
       "-----BEGIN X-----\nProc-Type: 4,X\nComment: \"a\\\n b\"\n\n" + body + "\n-----END X-----", true, 0,
       "hello"},
      {"no end line", "-----BEGIN X-----\n" + body + "\n", true, 1424, ""},
      {"end of another label", "-----BEGIN X-----\n" + body + "\n-----END Y-----", true, 1424, ""},
      {"label absent, armour required", body, true, 1424, ""},
      {"label absent, bare base64", body, false, 0, "hello"},
      {"not base64", "-----BEGIN X-----\n@@@@\n-----END X-----", true, 1424, ""},
      {"binary passes unchanged", std::string("\x30\x82\x01\xFF", 4), true, 0, std::string("\x30\x82\x01\xFF", 4)},
      {"unknown DEK-Info cipher",
       "-----BEGIN X-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: BF-CBC,0102030405060708\n\n" + body +
           "\n-----END X-----",
       true, 2001, ""},
      {"DEK-Info IV not hex",
       "-----BEGIN X-----\nDEK-Info: DES-EDE3-CBC,XYZ\n\n" + body + "\n-----END X-----", true, 1424, ""},
      {"DEK-Info decrypts with the derived key",
       "-----BEGIN X-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: DES-EDE3-CBC,0102030405060708\n\n" +
           Base64Encode(cipherText) + "\n-----END X-----",
       true, 0, "sixteen bytes!!!"},
  };
  for (const auto& c : cases) {
    std::string out;
    KeyStatus status;
    EXPECT_EQ(ReadPem("X", c.data, "secret", c.armourRequired, out, status), c.code) << c.name;
    if (c.code == 0) {
      EXPECT_EQ(out, c.out) << c.name;
    }
    if (c.code == 1424) {
      EXPECT_EQ(status.message, "Failed to decode PEM file.") << c.name;
    }
  }
}

TEST(DerReader, RefusesWhatIsNotDer) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"indefinite length", std::string("\x30\x80\x02\x01\x01\x00\x00", 7)},
      {"length past the end", std::string("\x30\x05\x02\x01\x01", 5)},
      {"five length bytes", std::string("\x30\x85\x00\x00\x00\x00\x03\x02\x01\x01", 10)},
      {"negative integer", std::string("\x30\x03\x02\x01\x80", 5)},
      {"empty integer", std::string("\x30\x02\x02\x00", 4)},
      {"wrong tag", std::string("\x31\x03\x02\x01\x01", 5)},
  };
  for (const auto& c : cases) {
    DerReader top(c.bytes), seq;
    std::string_view v;
    bool ok = top.Sequence(seq) && seq.Integer(v);
    EXPECT_FALSE(ok) << c.name;
  }
}

std::string SshRsaBlob(std::string_view type) {
  std::string blob;
  PutSshString(blob, type);
  PutSshMpint(blob, "\x01\x00\x01");
  PutSshMpint(blob, std::string(128, '\xC5'));
  return blob;
}

TEST(ReadPublicKey, SshForms) {
  std::string blob = SshRsaBlob("ssh-rsa");
  std::string expected = RsaPublicKeyInfo(std::string(128, '\xC5'), "\x01\x00\x01");
  struct Case {
    const char* name;
    std::string data;
    int code;
  } cases[] = {
      {"binary blob", blob, 0},
      {"one line with a comment", "ssh-rsa " + Base64Encode(blob) + " user@host\n", 0},
      {"one line without a comment", "  ssh-rsa\t" + Base64Encode(blob), 0},
      {"RFC 4716 armour",
       "---- BEGIN SSH2 PUBLIC KEY ----\r\nComment: \"a key\"\r\n" + Base64Encode(blob, {true, false}) +
           "\r\n---- END SSH2 PUBLIC KEY ----\r\n",
       0},
      {"another key type", "ssh-ed25519 " + Base64Encode(SshRsaBlob("ssh-ed25519")), 280},
      {"type word and blob disagree", "ssh-rsa " + Base64Encode(SshRsaBlob("ecdsa-sha2-nistp256")), 280},
      {"truncated blob", blob.substr(0, 20), 1424},
      {"nothing", "", 1424},
  };
  for (const auto& c : cases) {
    std::string spki;
    KeyStatus status;
    EXPECT_EQ(ReadPublicKey(c.data, true, spki, status), c.code) << c.name;
    if (c.code == 0) {
      EXPECT_EQ(spki, expected) << c.name;
    }
    if (c.code == 280) {
      EXPECT_EQ(status.message, "Unknown SSH2 public key type") << c.name;
    }
  }
}

TEST(ReadPrivateKey, FormatsItDoesNotTakeAre1424) {
  struct Case {
    const char* name;
    std::string data;
  } cases[] = {
      {"OpenSSH private key", "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaA==\n-----END OPENSSH PRIVATE KEY-----"},
      {"EC private key", "-----BEGIN EC PRIVATE KEY-----\nMAA=\n-----END EC PRIVATE KEY-----"},
      {"certificate only", "-----BEGIN CERTIFICATE-----\nMAA=\n-----END CERTIFICATE-----"},
      {"plain text", "hello"},
      {"binary that is no key", std::string("\x30\x03\x02\x01\xFF", 5)},
      {"PKCS #8 RSA around no RSA key",
       std::string("\x30\x13\x02\x01\x00\x30\x0b\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x01\x01\x04\x01\x00", 21)},
  };
  for (const auto& c : cases) {
    PrivateKeyBlob blob;
    KeyStatus status;
    EXPECT_EQ(ReadPrivateKey(c.data, "", blob, status), 1424) << c.name;
    EXPECT_EQ(status.message, "Failed to decode PEM file.") << c.name;
  }
  PrivateKeyBlob blob;
  KeyStatus status;
  EXPECT_EQ(ReadSsh2PrivateKey("", "", blob, status), 280);  // a container cut before its magic
}

TEST(ReadXmlKey, RewritesKeyValuesAsSsh2Text) {
  std::string n = Base64Encode(std::string(128, '\xC5')), e = Base64Encode("\x01\x00\x01");
  std::string out;
  bool isPrivate = false, isPublic = false;
  KeyStatus status;
  ASSERT_EQ(ReadXmlKey("<RSAKeyValue><Modulus>" + n + "</Modulus><Exponent>" + e + "</Exponent></RSAKeyValue>",
                       out, isPrivate, isPublic, status),
            0);
  EXPECT_TRUE(isPublic);
  EXPECT_FALSE(isPrivate);
  EXPECT_EQ(out.rfind("---- BEGIN SSH2 PUBLIC KEY ----\r\n", 0), 0u);
  std::string spki;
  ASSERT_EQ(ReadPublicKey(out, true, spki, status), 0);
  EXPECT_EQ(spki, RsaPublicKeyInfo(std::string(128, '\xC5'), "\x01\x00\x01"));
  // Prefixed names count by their local part; nothing usable is 280.
  EXPECT_EQ(ReadXmlKey("<ds:KeyInfo xmlns:ds=\"x\"><ds:Other/></ds:KeyInfo>", out, isPrivate, isPublic, status), 280);
  EXPECT_EQ(status.message, "Could not read XML certificate.");
  // Malformed heads as fixed input: the flipped key files differ from run to run.
  for (const char* bad : {"<unclosed", "<RSAKeyValue x>", "<RSAKeyValue x/>", "<RSAKeyValue x y=\"1\"/>",
                          "<RSAKeyValue x=>", "<RSAKeyValue x=y/>", "<RSAKeyValue x=&amp;y>", "<R x=y&amp;>"}) {
    EXPECT_EQ(ReadXmlKey(bad, out, isPrivate, isPublic, status), 280) << bad;
  }
  // Attributes are no part of the key.
  EXPECT_EQ(ReadXmlKey("<RSAKeyValue a=\"1\" b='2'><Modulus>" + n + "</Modulus><Exponent>" + e +
                           "</Exponent></RSAKeyValue>", out, isPrivate, isPublic, status),
            0);
  // A NUL inside a value is content, not its end: the value is no base64.
  const std::string nul = std::string(20, 'A') + '\0' + std::string(20, 'A');
  EXPECT_EQ(ReadXmlKey("<RSAKeyValue><Modulus>" + nul + "</Modulus><Exponent>" + e + "</Exponent></RSAKeyValue>", out,
                       isPrivate, isPublic, status),
            280);
}

}  // namespace
}  // namespace corvane::keys
