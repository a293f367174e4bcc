/*
 * Implements the standard security handler. It turns /Encrypt entries into SecurityParams, checks
 * user and owner passwords, derives the file key and encrypts or decrypts object data with it.
 * recogniseStandardHandler picks RC4, AES-128 or AES-256 and a key length from /V, /R and the
 * StdCF crypt filter entries. When a combination is not handled, it returns without setting the
 * method, v or r. authenticate must run before decrypt or encrypt: it stores the accepted file
 * key, and for revision 5 and later it may replace P from /Perms. objectKey then derives a
 * per-object key from the file key.
 */
#include "SecurityHandler.h"

#include "Crypto.h"

#include <cmath>

namespace pdfedit {
namespace {

// The 32-byte padding string of the standard handler.
const std::string kPadding(
    "\x28\xBF\x4E\x5E\x4E\x75\x8A\x41\x64\x00\x4E\x56\xFF\xFA\x01\x08"
    "\x2E\x2E\x00\xB6\xD0\x68\x3E\x80\x2F\x0C\xA9\xFE\x64\x53\x69\x7A", 32);

// Keeps at most 32 bytes of the password and fills the rest from kPadding, so the result is always
// 32 bytes. An empty password gives kPadding itself.
std::string padPassword(std::string_view password) {
    std::string out(password.substr(0, 32));
    out += kPadding.substr(0, 32 - out.size());
    return out;
}

// XORs every key byte with value; used for the extra RC4 passes of revision 3 and later.
std::string xorKey(const std::string& key, unsigned value) {
    std::string k = key;
    for (char& c : k) c = static_cast<char>(static_cast<unsigned char>(c) ^ value);
    return k;
}

// Least significant byte first, whatever the host's byte order.
std::string littleEndian32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// A number from the file as a 32-bit integer; an unsigned 32-bit value wraps to its
// signed meaning (some writers put /P as 4294963392 instead of -3904).
std::int32_t toInt32(double d) {
    // Non-finite values, and values outside -2^31 to 2^32-1 after rounding, become 0. Example:
    // 4294967295 becomes -1.
    if (!std::isfinite(d)) return 0;
    const double r = std::nearbyint(d);
    if (r >= -2147483648.0 && r <= 4294967295.0)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(r)));
    return 0;
}

int roundedInt(std::optional<double> d, int fallback) {
    // Missing, non-finite or over-1e9 values give the fallback, so the int conversion cannot
    // overflow.
    if (!d || !std::isfinite(*d) || std::fabs(*d) > 1e9) return fallback;
    return static_cast<int>(std::nearbyint(*d));
}

// RC4 key lengths are whole bytes from 40 to 128 bits; anything else is brought into range.
int sanitiseRc4Bits(int bits) {
    if (bits < 40) bits = 40;
    if (bits > 128) bits = 128;
    // Example: 100 becomes 96, 200 becomes 128 and 20 becomes 40.
    return bits - bits % 8;
}

std::string passwordBytesR5R6(std::string_view password) {
    // Passwords arrive as UTF-8 already; the handler only cuts them to 127 bytes.
    return std::string(password.substr(0, 127));
}

} // namespace

// O, U, OE, UE, Perms and P are copied in every case. The early returns leave method, v and r
// unset for a non-Standard filter or an unhandled V/R or crypt-filter combination.
SecurityParams recogniseStandardHandler(const EncryptEntries& e, std::string_view id0) {
    SecurityParams p;
    p.id0 = std::string(id0);
    p.o = e.o;
    p.u = e.u;
    p.oe = e.oe;
    p.ue = e.ue;
    p.perms = e.perms;
    p.p = e.p ? toInt32(*e.p) : 0;
    if (e.filter != "Standard") return p;
    const int v = roundedInt(e.v, 0);
    const int r = roundedInt(e.r, 0);
    const bool stdFilters = e.stmF == "StdCF" && e.strF == "StdCF" && e.cfHasStdCF;
    if ((v == 1 || v == 2) && (r == 2 || r == 3)) {
        p.method = CryptMethod::RC4;
        // V1 with R2 always uses 40 bits. Otherwise /Length, defaulting to 40, is clamped and
        // rounded down to whole bytes.
        p.keyLengthBits = (v == 2 || r == 3) ? sanitiseRc4Bits(roundedInt(e.length, 40)) : 40;
    } else if (v == 4 && r == 4) {
        if (!stdFilters) return p;
        if (e.encryptMetadata) p.encryptMetadata = *e.encryptMetadata;
        if (e.cfStdCFM == "AESV2") {
            // AES-128 always uses a 16-byte key, whatever /Length says.
            p.method = CryptMethod::AES128;
            p.keyLengthBits = 128;
        } else if (e.cfStdCFM == "V2") {
            p.method = CryptMethod::RC4;
            int bits = 40;
            if (e.cfStdLength) {
                const int len = roundedInt(e.cfStdLength, 5);
                // /Length of a crypt filter counts bytes; some writers put bits there.
                bits = (len >= 40 && len <= 128) ? len : len * 8;
            }
            p.keyLengthBits = sanitiseRc4Bits(bits);
        } else {
            return p;
        }
    } else if (v == 5 && (r == 5 || r == 6)) {
        if (!stdFilters || e.cfStdCFM != "AESV3") return p;
        if (e.encryptMetadata) p.encryptMetadata = *e.encryptMetadata;
        p.method = CryptMethod::AES256;
        p.keyLengthBits = 256;
    } else {
        return p;
    }
    p.v = v;
    p.r = r;
    return p;
}

// Revision 2 always uses 5 bytes; other revisions use keyLengthBits / 8, such as 16 bytes for 128
// bits.
int StandardSecurityHandler::keyBytes() const {
    if (params_.r == 2) return 5;
    return params_.keyLengthBits / 8;
}

// Builds an MD5 input from the padded password, the first 32 bytes of O, P as 4 little-endian
// bytes and id0. Revision 4 and later with unencrypted metadata add four 0xFF bytes. Revision 3
// and later then re-hash the first n bytes 50 more times.
std::string StandardSecurityHandler::computeFileKeyR2to4(std::string_view password) const {
    std::string input = padPassword(password);
    input += params_.o.substr(0, 32);
    input += littleEndian32(static_cast<std::uint32_t>(params_.p));
    input += params_.id0;
    if (params_.r >= 4 && !params_.encryptMetadata) input += std::string(4, '\xFF');
    std::string hash = crypto::md5(input);
    const int n = keyBytes();
    if (params_.r >= 3)
        for (int i = 0; i < 50; ++i) hash = crypto::md5(hash.substr(0, n));
    return hash.substr(0, n);
}

// Each round AES-128-CBC-encrypts 64 copies of password, current hash and udata. The hash's first
// 16 bytes are the key and the next 16 the IV. The round then picks SHA-256, SHA-384 or SHA-512 by
// the sum of the first 16 output bytes modulo 3.
std::string StandardSecurityHandler::hashR6(std::string_view password, std::string_view salt,
                                            std::string_view udata) {
    std::string k = crypto::sha256(std::string(password) + std::string(salt) + std::string(udata));
    std::string e;
    // At least 64 rounds run. After that, the loop ends once the last encrypted byte is no greater
    // than round - 32.
    for (int round = 0; round < 64 || static_cast<unsigned char>(e.back()) > round - 32; ++round) {
        std::string k1Unit = std::string(password) + k + std::string(udata);
        std::string k1;
        k1.reserve(k1Unit.size() * 64);
        for (int i = 0; i < 64; ++i) k1 += k1Unit;
        e = crypto::aesCbcEncrypt(std::string_view(k).substr(0, 16), std::string_view(k).substr(16, 16),
                                  k1, false);
        // A result too short to sum abandons the hash with an empty string, which cannot equal the
        // 32-byte stored hash.
        if (e.size() < 16) return {};
        unsigned sum = 0;
        for (int i = 0; i < 16; ++i) sum += static_cast<unsigned char>(e[i]);
        switch (sum % 3) {
        case 0: k = crypto::sha256(e); break;
        case 1: k = crypto::sha384(e); break;
        default: k = crypto::sha512(e); break;
        }
        if (round > 10000) break;  // cannot happen with a working AES; guards a broken one
    }
    return k.substr(0, 32);
}

// Revision 5 uses a single SHA-256; revision 6 uses the iterated hash.
std::string StandardSecurityHandler::hashR5R6(std::string_view password, std::string_view salt,
                                              std::string_view udata) const {
    if (params_.r == 5)
        return crypto::sha256(std::string(password) + std::string(salt) + std::string(udata));
    return hashR6(password, salt, udata);
}

// Returns the file key when password is the user password, otherwise nullopt.
std::optional<std::string> StandardSecurityHandler::checkUserPassword(std::string_view password) const {
    if (!recognised()) return std::nullopt;
    if (params_.r >= 5) {
        if (params_.u.size() < 48 || params_.ue.size() < 32) return std::nullopt;
        const std::string pw = passwordBytesR5R6(password);
        const std::string_view u(params_.u);
        // Bytes 32 to 39 of U are the validation salt and bytes 40 to 47 the key salt. The stored
        // hash is U's first 32 bytes.
        if (hashR5R6(pw, u.substr(32, 8), {}) != u.substr(0, 32)) return std::nullopt;
        const std::string key = hashR5R6(pw, u.substr(40, 8), {});
        // The derived key decrypts the first 32 bytes of UE with a zero IV; only a 32-byte result
        // counts.
        std::string fileKey = crypto::aesCbcDecrypt(key, std::string(16, '\0'), params_.ue.substr(0, 32));
        if (fileKey.size() != 32) return std::nullopt;
        return fileKey;
    }
    if (params_.u.size() < 16) return std::nullopt;
    const std::string key = computeFileKeyR2to4(password);
    if (params_.r == 2) {
        // Revision 2 compares the RC4 encryption of kPadding with all 32 bytes of U.
        const std::string u = crypto::rc4(key, kPadding);
        if (params_.u.size() < 32 || u != params_.u.substr(0, 32)) return std::nullopt;
        return key;
    }
    // Revisions 3 and 4 RC4-encrypt the MD5 of kPadding plus id0, then re-encrypt 19 times with
    // the key XORed by 1 to 19. Only the first 16 bytes of U are compared.
    std::string u = crypto::rc4(key, crypto::md5(kPadding + params_.id0));
    for (unsigned i = 1; i <= 19; ++i) u = crypto::rc4(xorKey(key, i), u);
    if (u.substr(0, 16) != params_.u.substr(0, 16)) return std::nullopt;
    return key;
}

// Below revision 5, the owner password only decrypts the user password held in O, and
// checkUserPassword then checks that. From revision 5, the key comes from OE, with U's first 48
// bytes mixed into the hash.
std::optional<std::string> StandardSecurityHandler::checkOwnerPassword(std::string_view password) const {
    if (!recognised()) return std::nullopt;
    if (params_.r >= 5) {
        // An empty owner password never opens an AES-256 file.
        if (password.empty()) return std::nullopt;
        if (params_.o.size() < 48 || params_.u.size() < 48 || params_.oe.size() < 32) return std::nullopt;
        const std::string pw = passwordBytesR5R6(password);
        const std::string_view o(params_.o);
        const std::string_view u48 = std::string_view(params_.u).substr(0, 48);
        if (hashR5R6(pw, o.substr(32, 8), u48) != o.substr(0, 32)) return std::nullopt;
        const std::string key = hashR5R6(pw, o.substr(40, 8), u48);
        std::string fileKey = crypto::aesCbcDecrypt(key, std::string(16, '\0'), params_.oe.substr(0, 32));
        if (fileKey.size() != 32) return std::nullopt;
        return fileKey;
    }
    if (params_.o.size() < 32) return std::nullopt;
    std::string hash = crypto::md5(padPassword(password));
    if (params_.r >= 3)
        for (int i = 0; i < 50; ++i) hash = crypto::md5(hash);
    const std::string key = hash.substr(0, keyBytes());
    std::string userPassword = params_.o.substr(0, 32);
    if (params_.r == 2) {
        userPassword = crypto::rc4(key, userPassword);
    } else {
        // Runs the XORed keys from 19 down to 0, undoing the 20 passes in reverse order.
        for (int i = 19; i >= 0; --i) userPassword = crypto::rc4(xorKey(key, static_cast<unsigned>(i)), userPassword);
    }
    return checkUserPassword(userPassword);
}

// Decrypts /Perms with the file key. When bytes 9 to 11 read "adb", the first four bytes, least
// significant first, replace P.
void StandardSecurityHandler::applyPerms() {
    if (params_.r < 5 || params_.perms.size() < 16 || fileKey_.size() != 32) return;
    const std::string perms = crypto::aes256EcbDecrypt(fileKey_, params_.perms.substr(0, 16));
    if (perms.size() == 16 && perms.compare(9, 3, "adb") == 0) {
        std::uint32_t p = 0;
        for (int i = 3; i >= 0; --i) p = (p << 8) | static_cast<unsigned char>(perms[i]);
        params_.p = static_cast<std::int32_t>(p);
    }
}

bool StandardSecurityHandler::authenticate(std::string_view password) {
    userAccepted_ = ownerAccepted_ = false;
    acceptedPassword_.clear();
    fileKey_.clear();
    if (!recognised()) return false;
    // The empty password is tried first, so a file that opens without a password is accepted even
    // when another password is given. The given password is tried only when it is non-empty.
    const std::string candidates[2] = {std::string(), std::string(password)};
    for (int i = 0; i < 2; ++i) {
        if (i == 1 && candidates[1].empty()) break;
        userAccepted_ = ownerAccepted_ = false;
        const auto userKey = checkUserPassword(candidates[i]);
        const auto ownerKey = checkOwnerPassword(candidates[i]);
        userAccepted_ = userKey.has_value();
        ownerAccepted_ = ownerKey.has_value();
        if (userAccepted_ || ownerAccepted_) {
            acceptedPassword_ = candidates[i];
            // When both checks pass, the user key is kept.
            fileKey_ = userKey ? *userKey : *ownerKey;
            applyPerms();
            return true;
        }
    }
    return false;
}

// AES-256 uses the file key unchanged. Otherwise the code takes MD5 of the file key, the low 3
// bytes of the number and the low 2 bytes of the generation, least significant first, plus a fixed
// suffix for AES-128. The hash is cut to the key length plus 5, at most 16. Example: a 5-byte key
// gives a 10-byte object key.
std::string StandardSecurityHandler::objectKey(std::int32_t number, std::int32_t generation) const {
    if (params_.method == CryptMethod::AES256) return fileKey_;
    std::string input = fileKey_;
    const auto n = static_cast<std::uint32_t>(number);
    const auto g = static_cast<std::uint32_t>(generation);
    input.push_back(static_cast<char>(n & 0xFF));
    input.push_back(static_cast<char>((n >> 8) & 0xFF));
    input.push_back(static_cast<char>((n >> 16) & 0xFF));
    input.push_back(static_cast<char>(g & 0xFF));
    input.push_back(static_cast<char>((g >> 8) & 0xFF));
    if (params_.method == CryptMethod::AES128) input += "sAlT";
    const std::size_t len = std::min<std::size_t>(fileKey_.size() + 5, 16);
    return crypto::md5(input).substr(0, len);
}

std::string StandardSecurityHandler::decrypt(std::int32_t number, std::int32_t generation,
                                             std::string_view data) const {
    // While accepted() is false, the data is returned unchanged.
    if (!accepted()) return std::string(data);
    const std::string key = objectKey(number, generation);
    if (params_.method == CryptMethod::RC4) return crypto::rc4(key, data);
    // AES data carries its 16-byte IV in front; shorter input yields an empty string.
    if (data.size() < 16) return {};
    return crypto::stripPkcs7(crypto::aesCbcDecrypt(key, data.substr(0, 16), data.substr(16)));
}

std::string StandardSecurityHandler::encrypt(std::int32_t number, std::int32_t generation,
                                             std::string_view data, std::string_view givenIv) const {
    if (!accepted()) return std::string(data);
    const std::string key = objectKey(number, generation);
    if (params_.method == CryptMethod::RC4) return crypto::rc4(key, data);
    // A 16-byte givenIv is used as it is; any other length gets 16 random bytes. The IV is placed
    // before the ciphertext, the layout decrypt expects.
    const std::string iv = givenIv.size() == 16 ? std::string(givenIv) : crypto::randomBytes(16);
    return iv + crypto::aesCbcEncrypt(key, iv, data, true);
}

} // namespace pdfedit
