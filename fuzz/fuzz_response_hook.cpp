// The response hook with decryption. The first byte picks how the rest reaches the hook:
//   0: as the whole answer body (JSON text), the way the service's bytes arrive;
//   1: as the plaintext of encrypted `entities`, encrypted here under the deployment's key so
//      that the fuzzer reaches the JSON inside rather than failing at the padding check;
//   2: as the Base64 text given straight to Utils::aesDecrpyt.
// After the hook, the body is read as a plain and as a line-list answer, as the client does.
#include <openssl/evp.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

#include "config/deployment.h"
#include "connection/utils.h"
#include "event/feedback.h"
#include "fuzz_support.h"
#include "http/base_interceptor.h"
#include "http/model/envelope_records.h"

namespace {

QByteArray encrypt(const QByteArray& plain, const QByteArray& key) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    const unsigned char iv[16] = {};
    EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr,
                       reinterpret_cast<const unsigned char*>(key.constData()), iv);
    QByteArray out(plain.size() + 16, Qt::Uninitialized);
    int len = 0;
    int total = 0;
    EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                      reinterpret_cast<const unsigned char*>(plain.constData()),
                      static_cast<int>(plain.size()));
    total = len;
    EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + total, &len);
    out.truncate(total + len);
    return out.toBase64();
}

void throughHook(QJsonValue body) {
    BaseInterceptor hook(nullptr, Deployment::current().signKey);
    const auto error = hook.onResponse(200, body);
    if (!error) {
        (void)Result::fromJson(body);
        (void)ResultLines::fromJson(body);
    }
    Feedback::instance().reset();  // snack texts would pile up over millions of runs
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::initApp(argc, argv);
    fuzz::useLocalDeployment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1),
                          static_cast<qsizetype>(size - 1));
    switch (data[0] % 3) {
        case 0: {
            QJsonParseError pe;
            const QJsonDocument doc = QJsonDocument::fromJson(rest, &pe);
            if (pe.error != QJsonParseError::NoError) return 0;
            throughHook(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()));
            return 0;
        }
        case 1: {
            const QByteArray key = Deployment::current().decryptKey.toUtf8();
            throughHook(QJsonObject{{"code", 200},
                                    {"encrypted", true},
                                    {"entities", QString::fromLatin1(encrypt(rest, key))}});
            return 0;
        }
        default: {
            (void)Utils::aesDecrpyt(QString::fromLatin1(rest));
            return 0;
        }
    }
}
