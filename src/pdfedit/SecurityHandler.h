#pragma once
// The standard security handler: recognises the handler from the values of an /Encrypt
// dictionary, authenticates passwords (user, then owner), derives the file key and the
// per-object keys, and decrypts and encrypts string and stream data. It works on plain
// values and byte strings only; the document reads the dictionary and feeds it in.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pdfedit {

// How strings and streams are enciphered.
enum class CryptMethod : std::uint8_t { RC4 = 0, AES128 = 1, AES256 = 2 };

// The raw entries of an /Encrypt dictionary, as far as the standard handler looks at them.
// Numbers are optional so that "absent" and "present" stay apart; names are given without
// the slash. cfStdCF* describe the /StdCF entry of /CF when it is a dictionary.
struct EncryptEntries {
    std::string filter;                        // /Filter name ("" when absent or not a name)
    std::optional<double> v;                   // /V
    std::optional<double> r;                   // /R
    std::optional<double> length;              // /Length
    std::optional<double> p;                   // /P
    std::string o, u, oe, ue, perms;           // string values, raw bytes
    std::string stmF, strF;                    // /StmF, /StrF names
    bool cfHasStdCF = false;                   // /CF is a dictionary holding /StdCF
    std::string cfStdCFM;                      // /CF /StdCF /CFM name
    std::optional<double> cfStdLength;         // /CF /StdCF /Length
    std::optional<bool> encryptMetadata;       // /EncryptMetadata when a boolean
};

// The recognised parameters. v == 0 means the handler is not recognised.
struct SecurityParams {
    int v = 0;
    int r = 0;
    int keyLengthBits = 40;
    CryptMethod method = CryptMethod::RC4;
    std::string o, u, oe, ue, perms;
    std::int32_t p = 0;
    bool encryptMetadata = true;
    std::string id0;                           // first string of the trailer's /ID ("" when none)
};

// Applies the recognition rules; the result has v == 0 when the combination is not supported.
SecurityParams recogniseStandardHandler(const EncryptEntries& entries, std::string_view id0);

class StandardSecurityHandler {
public:
    StandardSecurityHandler() = default;
    explicit StandardSecurityHandler(SecurityParams params) : params_(std::move(params)) {}

    const SecurityParams& params() const { return params_; }
    bool recognised() const { return params_.v != 0; }

    // Tries the empty password, then the given one (when it differs); each try tests the
    // password as user password and as owner password. True when one was accepted; the
    // accepted flags, the password and the file key are kept.
    bool authenticate(std::string_view password);

    bool userAccepted() const { return userAccepted_; }
    bool ownerAccepted() const { return ownerAccepted_; }
    bool accepted() const { return userAccepted_ || ownerAccepted_; }
    const std::string& acceptedPassword() const { return acceptedPassword_; }
    const std::string& fileKey() const { return fileKey_; }
    // /P, replaced by the value held in /Perms when that decrypts correctly (R 5 and 6).
    std::int32_t permissions() const { return params_.p; }

    // The key for one object's strings and streams.
    std::string objectKey(std::int32_t number, std::int32_t generation) const;
    // Decrypt / encrypt the bytes of one string or stream of the given object. AES data
    // carries its 16-byte initialisation vector in front; encryption uses iv when it holds
    // 16 bytes, else draws a fresh one from crypto::randomBytes. Without an accepted
    // password the data is returned as is.
    std::string decrypt(std::int32_t number, std::int32_t generation, std::string_view data) const;
    std::string encrypt(std::int32_t number, std::int32_t generation, std::string_view data,
                        std::string_view iv = {}) const;

    // Single password checks (used by authenticate; exposed for tests). On success the
    // file key is returned.
    std::optional<std::string> checkUserPassword(std::string_view password) const;
    std::optional<std::string> checkOwnerPassword(std::string_view password) const;

    // R 2 to 4: the file key computed from a (user) password.
    std::string computeFileKeyR2to4(std::string_view password) const;
    // R 6: the hash of ISO 32000-2 (algorithm 2.B). udata is the 48-byte /U for owner
    // checks and empty for user checks.
    static std::string hashR6(std::string_view password, std::string_view salt, std::string_view udata);

private:
    std::string hashR5R6(std::string_view password, std::string_view salt, std::string_view udata) const;
    int keyBytes() const;
    void applyPerms();

    SecurityParams params_;
    bool userAccepted_ = false;
    bool ownerAccepted_ = false;
    std::string acceptedPassword_;
    std::string fileKey_;
};

} // namespace pdfedit
