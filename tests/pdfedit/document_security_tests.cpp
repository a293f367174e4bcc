// Cryptographic primitives and the standard security handler over plain values: known
// answers for each primitive, password checks against /Encrypt values taken from real
// files (keys confirmed with an independent tool), and handler recognition rules.
#include "Clock.h"
#include "Crypto.h"
#include "SecurityHandler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace pdfedit;

namespace {

// Turns a hex string into raw bytes by taking two characters at a time. OR-ing with 0x20 folds
// upper-case letters to lower case, so "0A" and "0a" both give byte 10. If the string has an odd
// length, the last character is dropped.
std::string unhex(std::string_view hex) {
    std::string out;
    auto val = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(val(hex[i]) * 16 + val(hex[i + 1])));
    return out;
}

// One digest known-answer case. The function returns raw digest bytes, and toHex turns them into
// lower-case hex to compare with the expected string.
struct DigestCase {
    const char* name;
    std::string (*fn)(std::string_view);
    const char* input;
    const char* hex;
};

TEST(Crypto, DigestsMatchKnownAnswers) {
    const DigestCase cases[] = {
        {"md5 empty", crypto::md5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"md5 abc", crypto::md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"sha256 abc", crypto::sha256, "abc",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"sha384 abc", crypto::sha384, "abc",
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed"
         "8086072ba1e7cc2358baeca134c825a7"},
        {"sha512 abc", crypto::sha512, "abc",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
         "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    };
    // The case name goes into the failure message, so a failing row can be identified inside the
    // single loop.
    for (const auto& c : cases) EXPECT_EQ(crypto::toHex(c.fn(c.input)), c.hex) << c.name;
}

TEST(Crypto, Rc4KnownAnswersAndSymmetry) {
    EXPECT_EQ(crypto::toHex(crypto::rc4("Key", "Plaintext")), "bbf316e8d940af0ad3");
    EXPECT_EQ(crypto::toHex(crypto::rc4("Wiki", "pedia")), "1021bf0420");
    // 40-bit key, as the oldest handler uses.
    const std::string key = unhex("0102030405");
    const std::string data = "attack at dawn, attack at dawn!";
    // RC4 XORs the data with a keystream that depends only on the key. Applying it twice with the
    // same key therefore gives back the original data.
    EXPECT_EQ(crypto::rc4(key, crypto::rc4(key, data)), data);
    // Encrypting zero bytes returns the raw keystream itself, which makes this a check of the key
    // schedule alone.
    EXPECT_EQ(crypto::toHex(crypto::rc4(key, std::string(16, '\0'))), "b2396305f03dc027ccc3524a0a1118a8");
}

TEST(Crypto, AesCbcKnownAnswers) {
    // NIST SP 800-38A, F.2.1 and F.2.5 (first block).
    const std::string iv = unhex("000102030405060708090a0b0c0d0e0f");
    const std::string pt = unhex("6bc1bee22e409f96e93d7e117393172a");
    const std::string k128 = unhex("2b7e151628aed2a6abf7158809cf4f3c");
    const std::string k256 = unhex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    // With padding off, the input must already be whole 16-byte blocks, so one block in gives
    // exactly one block out.
    EXPECT_EQ(crypto::toHex(crypto::aesCbcEncrypt(k128, iv, pt, false)), "7649abac8119b246cee98e9b12e9197d");
    EXPECT_EQ(crypto::toHex(crypto::aesCbcEncrypt(k256, iv, pt, false)), "f58c4c04d6e5f1ba779eabfb5f7bfbd6");
    // Decryption does not remove padding; callers strip it separately, as the padded cases below
    // do.
    EXPECT_EQ(crypto::aesCbcDecrypt(k128, iv, unhex("7649abac8119b246cee98e9b12e9197d")), pt);

    // Padding: 5 bytes become one block and come back whole; 16 bytes gain a full pad block.
    const std::string enc5 = crypto::aesCbcEncrypt(k128, iv, "hello", true);
    // Five bytes get eleven pad bytes added, filling one block.
    ASSERT_EQ(enc5.size(), 16u);
    EXPECT_EQ(crypto::stripPkcs7(crypto::aesCbcDecrypt(k128, iv, enc5)), "hello");
    // Input that is already block-aligned still gets a full block of padding, so 16 bytes become
    // 32.
    EXPECT_EQ(crypto::aesCbcEncrypt(k128, iv, pt, true).size(), 32u);
    // A wrong-sized key or IV gives nothing rather than reading past buffers.
    EXPECT_TRUE(crypto::aesCbcEncrypt("short", iv, pt, false).empty());
    EXPECT_TRUE(crypto::aesCbcDecrypt(k128, "iv", pt).empty());
}

// stripPkcs7 reads the last byte as a pad count n. It removes n bytes only when all of the last n
// bytes equal n; otherwise it returns the input unchanged.
TEST(Crypto, StripPkcs7KeepsDamagedPadding) {
    std::string good(16, 'a');
    good.replace(12, 4, std::string(4, '\x04'));
    EXPECT_EQ(crypto::stripPkcs7(good), std::string(12, 'a'));
    std::string bad(16, 'a');
    bad.back() = '\x05';  // announces 5 pad bytes that are not there
    // The last byte says 5, but the four bytes before it are 'a', so nothing is removed.
    EXPECT_EQ(crypto::stripPkcs7(bad), bad);
    std::string zero(16, '\0');
    // A pad count of zero is not valid padding, so the block is kept whole.
    EXPECT_EQ(crypto::stripPkcs7(zero), zero);
}

TEST(Crypto, RandomBytesFollowTheFixedEngineClock) {
    std::string first, second;
    {
        // Each ScopedFixedClock reseeds with 42 and restores the normal clock when it goes out of
        // scope. Because of this, both blocks start the random sequence from the same point.
        engine_clock::ScopedFixedClock fixed(LocalTime{}, 42);
        first = crypto::randomBytes(16) + crypto::randomBytes(16);
    }
    {
        engine_clock::ScopedFixedClock fixed(LocalTime{}, 42);
        second = crypto::randomBytes(16) + crypto::randomBytes(16);
    }
    EXPECT_EQ(first, second);
    // Two draws in a row within one scope must differ, so the generator advances between calls.
    EXPECT_NE(first.substr(0, 16), first.substr(16));  // a sequence, not a constant
    // Outside a fixed clock, only the length can be checked.
    EXPECT_EQ(crypto::randomBytes(16).size(), 16u);
}

// /Encrypt values of corpus files; the expected keys were shown by qpdf.
EncryptEntries rc4R3Bits40() {  // qpdf-encrypted-40-bit-R3.pdf, user password "623"
    // Version 1 entries with revision 3 and a 40-bit key. O and U are each 32 bytes.
    EncryptEntries e;
    e.filter = "Standard";
    e.v = 1;
    e.r = 3;
    e.length = 40;
    e.p = -12;
    e.o = unhex("d803dba08ac8e191d78988a674bd14b81801c4a2ac82de11525b69ac42f04589");
    e.u = unhex("16a5f5d4a63a2cd3265524fa2248466028bf4e5e4e758a4164004e56fffa0108");
    return e;
}
// First element of the file's /ID, in hex. For revisions 2 to 4 it feeds the key derivation, so
// these entries only authenticate together with this value.
const char* kRc4R3Id = "dd22115171e32b2c977f0d40d45c9972";

EncryptEntries rc4R3Bits128() {  // LibreOffice, user "openpassword", owner "permissionpassword"
    EncryptEntries e;
    e.filter = "Standard";
    e.v = 2;
    e.r = 3;
    e.length = 128;
    e.p = -1028;
    e.o = unhex("27ee85c8447a38715eae7d6003dc487619ca05a05b68b65eccaa26394df7169c");
    // For revision 3, only the first 16 bytes of U take part in the comparison; the second half
    // here is zero.
    e.u = unhex("8fc5f6b7b6105307bb68b58098b6884800000000000000000000000000000000");
    return e;
}
const char* kLibreOfficeId = "401d00642aa19414cca931828bf769b3";

// Builds version 5 entries for revision 5 or 6, with StdCF as the filter for both streams and
// strings. O and U are 48 bytes each: a 32-byte hash followed by an 8-byte validation salt and an
// 8-byte key salt. OE and UE hold the wrapped 32-byte file key.
EncryptEntries aes256(int r) {
    EncryptEntries e;
    e.filter = "Standard";
    e.v = 5;
    e.r = r;
    e.length = 256;
    e.stmF = e.strF = "StdCF";
    e.cfHasStdCF = true;
    e.cfStdCFM = "AESV3";
    e.cfStdLength = 32;
    if (r == 6) {  // pypdf r6-both-passwords: user "foo", owner "bar"
        e.p = -4;
        e.o = unhex("8f9f8dd3d4f4d835ca81943e9fe5b0ecb110a10e325ab37a6579c5d410bdc4f02684fbabe4071e769c70cabef205a224");
        e.oe = unhex("7456be56d9d27d5a21ecb57938db8a27cfdd93f0ecddba041b7251d6277cadf8");
        e.u = unhex("00f37f3c07853692eb4ab62259c20785463da68741ce291015d4f62f43337a89b52bdd4e4b351f690c550588f95aac59");
        e.ue = unhex("6c02c98c63bcdea0b5433d9bd8d90b48390dd043804507c1f7024453e90790b2");
        e.perms = unhex("c12833b766bb92226f0f963e72f8a1a9");
    } else {  // qpdf c-r5-in: user "user3", owner "owner3"
        e.p = -2052;
        e.o = unhex("584a5353c424c1f963b6b5f0a092d720f07bf120eb329add8663fe33a8589adcad4fca2653793d0994948f7f6f30a035");
        e.oe = unhex("50b2415e8dc204235c837e85b6a336ae857b366ede9e9cc7d30657db00033ec3");
        e.u = unhex("d77cd882af29e7bec7579157187616c324a6a00e8b90f0959e6b01f83972065ec5b7c45121f5963430ffe03a06a22301");
        e.ue = unhex("86560d35a15c067457dcbfb57edd495cb0f5c2c1ce77c9cf462a496ce484ccfd");
        e.perms = unhex("89719ce226a730c2189960bb533450ad");
    }
    return e;
}

struct AuthCase {
    const char* name;
    EncryptEntries entries;
    std::string id0;
    std::string password;
    bool accepted;
    bool user;
    bool owner;
    // A rejected password leaves the handler with no file key, so it hex-encodes to the empty
    // string.
    const char* keyHex;  // "" when not accepted
};

TEST(StandardSecurityHandler, AuthenticatesRealFileValues) {
    const std::string r6Key = "8960cd3cdbdbc11c3ec86b71c4f8031d5c4e8e9a371e5ce72f48029c172bb26d";
    const std::string r5Key = "35ea16a48b6a3045133b69ac0906c2e8fb0a2cc97903ae17b51a5786ebdba020";
    const std::string loKey = "a00b076fe09db742602e800e57f0efac";
    // The AES-256 cases pass an empty id0 because that key derivation does not use /ID. The owner
    // rows expect userAccepted to be false, so owner success does not also set the user flag. The
    // user and owner rows expect the same file key.
    const AuthCase cases[] = {
        {"rc4-40 R3 user", rc4R3Bits40(), unhex(kRc4R3Id), "623", true, true, false, "e390e220da"},
        {"rc4-40 R3 wrong", rc4R3Bits40(), unhex(kRc4R3Id), "624", false, false, false, ""},
        {"rc4-40 R3 empty", rc4R3Bits40(), unhex(kRc4R3Id), "", false, false, false, ""},
        {"rc4-128 user", rc4R3Bits128(), unhex(kLibreOfficeId), "openpassword", true, true, false, loKey.c_str()},
        {"rc4-128 owner", rc4R3Bits128(), unhex(kLibreOfficeId), "permissionpassword", true, false, true, loKey.c_str()},
        {"rc4-128 other /ID", rc4R3Bits128(), unhex(kRc4R3Id), "openpassword", false, false, false, ""},
        {"aes-256 R6 user", aes256(6), "", "foo", true, true, false, r6Key.c_str()},
        {"aes-256 R6 owner", aes256(6), "", "bar", true, false, true, r6Key.c_str()},
        {"aes-256 R6 wrong", aes256(6), "", "baz", false, false, false, ""},
        {"aes-256 R5 user", aes256(5), "", "user3", true, true, false, r5Key.c_str()},
        {"aes-256 R5 owner", aes256(5), "", "owner3", true, false, true, r5Key.c_str()},
    };
    for (const auto& c : cases) {
        // The handler is built from the recognised parameters, and authenticate then sets the
        // accepted flags and the file key.
        StandardSecurityHandler h(recogniseStandardHandler(c.entries, c.id0));
        ASSERT_TRUE(h.recognised()) << c.name;
        EXPECT_EQ(h.authenticate(c.password), c.accepted) << c.name;
        EXPECT_EQ(h.userAccepted(), c.user) << c.name;
        EXPECT_EQ(h.ownerAccepted(), c.owner) << c.name;
        EXPECT_EQ(crypto::toHex(h.fileKey()), c.keyHex) << c.name;
        if (c.accepted) {
            EXPECT_EQ(h.acceptedPassword(), c.password) << c.name;
        }
    }
}

// After the file key is recovered, /Perms is decrypted with it. The permissions are taken from
// /Perms only if the decrypted block passes its check; otherwise /P stands.
TEST(StandardSecurityHandler, PermsReplacesPOnlyWhenItDecrypts) {
    EncryptEntries e = aes256(6);
    e.p = 12345;  // deliberately wrong: /Perms holds the real value
    StandardSecurityHandler h(recogniseStandardHandler(e, ""));
    ASSERT_TRUE(h.authenticate("foo"));
    EXPECT_EQ(h.permissions(), -4);

    e.perms = std::string(16, 'x');  // does not decrypt to "adb": /P stays, password still fine
    StandardSecurityHandler h2(recogniseStandardHandler(e, ""));
    ASSERT_TRUE(h2.authenticate("foo"));
    EXPECT_EQ(h2.permissions(), 12345);
}

TEST(StandardSecurityHandler, PositiveUnsignedPIsTheSameAsItsSignedValue) {
    EncryptEntries e = rc4R3Bits128();
    // 4294966268 is 2^32 − 1028. The handler maps values above the signed range back to their
    // signed 32-bit meaning, and the password still works because the key uses the same 32 bits
    // either way.
    e.p = 4294966268.0;  // -1028 written as an unsigned 32-bit number
    StandardSecurityHandler h(recogniseStandardHandler(e, unhex(kLibreOfficeId)));
    EXPECT_EQ(h.permissions(), -1028);
    EXPECT_TRUE(h.authenticate("openpassword"));
}

TEST(StandardSecurityHandler, EmptyOwnerPasswordNeverOpensAes256) {
    // Build an R6 handler whose owner password is empty: O and OE made from "" with the
    // algorithm itself, U from a user password that the caller does not know.
    const std::string fileKey(32, '\x11');
    const std::string uvs = "uvsalt!!", uks = "ukeysalt";
    const std::string ovs = "ovsalt!!", oks = "okeysalt";
    SecurityParams p;
    p.v = 5;
    p.r = 6;
    p.method = CryptMethod::AES256;
    p.keyLengthBits = 256;
    // U is the user hash over the validation salt, followed by both salts, in the same 48-byte
    // layout the file values use.
    p.u = StandardSecurityHandler::hashR6("secret", uvs, "") + uvs + uks;
    // UE wraps the file key under a hash made with the key salt, using a zero IV and no padding.
    // The 32-byte key is exactly two blocks.
    p.ue = crypto::aesCbcEncrypt(StandardSecurityHandler::hashR6("secret", uks, ""), std::string(16, '\0'), fileKey, false);
    // Owner hashes take the full 48-byte U as their third input; user hashes take the empty
    // string.
    p.o = StandardSecurityHandler::hashR6("", ovs, p.u) + ovs + oks;
    p.oe = crypto::aesCbcEncrypt(StandardSecurityHandler::hashR6("", oks, p.u), std::string(16, '\0'), fileKey, false);
    StandardSecurityHandler h(p);
    // The owner hash is correct for "", yet the check still returns nothing, so an empty owner
    // password is refused outright.
    EXPECT_FALSE(h.checkOwnerPassword("").has_value());
    EXPECT_FALSE(h.authenticate(""));
    EXPECT_TRUE(h.authenticate("secret"));
    EXPECT_TRUE(h.userAccepted());
    // The file key comes from unwrapping UE with the correct user password.
    EXPECT_EQ(h.fileKey(), fileKey);
}

// A v of 0 in the result means the handler was not recognised. Method and key length are checked
// only for recognised cases.
TEST(StandardSecurityHandler, RecognitionRules) {
    struct Case {
        const char* name;
        EncryptEntries e;
        int v;
        CryptMethod method;
        int bits;
    };
    auto base = [](double v, double r) {
        EncryptEntries e;
        e.filter = "Standard";
        e.v = v;
        e.r = r;
        return e;
    };
    // The length is in bytes: 16 means 128 bits and 32 means 256. std::nullopt leaves it out, so
    // the default applies.
    auto cf = [](EncryptEntries e, const char* cfm, std::optional<double> len, const char* filter = "StdCF") {
        e.stmF = e.strF = filter;
        e.cfHasStdCF = true;
        e.cfStdCFM = cfm;
        e.cfStdLength = len;
        return e;
    };
    EncryptEntries lengthy = base(2, 3);
    lengthy.length = 128;
    EncryptEntries v1Length = base(1, 2);
    v1Length.length = 128;  // V1 R2 ignores /Length
    EncryptEntries otherFilter = base(1, 2);
    otherFilter.filter = "Adobe.PubSec";
    EncryptEntries huge = base(2, 3);
    huge.length = 4096;
    // Reading the expected values: an oversize /Length is limited to 128 bits, and V4 V2 without a
    // length falls back to 40 bits. Identity filters, AESV3 under V4, None, a missing /CF, V3, V2
    // with R4 and a non-Standard filter are all unrecognised.
    const Case cases[] = {
        {"V1 R2", base(1, 2), 1, CryptMethod::RC4, 40},
        {"V1 R2 with /Length", v1Length, 1, CryptMethod::RC4, 40},
        {"V1 R3 default", base(1, 3), 1, CryptMethod::RC4, 40},
        {"V2 R3 128", lengthy, 2, CryptMethod::RC4, 128},
        {"V2 R3 oversize length", huge, 2, CryptMethod::RC4, 128},
        {"V4 AESV2", cf(base(4, 4), "AESV2", 16), 4, CryptMethod::AES128, 128},
        {"V4 AESV2 no length", cf(base(4, 4), "AESV2", std::nullopt), 4, CryptMethod::AES128, 128},
        {"V4 V2 16 bytes", cf(base(4, 4), "V2", 16), 4, CryptMethod::RC4, 128},
        {"V4 V2 default", cf(base(4, 4), "V2", std::nullopt), 4, CryptMethod::RC4, 40},
        {"V5 R6", cf(base(5, 6), "AESV3", 32), 5, CryptMethod::AES256, 256},
        {"V5 R5", cf(base(5, 5), "AESV3", 32), 5, CryptMethod::AES256, 256},
        {"V5 Identity filters", cf(base(5, 6), "AESV3", 32, "Identity"), 0, CryptMethod::RC4, 0},
        {"V4 AESV3", cf(base(4, 4), "AESV3", 32), 0, CryptMethod::RC4, 0},
        {"V4 None", cf(base(4, 4), "None", std::nullopt), 0, CryptMethod::RC4, 0},
        {"V4 no /CF", base(4, 4), 0, CryptMethod::RC4, 0},
        {"V3", base(3, 3), 0, CryptMethod::RC4, 0},
        {"V2 R4", base(2, 4), 0, CryptMethod::RC4, 0},
        {"public key", otherFilter, 0, CryptMethod::RC4, 0},
    };
    for (const auto& c : cases) {
        const SecurityParams p = recogniseStandardHandler(c.e, "");
        EXPECT_EQ(p.v, c.v) << c.name;
        if (c.v != 0) {
            EXPECT_EQ(p.method, c.method) << c.name;
            EXPECT_EQ(p.keyLengthBits, c.bits) << c.name;
        }
    }
    // An unrecognised handler accepts no password.
    StandardSecurityHandler h(recogniseStandardHandler(base(3, 3), ""));
    // Not even the empty password is accepted when the parameters were not recognised.
    EXPECT_FALSE(h.authenticate(""));
}

TEST(StandardSecurityHandler, EncryptMetadataFalseChangesTheR4Key) {
    EncryptEntries e;
    e.filter = "Standard";
    e.v = 4;
    e.r = 4;
    e.stmF = e.strF = "StdCF";
    e.cfHasStdCF = true;
    e.cfStdCFM = "AESV2";
    e.p = -4;
    e.o = std::string(32, 'o');
    // Both handlers share the same O, /P and id0, so the only difference between the two derived
    // keys comes from the metadata flag.
    StandardSecurityHandler withMeta(recogniseStandardHandler(e, "id"));
    e.encryptMetadata = false;
    StandardSecurityHandler withoutMeta(recogniseStandardHandler(e, "id"));
    EXPECT_FALSE(withoutMeta.params().encryptMetadata);
    EXPECT_NE(withMeta.computeFileKeyR2to4(""), withoutMeta.computeFileKeyR2to4(""));
    // AESV2 with no stated length gives a 128-bit, 16-byte key.
    EXPECT_EQ(withMeta.computeFileKeyR2to4("").size(), 16u);
}

TEST(StandardSecurityHandler, ObjectDataRoundTripsForEveryMethod) {
    struct Case {
        const char* name;
        EncryptEntries e;
        std::string id0;
        std::string password;
    };
    const Case cases[] = {
        {"rc4-40", rc4R3Bits40(), unhex(kRc4R3Id), "623"},
        {"rc4-128", rc4R3Bits128(), unhex(kLibreOfficeId), "openpassword"},
        {"aes-256", aes256(6), "", "foo"},
    };
    const std::string plain = "BT /F1 12 Tf 72 720 Td (Hello) Tj ET\n";
    for (const auto& c : cases) {
        StandardSecurityHandler h(recogniseStandardHandler(c.e, c.id0));
        ASSERT_TRUE(h.authenticate(c.password)) << c.name;
        // Encryption is keyed by object number and generation, here object 12, generation 0.
        const std::string enc = h.encrypt(12, 0, plain);
        EXPECT_NE(enc, plain) << c.name;
        EXPECT_EQ(h.decrypt(12, 0, enc), plain) << c.name;
        // Below version 5 each object gets its own key derived from its number, so data from
        // object 12 does not decrypt as object 13. Version 5 uses the file key for every object
        // directly.
        if (c.e.v && *c.e.v < 5) {  // keys differ per object
            EXPECT_NE(h.decrypt(13, 0, enc), plain) << c.name;
        }
    }
    // AES data too short to hold its initialisation vector decrypts to nothing.
    StandardSecurityHandler aes(recogniseStandardHandler(aes256(6), ""));
    ASSERT_TRUE(aes.authenticate("foo"));
    // AES data starts with its 16-byte IV, so five bytes cannot hold one and decryption gives
    // nothing.
    EXPECT_TRUE(aes.decrypt(1, 0, "short").empty());
}

TEST(StandardSecurityHandler, ObjectKeyFollowsTheStandardLayout) {
    StandardSecurityHandler h(recogniseStandardHandler(rc4R3Bits40(), unhex(kRc4R3Id)));
    ASSERT_TRUE(h.authenticate("623"));
    // MD5(key + 3 bytes number + 2 bytes generation), cut to key length + 5.
    const std::string expect = crypto::md5(h.fileKey() + std::string("\x05\x01\x00\x02\x00", 5)).substr(0, 10);
    // 0x105 is written low byte first as 05 01 00, and generation 2 as 02 00. The 40-bit key is 5
    // bytes, so the 16-byte MD5 is cut to 5 + 5 = 10 bytes.
    EXPECT_EQ(h.objectKey(0x105, 2), expect);
}

} // namespace
