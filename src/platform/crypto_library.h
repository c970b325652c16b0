#pragma once

#include <openssl/evp.h>

// The libcrypto calls of the answer decryption. On Linux the library is opened when the first
// encrypted answer arrives instead of being linked: linking it loaded and relocated 4.5 MB on
// every start before main, for a call that comes after the first frame (the network layer loads
// the same library for its TLS set-up by then). Elsewhere the members are the linked calls.
struct CryptoLibrary {
#define VANTIRO_CRYPTO_FUNCTIONS(F) \
    F(EVP_CIPHER_CTX_new)           \
    F(EVP_CIPHER_CTX_free)          \
    F(EVP_DecryptInit_ex)           \
    F(EVP_DecryptUpdate)            \
    F(EVP_DecryptFinal_ex)          \
    F(EVP_aes_128_cbc)
#define VANTIRO_CRYPTO_FUNCTION(name) decltype(&::name) name = nullptr;
    VANTIRO_CRYPTO_FUNCTIONS(VANTIRO_CRYPTO_FUNCTION)
#undef VANTIRO_CRYPTO_FUNCTION

    // The library, or nullptr when it cannot be loaded or lacks a call (then nothing decrypts,
    // which the callers treat as an answer they cannot read). Loaded once; never unloaded.
    static const CryptoLibrary* get();

    // The calls as linked into the program, where the library ships beside it and loads with it.
    static const CryptoLibrary* linked();
};

// Inline, so that a build that opens the library at run time never refers to the linked calls.
inline const CryptoLibrary* CryptoLibrary::linked() {
    static const CryptoLibrary calls = [] {
        CryptoLibrary c;
#define VANTIRO_CRYPTO_LINKED(name) c.name = &::name;
        VANTIRO_CRYPTO_FUNCTIONS(VANTIRO_CRYPTO_LINKED)
#undef VANTIRO_CRYPTO_LINKED
        return c;
    }();
    return &calls;
}
