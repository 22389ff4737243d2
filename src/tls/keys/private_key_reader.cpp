#include "tls/keys/private_key_reader.h"

#include "core/base64.h"
#include "crypto/cipher_context.h"
#include "crypto/crypto_errors.h"
#include "crypto/key_derivation.h"
#include "tls/keys/der.h"
#include "tls/keys/pem_format.h"

namespace corvane::keys {

namespace {

constexpr std::string_view kOidRsa = "1.2.840.113549.1.1.1";
constexpr std::string_view kOidDsa = "1.2.840.10040.4.1";
constexpr std::string_view kOidPbes2 = "1.2.840.113549.1.5.13";
constexpr std::string_view kOidPbkdf2 = "1.2.840.113549.1.5.12";
constexpr std::string_view kOidDesEde3Cbc = "1.2.840.113549.3.7";
// Current tools write 2048 to 600000 PBKDF2 rounds; a count far beyond that
// would only keep the caller waiting.
constexpr uint32_t kMaxIterations = 10000000;

bool IsBinary(std::string_view data) {
  for (char c : data) {
    if (static_cast<uint8_t>(c) > 0x7F) return true;
  }
  return false;
}

int FromRsa(RsaKey& key, PrivateKeyBlob& out, KeyStatus& status, uint32_t failure) {
  if (!CompleteRsa(key) || !BuildRsaBlob(key, out.blob)) return status.Fail(KeyError::KeyDataDecode, failure);
  out.dss = false;
  return 0;
}

int FromDsa(DsaKey& key, PrivateKeyBlob& out, KeyStatus& status, uint32_t failure) {
  if (!CompleteDsa(key) || !BuildDssBlob(key, out.blob)) return status.Fail(KeyError::KeyDataDecode, failure);
  out.dss = true;
  return 0;
}

// The PRF of PBKDF2 by its hmacWith... identifier (RFC 8018 B.1); the
// default is HMAC-SHA-1. Files written by current tools name SHA-256.
const char* PrfName(std::string_view oid) {
  if (oid.empty() || oid == "1.2.840.113549.2.7") return "HMAC-SHA1";
  if (oid == "1.2.840.113549.2.8") return "HMAC-SHA224";
  if (oid == "1.2.840.113549.2.9") return "HMAC-SHA256";
  if (oid == "1.2.840.113549.2.10") return "HMAC-SHA384";
  if (oid == "1.2.840.113549.2.11") return "HMAC-SHA512";
  return nullptr;
}

// EncryptedPrivateKeyInfo (RFC 5958 3) with PBES2 (RFC 8018 6.2): PBKDF2
// and des-ede3-cbc only; anything else is a format we do not read (1424).
int DecryptPkcs8(std::string_view der, std::string_view password, std::string& plain, KeyStatus& status) {
  DerReader top(der), info, alg, params, kdf, kdfParams, scheme;
  std::string oid, kdfOid, schemeOid, prfOid;
  std::string_view salt, iv, encrypted;
  uint32_t iterations = 0;
  if (!top.Sequence(info) || !info.Sequence(alg) || !alg.Oid(oid) || oid != kOidPbes2 ||
      !alg.Sequence(params) || !params.Sequence(kdf) || !kdf.Oid(kdfOid) || kdfOid != kOidPbkdf2 ||
      !kdf.Sequence(kdfParams) || !kdfParams.Element(kTagOctetString, salt) ||
      !kdfParams.SmallInteger(iterations) || iterations == 0 || iterations > kMaxIterations) {
    return status.Fail(KeyError::NotPem);
  }
  uint8_t tag = 0;
  if (kdfParams.PeekTag(tag) && tag == kTagInteger) {
    uint32_t keyLength = 0;
    if (!kdfParams.SmallInteger(keyLength) || keyLength != 24) return status.Fail(KeyError::NotPem);
  }
  if (kdfParams.PeekTag(tag) && tag == kTagSequence) {
    DerReader prf;
    if (!kdfParams.Sequence(prf) || !prf.Oid(prfOid)) return status.Fail(KeyError::NotPem);
  }
  const char* prfName = PrfName(prfOid);
  if (prfName == nullptr || !params.Sequence(scheme) || !scheme.Oid(schemeOid) || schemeOid != kOidDesEde3Cbc ||
      !scheme.Element(kTagOctetString, iv) || iv.size() != 8 || !info.Element(kTagOctetString, encrypted)) {
    return status.Fail(KeyError::NotPem);
  }
  ByteBuffer key;
  int rc = DeriveKeyFromPassword(static_cast<int>(iterations), prfName, password, salt.data(),
                                 static_cast<int>(salt.size()), 24, false, key);
  CipherContext cipher;
  cipher.SetAlgorithm(caTripleDES);
  cipher.SetMode(cmCBC);
  cipher.SetPadding(cpNone);  // the DER reader stops before the PKCS #5 pad
  cipher.SetDecrypting(true);
  ByteBuffer out;
  if (rc == 0) rc = cipher.SetKey(key.data(), 24, iv.data(), 8);
  if (rc == 0) rc = cipher.Decrypt(encrypted.data(), 0, static_cast<int>(encrypted.size()), out);
  if (rc == kErrCipherBlockLength) return status.Fail(KeyError::KeyDataDecode, kStatusBadEncoding);
  if (rc != 0) return status.Fail(rc, CryptoErrorText(rc) != nullptr ? CryptoErrorText(rc) : "");
  plain.assign(out.view());
  return 0;
}

// PrivateKeyInfo (RFC 5958 2): rsaEncryption or id-dsa.
int FromPkcs8(std::string_view der, PrivateKeyBlob& out, KeyStatus& status, uint32_t failure) {
  DerReader top(der), info, alg;
  uint32_t version = 0;
  std::string oid;
  std::string_view keyOctets;
  if (!top.Sequence(info) || !info.SmallInteger(version) || !info.Sequence(alg) || !alg.Oid(oid)) {
    return status.Fail(KeyError::KeyDataDecode, failure);
  }
  if (oid == kOidRsa) {
    RsaKey key;
    if (!info.Element(kTagOctetString, keyOctets) || !RsaFromPkcs1(keyOctets, key)) {
      return status.Fail(KeyError::KeyDataDecode, failure);
    }
    return FromRsa(key, out, status, failure);
  }
  if (oid == kOidDsa) {
    DsaKey key;
    DerReader dss, x(std::string_view{});
    std::string_view xBytes;
    if (!alg.Sequence(dss) || !dss.Integer(xBytes)) return status.Fail(KeyError::KeyDataDecode, failure);
    key.p.assign(xBytes);
    if (!dss.Integer(xBytes)) return status.Fail(KeyError::KeyDataDecode, failure);
    key.q.assign(xBytes);
    if (!dss.Integer(xBytes)) return status.Fail(KeyError::KeyDataDecode, failure);
    key.g.assign(xBytes);
    if (!info.Element(kTagOctetString, keyOctets)) return status.Fail(KeyError::KeyDataDecode, failure);
    x = DerReader(keyOctets);
    if (!x.Integer(xBytes)) return status.Fail(KeyError::KeyDataDecode, failure);
    key.x.assign(xBytes);
    return FromDsa(key, out, status, failure);
  }
  return status.Fail(KeyError::NotPem);
}

int ReadPkcs8(std::string_view data, std::string_view password, PrivateKeyBlob& out, KeyStatus& status,
              bool& present) {
  std::string der;
  present = false;
  if (data.find("ENCRYPTED PRIVATE KEY") != std::string_view::npos &&
      data.find("SSH2 ENCRYPTED PRIVATE KEY") == std::string_view::npos) {
    if (ReadPem("ENCRYPTED PRIVATE KEY", data, password, true, der, status) != 0) return status.code;
    std::string plain;
    if (DecryptPkcs8(der, password, plain, status) != 0) return status.code;
    present = true;
    return FromPkcs8(plain, out, status, kStatusBadPassword);
  }
  if (data.find("-----BEGIN PRIVATE KEY") != std::string_view::npos) {
    if (ReadPem("PRIVATE KEY", data, password, true, der, status) != 0) return status.code;
    present = true;
    return FromPkcs8(der, out, status, kStatusBadEncoding);
  }
  return status.Fail(KeyError::NotPem);
}

// DER input: the first structure that parses.
int ReadBinary(std::string_view der, std::string_view password, PrivateKeyBlob& out, KeyStatus& status) {
  RsaKey rsa;
  if (RsaFromPkcs1(der, rsa)) return FromRsa(rsa, out, status, kStatusBadEncoding);
  DsaKey dsa;
  if (DsaFromDer(der, dsa)) return FromDsa(dsa, out, status, kStatusBadEncoding);
  KeyStatus probe;
  if (FromPkcs8(der, out, probe, kStatusBadEncoding) == 0) return 0;
  if (probe.code == KeyErrorCode(KeyError::NotPem)) {
    status = probe;
    return status.code;
  }
  std::string plain;
  if (DecryptPkcs8(der, password, plain, probe) == 0) return FromPkcs8(plain, out, status, kStatusBadPassword);
  if (probe.code != KeyErrorCode(KeyError::NotPem)) {
    status = probe;
    return status.code;
  }
  if (der.size() >= 4 && static_cast<uint8_t>(der[0]) == 0x3F && static_cast<uint8_t>(der[1]) == 0x6F) {
    return ReadSsh2PrivateKey(der, password, out, status);
  }
  return status.Fail(KeyError::NotPem);
}

}  // namespace

bool RsaFromPkcs1(std::string_view der, RsaKey& key) {
  DerReader top(der), seq;
  uint32_t version = 0;
  std::string_view v[8];
  if (!top.Sequence(seq) || !seq.SmallInteger(version) || version > 1) return false;
  for (auto& part : v) {
    if (!seq.Integer(part)) return false;
  }
  key = RsaKey{std::string(v[0]), std::string(v[1]), std::string(v[2]), std::string(v[3]),
               std::string(v[4]), std::string(v[5]), std::string(v[6]), std::string(v[7])};
  return true;
}

// The traditional DSA key: SEQUENCE { 0, p, q, g, y, x }.
bool DsaFromDer(std::string_view der, DsaKey& key) {
  DerReader top(der), seq;
  uint32_t version = 0;
  std::string_view v[5];
  if (!top.Sequence(seq) || !seq.SmallInteger(version) || version != 0) return false;
  for (auto& part : v) {
    if (!seq.Integer(part)) return false;
  }
  if (!seq.AtEnd()) return false;
  key = DsaKey{std::string(v[0]), std::string(v[1]), std::string(v[2]), std::string(v[3]), std::string(v[4])};
  return true;
}

int ReadPrivateKey(std::string_view data, std::string_view password, PrivateKeyBlob& out, KeyStatus& status) {
  status = KeyStatus{};
  if (IsBinary(data)) return ReadBinary(data, password, out, status);
  std::string der;
  bool encrypted = false;
  if (data.find("RSA PRIVATE KEY") != std::string_view::npos) {
    if (ReadPem("RSA PRIVATE KEY", data, password, true, der, status, &encrypted) != 0) return status.code;
    RsaKey key;
    uint32_t failure = encrypted ? kStatusBadPassword : kStatusBadEncoding;
    if (!RsaFromPkcs1(der, key)) return status.Fail(KeyError::KeyDataDecode, failure);
    return FromRsa(key, out, status, failure);
  }
  if (data.find("DSA PRIVATE KEY") != std::string_view::npos) {
    if (ReadPem("DSA PRIVATE KEY", data, password, true, der, status, &encrypted) != 0) return status.code;
    DsaKey key;
    uint32_t failure = encrypted ? kStatusBadPassword : kStatusBadEncoding;
    if (!DsaFromDer(der, key)) return status.Fail(KeyError::KeyDataDecode, failure);
    return FromDsa(key, out, status, failure);
  }
  bool present = false;
  KeyStatus pkcs8;
  if (ReadPkcs8(data, password, out, pkcs8, present) == 0 || present ||
      pkcs8.code != KeyErrorCode(KeyError::NotPem)) {
    status = pkcs8;
    return status.code;
  }
  if (data.find("SSH2 ENCRYPTED PRIVATE KEY") != std::string_view::npos) {
    if (ReadPem("SSH2 ENCRYPTED PRIVATE KEY", data, password, true, der, status) != 0) {
      return status.Fail(KeyError::Ssh2Key);
    }
    return ReadSsh2PrivateKey(der, password, out, status);
  }
  return ReadPpk(data, password, out, status);
}

}  // namespace corvane::keys
