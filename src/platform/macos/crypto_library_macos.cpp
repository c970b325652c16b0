/*
 * Answers with linked() and tries no other source here.
 */
#include "platform/crypto_library.h"

const CryptoLibrary* CryptoLibrary::get() {
    return linked();
}
