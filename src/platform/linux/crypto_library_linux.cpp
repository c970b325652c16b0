/*
 * Opens libcrypto at run time and fills the call table; built against major version 3, it asks for
 * libcrypto.so.3.
 */
#include <openssl/opensslv.h>

#include <QtGlobal>

#include "platform/crypto_library.h"
#include "platform/linux/run_time_library.h"

const CryptoLibrary* CryptoLibrary::get() {
    // Runs on the first call only, and a failure is kept as well: later calls return the same
    // nullptr without trying again.
    static const CryptoLibrary* const loaded = []() -> const CryptoLibrary* {
        constexpr const char* kPurpose = "decryption";
        // The major version the program was built against: its calls keep their form within it.
        void* handle =
            RunTimeLibrary::open("libcrypto.so." QT_STRINGIFY(OPENSSL_VERSION_MAJOR), kPurpose);
        if (!handle) return nullptr;
        // Static, so the returned pointer outlives this function.
        static CryptoLibrary crypto;
        bool complete = true;
#define VANTIRO_CRYPTO_RESOLVE(name)                       \
    crypto.name = reinterpret_cast<decltype(crypto.name)>( \
        RunTimeLibrary::call(handle, #name, kPurpose, complete));
        VANTIRO_CRYPTO_FUNCTIONS(VANTIRO_CRYPTO_RESOLVE)
#undef VANTIRO_CRYPTO_RESOLVE
        return complete ? &crypto : nullptr;
    }();
    return loaded;
}
