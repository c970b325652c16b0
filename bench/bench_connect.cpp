// Tap-to-Connected overhead: startVPN until the status reads Connected, with the reference
// service in this process and a trivial stand-in core, against the two things a connect cannot
// avoid, measured in the same iterations: the line-connect round trip made with a bare network
// manager, and starting the same stand-in process alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench_app.h"
#include "bench_system_proxy.h"
#include "config/deployment.h"
#include "config/pref_keys.h"
#include "config/preferences.h"
#include "connection/core_process.h"
#include "connection/process_runner.h"
#include "pages/home/home_state.h"
#include "platform/platform.h"
#include "reference_service.h"
#include "support/fakes.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kOctet = 52;
constexpr int kIterations = 1500;
constexpr int kWarmUp = 5;
constexpr int kWaitMs = 10000;
const QByteArray kSignKey = "vantiro-dev-signing-key-32-chars";
const QString kHost = QStringLiteral("127.0.0.%1").arg(kOctet);
const QString kLid = QStringLiteral("us-sjc-1");
// Stored in the preferences by setUp and hashed into the did parameter by signedLineConnect, so
// that the client and the bare request have the same identifier to work from.
const QString kDeviceId = QStringLiteral("machine-1234");

// Reads its whole standard input like the real core, then stays up until told to end.
const QString kCoreProgram = QStringLiteral("/bin/sh");
// cat returns only at end of input, so whoever starts this must close the write channel. exec lets
// sleep take over the shell's process, so ending the started process leaves no sleep behind.
const QStringList kCoreArguments = {QStringLiteral("-c"),
                                    QStringLiteral("cat >/dev/null; exec sleep 600")};

class StandInRunner final : public ProcessRunner {
  public:
    QProcess* create(const QString&, const QStringList&, QObject* owner) override {
        auto* p = new QProcess(owner);
        p->setProgram(kCoreProgram);
        p->setArguments(kCoreArguments);
        return p;
    }
};

struct World {
    QTemporaryDir dir;
    FakeSystemInfo systemInfo;
    FakeDeviceIdSource deviceIds;
    BenchSystemProxy systemProxy;
    StandInRunner runner;
    std::unique_ptr<ReferenceService> service;
    std::unique_ptr<CoreProcess> core;
    std::unique_ptr<ConnectionController> connection;
    std::unique_ptr<HomeState> home;
    QNetworkAccessManager rawManager;
    QString token;
    QString config;  // the configuration of the line, for the process-start baseline
};
// A benchmark function receives nothing but its State, so the world reaches it through this
// pointer. main sets it once setUp has succeeded.
World* g_world = nullptr;

// Runs the event loop until `done` holds; a repeating wake-up keeps the wait bounded.
bool waitFor(const std::function<bool()>& done, int timeoutMs = kWaitMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    // The condition is tested before any event is processed, so a wait that is already satisfied
    // returns at once. The time limit is looked at only between rounds of events.
    while (!done()) {
        if (elapsed.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

double micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// The line-connect call with the ten signed parameters, as the client sends it.
QNetworkRequest signedLineConnect(const QString& token) {
    const QByteArray path = "/api/v1/user/line/connect";
    // Rounds to the nearest second rather than down: a clock ending in .600 gives the next second,
    // one ending in .400 the current one. The same t must go into both the signature and the _t
    // parameter.
    const qint64 t = (QDateTime::currentMSecsSinceEpoch() + 500) / 1000;
    // The signature covers method, path, time and key only; the other query parameters are not
    // part of it.
    const QByteArray sign =
        QCryptographicHash::hash("POST" + path + QByteArray::number(t) + kSignKey,
                                 QCryptographicHash::Md5)
            .toHex();
    const QByteArray did =
        QCryptographicHash::hash(kDeviceId.toUtf8(), QCryptographicHash::Md5).toHex();
    const QList<QPair<QString, QString>> params{{"aff", ""},
                                                {"did", QString::fromLatin1(did)},
                                                {"country", "US"},
                                                {"language", "en-US"},
                                                {"os", "linux"},
                                                {"osv", "6.1.0-bench"},
                                                {"dn", "alice's Debian GNU/Linux 12 (bookworm)"},
                                                {"version", "1"},
                                                {"sign", QString::fromLatin1(sign)},
                                                {"_t", QString::number(t)}};
    QByteArray query;
    for (const auto& [key, value] : params) {
        if (!query.isEmpty()) query += '&';
        // Spaces travel as plus signs, so "GNU/Linux 12" becomes "GNU%2FLinux+12". A real plus in
        // a value is already %2B at this point, so the two cannot be confused.
        query += key.toUtf8() + '=' + QUrl::toPercentEncoding(value, "-._~").replace("%20", "+");
    }
    // The query is already percent-encoded, and fromEncoded takes it as it is instead of treating
    // it as text still to be encoded.
    QNetworkRequest request(QUrl::fromEncoded(QStringLiteral("http://%1:5087").arg(kHost).toUtf8() +
                                              path + '?' + query));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    request.setRawHeader("Authorization", token.toUtf8());
    return request;
}

// One round trip; gives its duration and the answer's core configuration (empty on failure).
std::optional<double> rawRoundTrip(World& w, QString* config = nullptr) {
    // Request and body are prepared before the clock starts, so signing and JSON building do not
    // count towards the round trip.
    const QNetworkRequest request = signedLineConnect(w.token);
    const QByteArray body =
        QJsonDocument(
            QJsonObject{{"lid", kLid}, {"mode", "auto"}, {"ads", 0}, {"interfaces", "proxy"}})
            .toJson(QJsonDocument::Compact);
    QByteArray answer;
    Clock::time_point end;
    bool finished = false;
    const Clock::time_point start = Clock::now();
    QNetworkReply* reply = w.rawManager.post(request, body);
    QObject::connect(reply, &QNetworkReply::finished, reply, [&] {
        answer = reply->readAll();
        // Taken after the body has been read but before it is parsed, which keeps the checks below
        // out of the figure.
        end = Clock::now();
        finished = true;
    });
    const bool ok = waitFor([&] { return finished; });
    const bool good = ok && reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    if (!good) return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(answer).object();
    const QString data = o.value("entities").toObject().value("data").toString();
    // A successful HTTP reply is not enough: the answer's own code must be 200 and it must carry a
    // configuration, otherwise the sample is void.
    if (o.value("code").toInt() != 200 || data.isEmpty()) return std::nullopt;
    if (config) *config = data;
    return micros(end - start);
}

// Starting the stand-in alone, handing it the configuration as the core process does.
std::optional<double> processStart(World& w) {
    QProcess p;
    p.setProgram(kCoreProgram);
    p.setArguments(kCoreArguments);
    Clock::time_point end;
    bool started = false;
    QObject::connect(&p, &QProcess::started, &p, [&] {
        p.write(w.config.toUtf8() + '\n');
        p.closeWriteChannel();
        end = Clock::now();
        started = true;
    });
    const Clock::time_point start = Clock::now();
    p.start();
    // A program that cannot be started falls back to NotRunning, which ends the wait without using
    // up the time limit.
    const bool ok = waitFor([&] { return started || p.state() == QProcess::NotRunning; });
    p.terminate();
    // The child is gone before the next step begins, and this wait falls outside the measured
    // span.
    p.waitForFinished(3000);
    if (!ok || !started) return std::nullopt;
    return micros(end - start);
}

// startVPN until Connected, then the untimed way back to a fully ended core.
std::optional<double> connectOnce(World& w) {
    HomeState& home = *w.home;
    Clock::time_point end;
    bool connected = false;
    const auto c =
        QObject::connect(&home, &HomeState::statusChanged, &home, [&](HomeState::Status s) {
            if (s == HomeState::Connected && !connected) {
                end = Clock::now();
                connected = true;
            }
        });
    const Clock::time_point start = Clock::now();
    home.startVPN();
    // Falling back to Disconnected ends the wait too, so a refused connect fails quickly instead
    // of after kWaitMs.
    const bool ok = waitFor([&] { return connected || home.status() == HomeState::Disconnected; });
    // The handler refers to locals of this call, so it must not stay connected to home, which
    // lives on.
    QObject::disconnect(c);

    home.stopVPN();
    // The status alone is not enough: the core process must have ended as well, or the next
    // connect would start beside a dying one. The stop is made after a failed connect too, so that
    // later steps begin from the same state.
    const bool back =
        waitFor([&] { return home.status() == HomeState::Disconnected && !w.core->isRunning(); });
    if (!ok || !connected || !back) return std::nullopt;
    return micros(end - start);
}

// Times in microseconds. The four vectors grow together, so an index stands for the same iteration
// in each of them.
struct Samples {
    std::vector<double> connect, roundTrip, spawn, overhead;
};
Samples g_samples;

void BM_TapToConnected(benchmark::State& st) {
    World& w = *g_world;
    for (int i = 0; i < kWarmUp; ++i) {
        if (!connectOnce(w) || !rawRoundTrip(w) || !processStart(w)) {
            st.SkipWithError("warm-up connect failed");
            return;
        }
    }
    // Drops the samples of an earlier call, so main reports on the latest run only.
    g_samples = {};
    int round = 0;
    for (auto _ : st) {
        // Interleaved, and in a rotating order, so that load from other work on the machine and
        // the after-effects of one step (a core still being reaped) fall on all three alike.
        std::optional<double> spawn, trip, connect;
        // In round 0 the order is spawn, trip, connect; in round 1 trip, connect, spawn; in round
        // 2 connect, spawn, trip. Over 1500 rounds each order comes up 500 times.
        for (int step = 0; step < 3; ++step) {
            switch ((step + round) % 3) {
                case 0:
                    spawn = processStart(w);
                    break;
                case 1:
                    trip = rawRoundTrip(w);
                    break;
                default:
                    connect = connectOnce(w);
                    break;
            }
        }
        ++round;
        if (!spawn || !trip || !connect) {
            st.SkipWithError("a measured step failed or timed out");
            return;
        }
        // The library expects seconds here, and this value takes the place of its own timing,
        // which would include all three steps and the disconnect.
        st.SetIterationTime(*connect / 1e6);
        g_samples.connect.push_back(*connect);
        g_samples.roundTrip.push_back(*trip);
        g_samples.spawn.push_back(*spawn);
        g_samples.overhead.push_back(*connect - *trip - *spawn);
    }
}

// Takes a copy because sorting would break the pairing of the samples by index. An even count
// averages the middle two: 4, 1, 3, 2 gives 2.5.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double mean(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

bool setUp(World& w) {
    Preferences::openAt(w.dir.filePath(QStringLiteral("prefs/preferences.json")));
    const auto deployment = useBenchDeployment(kHost, kOctet);
    if (!deployment) return false;
    Platform::setSystemInfo(&w.systemInfo);
    Platform::setDeviceIdSource(&w.deviceIds);
    Platform::setSystemProxy(&w.systemProxy);

    w.service = std::make_unique<ReferenceService>(*deployment);
    if (w.service->listen(5087, QHostAddress(kHost)) != 5087) {
        std::fprintf(stderr, "the reference service cannot listen on %s:5087\n", qPrintable(kHost));
        return false;
    }
    const QString email = QStringLiteral("bench@example.com");
    w.service->createAccount(email, QStringLiteral("secret1"), 4102444800LL);
    w.token = w.service->issueToken(email);
    auto& prefs = Preferences::instance();
    prefs.setString(PrefKeys::API_USER_EMAIL, email);
    prefs.setString(PrefKeys::API_USER_TOKEN, w.token);
    prefs.setInt(PrefKeys::API_USER_UID, 1);
    prefs.setString(PrefKeys::DEVICE_ID, kDeviceId);
    prefs.setString(PrefKeys::API_USER_SELECTED_LINE_LID, kLid);
    prefs.setString(PrefKeys::API_USER_SELECTED_LINE_NAME,
                    QStringLiteral("United States - San Jose"));

    w.core = std::make_unique<CoreProcess>();
    w.core->setProcessRunner(&w.runner);
    w.connection = std::make_unique<ConnectionController>(w.core.get());
    w.home = std::make_unique<HomeState>(*w.connection);
    // The line list the controller asks for at creation must not overlap the measurements.
    if (!waitFor([&] { return !w.home->lines().isEmpty(); })) {
        std::fprintf(stderr, "the line list never arrived\n");
        return false;
    }
    if (!rawRoundTrip(w, &w.config)) {
        std::fprintf(stderr, "the raw line-connect request failed\n");
        return false;
    }
    return true;
}

}  // namespace

BENCHMARK(BM_TapToConnected)
    ->Iterations(kIterations)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    prepareBenchEnvironment();
    QApplication app(argc, argv);
    World world;
    if (!setUp(world)) return 1;
    g_world = &world;
    // Wakes the waits now and then, so a lost signal ends in a time-out rather than a hang.
    QTimer wake;
    wake.start(100);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const Samples& s = g_samples;
    if (s.connect.empty()) {
        std::printf("tap-to-Connected: not measured\n");
        return 1;
    }
    const double connect = median(s.connect);
    const double trip = median(s.roundTrip);
    const double spawn = median(s.spawn);
    std::printf("\n%zu connects; medians (means):\n", s.connect.size());
    std::printf("  startVPN to Connected: %.0f us (%.0f us)\n", connect, mean(s.connect));
    std::printf("  raw line-connect round trip: %.0f us (%.0f us)\n", trip, mean(s.roundTrip));
    std::printf("  stand-in core start: %.0f us (%.0f us)\n", spawn, mean(s.spawn));
    std::printf("tap_to_connected overhead = %.0f us (median of per-connect differences %.0f us)\n",
                connect - trip - spawn, median(s.overhead));
    std::printf("tap_to_connected / (round_trip + core_start) = %.2fx (%.0f us vs %.0f us)\n",
                connect / (trip + spawn), connect, trip + spawn);

    world.home.reset();
    world.connection.reset();
    world.core.reset();
    Platform::setSystemInfo(nullptr);
    Platform::setDeviceIdSource(nullptr);
    Platform::setSystemProxy(nullptr);
    return 0;
}
