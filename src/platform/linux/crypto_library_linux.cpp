#include <dlfcn.h>
#include <openssl/opensslv.h>

#include <QtGlobal>

#include "platform/crypto_library.h"
#include "util/debug_log.h"

const CryptoLibrary* CryptoLibrary::get() {
    static const CryptoLibrary* const loaded = []() -> const CryptoLibrary* {
        // The major version the program was built against: its calls keep their form within it.
        constexpr const char* kName = "libcrypto.so." QT_STRINGIFY(OPENSSL_VERSION_MAJOR);
        void* handle = ::dlopen(kName, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            VLOG() << "decryption: libcrypto not available:" << ::dlerror();
            return nullptr;
        }
        static CryptoLibrary crypto;
        bool complete = true;
#define VANTIRO_CRYPTO_RESOLVE(name)                                               \
    crypto.name = reinterpret_cast<decltype(crypto.name)>(::dlsym(handle, #name)); \
    if (!crypto.name) {                                                            \
        VLOG() << "decryption: libcrypto lacks " #name;                            \
        complete = false;                                                          \
    }
        VANTIRO_CRYPTO_FUNCTIONS(VANTIRO_CRYPTO_RESOLVE)
#undef VANTIRO_CRYPTO_RESOLVE
        return complete ? &crypto : nullptr;
    }();
    return loaded;
}
