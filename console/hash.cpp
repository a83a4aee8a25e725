#include "console/hash.h"

// libcrypto's SHA-256 itself rather than its EVP layer: the first EVP call sets up the library's
// providers and reads its configuration, which brings about 2 MB more of it into the window's
// memory. The functions are those of the 1.1.1 interface, which OpenSSL 3 keeps.
#define OPENSSL_API_COMPAT 10101
#include <openssl/sha.h>

namespace Console {

std::string Sha256_Hex(std::span<const uint8_t> data)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256_CTX context;
    SHA256_Init(&context);
    SHA256_Update(&context, data.data(), data.size());
    SHA256_Final(digest, &context);
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : digest) {
        hex += Digits[byte >> 4];
        hex += Digits[byte & 15];
    }
    return hex;
}

}  // namespace Console
