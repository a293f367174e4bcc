/*
 * Provides MD5 and SHA-2 digests, RC4, AES-CBC and AES-256-ECB over byte strings, plus random
 * bytes and hex text. context() builds a private OpenSSL library context on first use, loads the
 * default and legacy providers into it, and fetches every algorithm once. digest() and runCipher()
 * take those fetched handles. The public wrappers check key and IV sizes and trim data to whole
 * blocks before handing it on. A missing algorithm, a wrong size or a library error comes back as
 * an empty string, not an exception.
 */
#include "Crypto.h"

#include "Clock.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <memory>

namespace pdfedit::crypto {
namespace {

// A library context of our own with the default and legacy providers. Loading "legacy"
// alone would hide MD5, SHA and AES, so both are loaded; the global context is left as it is.
struct CryptoContext {
    OSSL_LIB_CTX* ctx = nullptr;
    EVP_MD* md5 = nullptr;
    EVP_MD* sha256 = nullptr;
    EVP_MD* sha384 = nullptr;
    EVP_MD* sha512 = nullptr;
    EVP_CIPHER* rc4 = nullptr;
    EVP_CIPHER* aes128cbc = nullptr;
    EVP_CIPHER* aes256cbc = nullptr;
    EVP_CIPHER* aes256ecb = nullptr;

    // A fetch that fails leaves its pointer null, and digest() and runCipher() then return an
    // empty string for that algorithm.
    CryptoContext() {
        ctx = OSSL_LIB_CTX_new();
        if (ctx) {
            OSSL_PROVIDER_load(ctx, "default");
            OSSL_PROVIDER_load(ctx, "legacy");
        }
        md5 = EVP_MD_fetch(ctx, "MD5", nullptr);
        sha256 = EVP_MD_fetch(ctx, "SHA2-256", nullptr);
        sha384 = EVP_MD_fetch(ctx, "SHA2-384", nullptr);
        sha512 = EVP_MD_fetch(ctx, "SHA2-512", nullptr);
        rc4 = EVP_CIPHER_fetch(ctx, "RC4", nullptr);
        aes128cbc = EVP_CIPHER_fetch(ctx, "AES-128-CBC", nullptr);
        aes256cbc = EVP_CIPHER_fetch(ctx, "AES-256-CBC", nullptr);
        aes256ecb = EVP_CIPHER_fetch(ctx, "AES-256-ECB", nullptr);
    }
    // The providers live until process exit; nothing is freed so that late static
    // destructors that still hash something keep working.
};

// Function-local static: built once on first call, with thread-safe initialisation guaranteed by
// C++11. Its implicit destructor frees nothing, so the fetched handles outlive other statics.
CryptoContext& context() {
    static CryptoContext c;
    return c;
}

// Returns the raw digest bytes, for example 16 for MD5 or 32 for SHA2-256. A null algorithm or a
// library failure gives an empty string.
std::string digest(const EVP_MD* md, std::string_view data) {
    if (!md) return {};
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), out, &len, md, nullptr) != 1) return {};
    return std::string(reinterpret_cast<const char*>(out), len);
}

// Frees the cipher context on every early return from runCipher.
struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

// Runs one cipher over the data; keyLength overrides the cipher's default (RC4).
std::string runCipher(const EVP_CIPHER* cipher, std::string_view key, std::string_view iv,
                      std::string_view data, bool encrypt, bool pad, bool setKeyLength) {
    if (!cipher) return {};
    // Initialisation runs in two steps. The first step selects only the cipher, so the key length
    // and padding can be set before the second step installs the key and IV.
    CipherCtx c(EVP_CIPHER_CTX_new());
    if (!c) return {};
    if (EVP_CipherInit_ex2(c.get(), cipher, nullptr, nullptr, encrypt ? 1 : 0, nullptr) != 1)
        return {};
    // RC4 takes keys of any length, so its length is set from the key, for example a 5-byte key
    // for 40-bit RC4. AES keys must equal the fixed length of the selected cipher, or the call
    // returns empty.
    if (setKeyLength && EVP_CIPHER_CTX_set_key_length(c.get(), static_cast<int>(key.size())) != 1)
        return {};
    if (!setKeyLength && static_cast<int>(key.size()) != EVP_CIPHER_CTX_get_key_length(c.get()))
        return {};
    EVP_CIPHER_CTX_set_padding(c.get(), pad ? 1 : 0);
    if (EVP_CipherInit_ex2(c.get(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                           iv.empty() ? nullptr : reinterpret_cast<const unsigned char*>(iv.data()),
                           encrypt ? 1 : 0, nullptr) != 1)
        return {};
    // The 32 bytes of slack hold the final block of up to 16 padding bytes that EVP_CipherFinal_ex
    // may write.
    std::string out(data.size() + 32, '\0');
    int len1 = 0;
    int len2 = 0;
    // EVP_CipherUpdate takes an int length: feed large data in chunks.
    std::size_t done = 0;
    std::size_t written = 0;
    while (done < data.size()) {
        // 1 << 30 bytes fits in the int length that EVP_CipherUpdate accepts.
        const std::size_t chunk = std::min<std::size_t>(data.size() - done, 1u << 30);
        if (EVP_CipherUpdate(c.get(), reinterpret_cast<unsigned char*>(out.data() + written), &len1,
                             reinterpret_cast<const unsigned char*>(data.data() + done),
                             static_cast<int>(chunk)) != 1)
            return {};
        done += chunk;
        written += static_cast<std::size_t>(len1);
    }
    // With padding off, Final fails if the input was not whole blocks. The AES wrappers trim their
    // input beforehand so this does not happen.
    if (EVP_CipherFinal_ex(c.get(), reinterpret_cast<unsigned char*>(out.data() + written), &len2) != 1)
        return {};
    written += static_cast<std::size_t>(len2);
    out.resize(written);
    return out;
}

} // namespace

std::string md5(std::string_view data) { return digest(context().md5, data); }
std::string sha256(std::string_view data) { return digest(context().sha256, data); }
std::string sha384(std::string_view data) { return digest(context().sha384, data); }
std::string sha512(std::string_view data) { return digest(context().sha512, data); }

std::string rc4(std::string_view key, std::string_view data) {
    // An empty key returns the input unchanged, without running RC4.
    if (key.empty()) return std::string(data);
    return runCipher(context().rc4, key, {}, data, true, false, true);
}

std::string aesCbcEncrypt(std::string_view key, std::string_view iv, std::string_view data, bool pad) {
    if (iv.size() != 16) return {};
    // Any key size other than 16 or 32 leaves the cipher null, so runCipher returns empty.
    const EVP_CIPHER* cipher = key.size() == 16 ? context().aes128cbc
                             : key.size() == 32 ? context().aes256cbc : nullptr;
    // Without padding, a trailing partial block is dropped, not encrypted. For example, 37 bytes
    // become 32.
    if (!pad && data.size() % 16 != 0) data = data.substr(0, data.size() - data.size() % 16);
    return runCipher(cipher, key, iv, data, true, pad, false);
}

std::string aesCbcDecrypt(std::string_view key, std::string_view iv, std::string_view data) {
    if (iv.size() != 16) return {};
    const EVP_CIPHER* cipher = key.size() == 16 ? context().aes128cbc
                             : key.size() == 32 ? context().aes256cbc : nullptr;
    // Padding is off during decryption, so the padding bytes stay in the output for stripPkcs7 to
    // remove.
    data = data.substr(0, data.size() - data.size() % 16);
    return runCipher(cipher, key, iv, data, false, false, false);
}

std::string aes256EcbDecrypt(std::string_view key, std::string_view data) {
    if (key.size() != 32) return {};
    data = data.substr(0, data.size() - data.size() % 16);
    return runCipher(context().aes256ecb, key, {}, data, false, false, false);
}

// Example: a 32-byte input ending in four 0x04 bytes returns 28 bytes. Because pad is at most 16
// and the size is a non-zero multiple of 16, the scan never starts before index 0.
std::string stripPkcs7(std::string data) {
    if (data.empty() || data.size() % 16 != 0) return data;
    const unsigned pad = static_cast<unsigned char>(data.back());
    if (pad < 1 || pad > 16) return data;
    for (std::size_t i = data.size() - pad; i < data.size(); ++i)
        if (static_cast<unsigned char>(data[i]) != pad) return data;
    data.resize(data.size() - pad);
    return data;
}

// A zero count returns an empty string without touching the clock's source.
std::string randomBytes(std::size_t count) {
    std::string out(count, '\0');
    if (count) engine_clock::randomBytes(reinterpret_cast<std::uint8_t*>(out.data()), count);
    return out;
}

// Writes the high nibble first, so byte 0xA3 becomes "a3".
std::string toHex(std::string_view data) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 2);
    for (unsigned char c : data) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

} // namespace pdfedit::crypto
