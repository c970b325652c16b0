#include "platform/crypto_library.h"

// Linked: the library ships beside the program and loads with it.
const CryptoLibrary* CryptoLibrary::get() {
    static const CryptoLibrary linked = [] {
        CryptoLibrary c;
#define VANTIRO_CRYPTO_LINKED(name) c.name = &::name;
        VANTIRO_CRYPTO_FUNCTIONS(VANTIRO_CRYPTO_LINKED)
#undef VANTIRO_CRYPTO_LINKED
        return c;
    }();
    return &linked;
}
