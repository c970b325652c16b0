#include "net/network.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QPointer>
#include <QTimer>
#include <utility>

namespace {

ExchangeLimits& limits() {
    static ExchangeLimits l;
    return l;
}

quint64 g_started = 0;
int g_open = 0;

// Stands in when the module cannot be loaded: every exchange fails, visibly, instead of the
// program ending or a call waiting for good.
class MissingBackend final : public NetworkBackend {
  public:
    explicit MissingBackend(QString why) : m_why(std::move(why)) {}
    void start(const ExchangeRequest&, std::function<void(const ExchangeResult&)> done) override {
        ExchangeResult result;
        result.failed = true;
        result.why = m_why;
        QTimer::singleShot(0, qApp, [result, done = std::move(done)] { done(result); });
    }

  private:
    QString m_why;
};

// The network stack (QtNetwork and the libraries it pulls in: Kerberos, libproxy, brotli) is
// loaded on the first exchange rather than with the program, since linking it cost every start
// about 1.7 ms before its first frame. It lies beside the executable.
NetworkBackend* backend() {
    static NetworkBackend* b = []() -> NetworkBackend* {
        // Stays loaded when this goes: replies and their callbacks live in it until the end.
        static QLibrary module(QDir(QCoreApplication::applicationDirPath())
                                   .filePath(QStringLiteral("vantiro-network")));
        const auto entry =
            reinterpret_cast<NetworkBackendEntry>(module.resolve(VANTIRO_NETWORK_BACKEND_ENTRY));
        if (NetworkBackend* loaded = entry ? entry() : nullptr) return loaded;
        const QString why = QStringLiteral("network module unavailable: ") + module.errorString();
        qWarning("%s", qPrintable(why));
        return new MissingBackend(why);
    }();
    return b;
}

bool g_held = false;
QList<std::function<void()>>& waiting() {
    static QList<std::function<void()>> w;
    return w;
}

}  // namespace

void Network::send(ExchangeRequest request, QObject* context,
                   std::function<void(const ExchangeResult&)> done) {
    QPointer<QObject> guard(context);
    whenReleased([request = std::move(request), guard, hadContext = context != nullptr,
                  done = std::move(done)]() mutable {
        if (hadContext && !guard) return;
        ++g_started;
        ++g_open;
        backend()->start(request, [guard, hadContext, done](const ExchangeResult& result) {
            --g_open;
            if (hadContext && !guard) return;
            done(result);
        });
    });
}

void Network::holdExchanges() {
    g_held = true;
}

void Network::releaseExchanges() {
    g_held = false;
    // A start may send further exchanges; they go at once now.
    const QList<std::function<void()>> starts = std::exchange(waiting(), {});
    for (const auto& start : starts) start();
}

void Network::whenReleased(std::function<void()> start) {
    if (g_held)
        waiting().append(std::move(start));
    else
        start();
}

quint64 Network::startedExchanges() {
    return g_started;
}

int Network::openExchanges() {
    return g_open;
}

ExchangeLimits Network::defaultLimits() {
    return limits();
}

void Network::setDefaultLimits(const ExchangeLimits& l) {
    limits() = l;
}
