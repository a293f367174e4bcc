#pragma once
// Cryptographic primitives the standard security handler and the writer need, over plain
// byte strings (std::string holds bytes). Everything comes from OpenSSL 3 libcrypto; RC4
// lives in the legacy provider, which is loaded into a private library context together
// with the default provider so that the process-wide context stays untouched.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pdfedit::crypto {

std::string md5(std::string_view data);
std::string sha256(std::string_view data);
std::string sha384(std::string_view data);
std::string sha512(std::string_view data);

// RC4 is symmetric: the same call encrypts and decrypts. An empty key gives the data back.
std::string rc4(std::string_view key, std::string_view data);

// AES in CBC mode with a 16- or 32-byte key (AES-128 / AES-256) and a 16-byte IV.
// With pad set, encryption appends PKCS#7 padding. Decryption never removes padding
// itself (use stripPkcs7); a trailing partial block is ignored. Empty result on a bad key.
std::string aesCbcEncrypt(std::string_view key, std::string_view iv, std::string_view data, bool pad);
std::string aesCbcDecrypt(std::string_view key, std::string_view iv, std::string_view data);
// AES-256 in ECB mode, no padding, whole blocks only (the /Perms check).
std::string aes256EcbDecrypt(std::string_view key, std::string_view data);

// Removes PKCS#7 padding when the last byte announces a valid pad (1..16 equal bytes);
// otherwise the data is returned unchanged (damaged files keep what they have).
std::string stripPkcs7(std::string data);

// Random bytes for AES initialisation vectors, from the engine clock's source (a seeded
// sequence while a test has fixed the clock).
std::string randomBytes(std::size_t count);

// Lower-case hexadecimal text of a byte string.
std::string toHex(std::string_view data);

} // namespace pdfedit::crypto
