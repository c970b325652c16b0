// Per-call cost of the API pipeline: decorating and signing one request, and decrypting an
// encrypted `entities` payload, each against the raw hashing or OpenSSL work it wraps.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_app.h"
#include "config/deployment.h"
#include "config/pref_keys.h"
#include "config/preferences.h"
#include "connection/utils.h"
#include "http/base_interceptor.h"
#include "http/request_options.h"
#include "platform/platform.h"
#include "ratio_report.h"
#include "support/fakes.h"

namespace {

const QByteArray kSignKey = "vantiro-dev-signing-key-32-chars";
// EVP_aes_128_cbc reads exactly 16 bytes through the bare key pointer and is told no length, so
// this key must stay 16 characters long. The deployment built in main carries the same key, which
// Utils::aesDecrpyt needs because it is handed only the text.
const QByteArray kDecryptKey = "vantiro-dev-key!";
const QString kPath = QStringLiteral("/api/v1/user/line/connect");

// Fixed answers keep the decoration cost independent of what this machine's files say.
FakeSystemInfo g_systemInfo;
FakeDeviceIdSource g_deviceIds;

// Platform gets bare pointers, which is why the two fakes are globals that outlive the benchmarks.
// Passing nullptr takes the fakes out again.
void useFakePlatform(bool on) {
    Platform::setSystemInfo(on ? &g_systemInfo : nullptr);
    Platform::setDeviceIdSource(on ? &g_deviceIds : nullptr);
}

// One request, decorated and turned into the query string the wire carries.
QByteArray decorateOnce(BaseInterceptor& interceptor) {
    // A fresh object per call, so no iteration sees parameters added by the one before. Building
    // it is part of the measured time.
    RequestOptions options;
    options.method = QStringLiteral("POST");
    options.path = kPath;
    options.body = QByteArray(R"({"lid":"us-sjc-1","mode":"auto","ads":0,"interfaces":"proxy"})");
    bool passed = false;
    // The query is encoded only if the hook has called its continuation by the time it returns; a
    // request that was not let through gives an empty array instead.
    interceptor.onRequest(options, [&passed] { passed = true; });
    return passed ? options.encodedQuery() : QByteArray();
}

void BM_SignRequest(benchmark::State& st) {
    useFakePlatform(true);
    // Built once outside the loop, so the measured time covers the hook and the query encoding but
    // not the construction of the interceptor.
    BaseInterceptor interceptor(nullptr, QString::fromLatin1(kSignKey));
    for (auto _ : st) benchmark::DoNotOptimize(decorateOnce(interceptor));
}

// The same with this machine's own platform facilities (locale, user and product name).
void BM_SignRequestLinuxPlatform(benchmark::State& st) {
    useFakePlatform(false);
    BaseInterceptor interceptor(nullptr, QString::fromLatin1(kSignKey));
    for (auto _ : st) benchmark::DoNotOptimize(decorateOnce(interceptor));
    // The platform setting is shared by the whole process, so the fakes go back in for the
    // benchmarks that run after this one.
    useFakePlatform(true);
}

void BM_RawMd5(benchmark::State& st) {
    // Method, path, seconds and key are joined once before the loop, which leaves the hash alone
    // in the measured time. The input is 4 + 25 + 10 + 32 = 71 bytes, so with its padding MD5
    // works through two 64-byte blocks.
    const QByteArray input =
        "POST" + kPath.toUtf8() + QByteArray::number(QDateTime::currentSecsSinceEpoch()) + kSignKey;
    for (auto _ : st) {
        benchmark::DoNotOptimize(QCryptographicHash::hash(input, QCryptographicHash::Md5));
    }
}

// JSON text of line-like records, at least `size` bytes long.
QByteArray plaintextOf(int size) {
    QJsonArray lines;
    QByteArray text = "[]";
    // The whole array is serialised again after each added record, because only the finished text
    // tells its length. That is slow for large sizes but happens outside the timed loops. For 4096
    // the loop stops at 30 records and 4111 bytes, since 29 records give only 3973.
    for (int i = 0; text.size() < size; ++i) {
        lines.append(QJsonObject{{"lid", QStringLiteral("xx-line-%1").arg(i)},
                                 {"name", QStringLiteral("Line number %1").arg(i)},
                                 {"country", "US"},
                                 {"type", i % 4},
                                 {"host", QStringLiteral("l%1.lines.vantiro.test").arg(i)},
                                 {"port", 443},
                                 {"online", true},
                                 {"data", QJsonValue::Null}});
        text = QJsonDocument(lines).toJson(QJsonDocument::Compact);
    }
    return text;
}

QByteArray encryptToBase64(const QByteArray& plain, const QByteArray& key) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    const unsigned char iv[16] = {};
    // Padding adds between 1 and 16 bytes, so one extra block is enough room for the output.
    QByteArray out(plain.size() + 16, Qt::Uninitialized);
    int n = 0;
    int tail = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr,
                       reinterpret_cast<const unsigned char*>(key.constData()), iv);
    // EncryptUpdate writes whole blocks only, and EncryptFinal_ex adds the padded rest behind
    // them. For 4111 bytes that is n = 4096 and tail = 16, so 4112 bytes go on to Base64.
    EVP_EncryptUpdate(ctx.get(), o, &n, reinterpret_cast<const unsigned char*>(plain.constData()),
                      static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx.get(), o + n, &tail);
    out.truncate(n + tail);
    return out.toBase64();
}

// What the reference decryption costs: Base64 decode plus AES-128-CBC with padding removal.
QByteArray rawDecrypt(const QByteArray& base64, const QByteArray& key, EVP_CIPHER_CTX* ctx) {
    // The context comes from the caller so that its allocation stays out of the measured loop; the
    // init call below sets it up anew for each decryption.
    const QByteArray cipher = QByteArray::fromBase64(base64);
    const unsigned char iv[16] = {};
    QByteArray plain(cipher.size() + 16, Qt::Uninitialized);
    int n = 0;
    int tail = 0;
    auto* o = reinterpret_cast<unsigned char*>(plain.data());
    EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr,
                       reinterpret_cast<const unsigned char*>(key.constData()), iv);
    EVP_DecryptUpdate(ctx, o, &n, reinterpret_cast<const unsigned char*>(cipher.constData()),
                      static_cast<int>(cipher.size()));
    // The last block is held back until this call, which checks and strips the padding. With 4112
    // bytes of cipher text, n is 4096 and tail 15, giving the 4111 plain bytes back. Bad padding
    // gives an empty array, which the caller's comparison turns into a skipped benchmark.
    if (EVP_DecryptFinal_ex(ctx, o + n, &tail) != 1) return QByteArray();
    plain.truncate(n + tail);
    return plain;
}

// The same records in three forms: the text to compare results with, its encrypted Base64 for the
// two plain decryption paths, and the full answer for the response hook.
struct Payload {
    QByteArray plain;
    QByteArray base64;
    QJsonValue envelope;
};

// Built once per size and checked, so that every path below decrypts the same valid bytes.
const Payload& payload(int size) {
    // The library may call a benchmark function several times while it looks for an iteration
    // count, so the payloads are kept between calls. A std::map does not move its elements on
    // insertion, so references already given out stay valid when another size is added.
    static std::map<int, Payload> made;
    auto it = made.find(size);
    if (it != made.end()) return it->second;
    Payload p;
    p.plain = plaintextOf(size);
    p.base64 = encryptToBase64(p.plain, kDecryptKey);
    p.envelope = QJsonObject{{"status", true},
                             {"code", 200},
                             {"result", true},
                             {"encrypted", true},
                             {"entities", QString::fromLatin1(p.base64)},
                             {"timestamp", 1700000000}};
    return made.emplace(size, std::move(p)).first->second;
}

void BM_RawEvpDecrypt(benchmark::State& st) {
    const Payload& p = payload(static_cast<int>(st.range(0)));
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    // One untimed run proves the round trip first, so that a fast failure is never reported as a
    // good time.
    if (rawDecrypt(p.base64, kDecryptKey, ctx.get()) != p.plain) {
        st.SkipWithError("raw decryption does not give the plaintext back");
        return;
    }
    for (auto _ : st) benchmark::DoNotOptimize(rawDecrypt(p.base64, kDecryptKey, ctx.get()));
    // Throughput is counted in plaintext bytes in all three decryption benchmarks, which keeps
    // their rates comparable although their inputs differ in form.
    st.SetBytesProcessed(st.iterations() * p.plain.size());
}

void BM_AesDecrpyt(benchmark::State& st) {
    const Payload& p = payload(static_cast<int>(st.range(0)));
    // The hook hands over the Base64 as a string, so the text starts as one here too.
    const QString text = QString::fromLatin1(p.base64);
    if (Utils::aesDecrpyt(text) != QString::fromUtf8(p.plain)) {
        st.SkipWithError("aesDecrpyt does not give the plaintext back");
        return;
    }
    for (auto _ : st) benchmark::DoNotOptimize(Utils::aesDecrpyt(text));
    st.SetBytesProcessed(st.iterations() * p.plain.size());
}

void BM_OnResponseDecrypt(benchmark::State& st) {
    const Payload& p = payload(static_cast<int>(st.range(0)));
    BaseInterceptor interceptor(nullptr, QString::fromLatin1(kSignKey));
    QJsonValue check = p.envelope;
    // For this answer the hook is expected to return false and to have replaced the Base64 string
    // by the parsed array. Only the number of records is compared, 30 for the 4096 size.
    if (interceptor.onResponse(200, check) || check.toObject().value("entities").toArray().size() !=
                                                  QJsonDocument::fromJson(p.plain).array().size()) {
        st.SkipWithError("the response hook does not give the parsed entities back");
        return;
    }
    for (auto _ : st) {
        QJsonValue body = p.envelope;  // shared copy; the hook detaches when it rewrites
        benchmark::DoNotOptimize(interceptor.onResponse(200, body));
        benchmark::DoNotOptimize(body);
    }
    st.SetBytesProcessed(st.iterations() * p.plain.size());
}

}  // namespace

BENCHMARK(BM_SignRequest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SignRequestLinuxPlatform)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawMd5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawEvpDecrypt)->Arg(4096)->Arg(256 * 1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AesDecrpyt)->Arg(4096)->Arg(256 * 1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OnResponseDecrypt)->Arg(4096)->Arg(256 * 1024)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    // Has to come before QApplication, which picks its platform plugin from the environment while
    // it is being constructed.
    prepareBenchEnvironment();
    QApplication app(argc, argv);

    // Preferences in a throw-away folder, with a token so that the header step runs too.
    QTemporaryDir dir;
    Preferences::openAt(dir.filePath(QStringLiteral("prefs/preferences.json")));
    Preferences::instance().setString(PrefKeys::API_USER_TOKEN, QStringLiteral("bench-token"));
    QString why;
    // The literal is cut open around the two keys so that the deployment and the benchmarks share
    // the same constants.
    const auto deployment = Deployment::fromJson(
        R"({"api_hosts":["127.0.0.51","127.1.51.2","127.1.51.3"],
            "download_site":"http://127.0.0.51:5087","website":"http://127.0.0.51:5087",
            "chat_url":"http://127.0.0.51:5087/chat.html",
            "connectivity_test_url":"http://127.0.0.51:5087/generate_204",
            "sign_key":")" +
            kSignKey + R"(","decrypt_key":")" + kDecryptKey + R"("})",
        &why);
    if (!deployment) {
        std::fprintf(stderr, "bench deployment rejected: %s\n", qPrintable(why));
        return 1;
    }
    Deployment::setCurrent(*deployment);
    useFakePlatform(true);

    // A shorter minimum time than the default keeps the whole program well under 30 s.
    std::vector<char*> args(argv, argv + argc);
    // args keeps a bare pointer into this string, so it must live until Initialize has parsed the
    // flags. The arguments are copied to a vector because argv has no room for one more.
    std::string minTime = "--benchmark_min_time=0.3";
    bool given = false;
    // rfind with position 0 can match only at the start, which makes it a prefix test. A minimum
    // time given by the caller therefore wins over the one above.
    for (int i = 1; i < argc; ++i)
        given |= std::string(argv[i]).rfind("--benchmark_min_time", 0) == 0;
    if (!given) args.push_back(minTime.data());
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n");
    reporter.printRatio("sign_request / raw_md5", "BM_SignRequest", "BM_RawMd5");
    reporter.printRatio("sign_request(linux platform) / raw_md5", "BM_SignRequestLinuxPlatform",
                        "BM_RawMd5");
    // The library names these runs after the function and its argument, as in
    // BM_RawEvpDecrypt/4096. The texts here must match the registered Arg values, 256 * 1024 being
    // 262144.
    for (const char* size : {"4096", "262144"}) {
        const std::string s = size;
        const std::string kib = s == "4096" ? "4KiB" : "256KiB";
        reporter.printRatio(("on_response_decrypt_" + kib + " / raw_evp_base64_" + kib).c_str(),
                            "BM_OnResponseDecrypt/" + s, "BM_RawEvpDecrypt/" + s);
        reporter.printRatio(("aes_decrpyt_" + kib + " / raw_evp_base64_" + kib).c_str(),
                            "BM_AesDecrpyt/" + s, "BM_RawEvpDecrypt/" + s);
    }
    return 0;
}
