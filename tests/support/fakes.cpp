/*
 * Replaces the program's platform facilities with recording or scripted ones for as long as a
 * TestWorld lives. The constructor sets a loopback deployment, registers the fakes through static
 * setters and then opens empty preferences; the destructor takes the fakes out again before they
 * are destroyed as its members. Shell lines and latency connects are noted here first, then
 * answered from the test's script or, for loopback hosts, by the real dialer.
 */
#include "support/fakes.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTimer>

#include "base/shell_words.h"
#include "config/preferences.h"
#include "event/feedback.h"

qint64 FakeClock::nowMs() const {
    // 0 is a valid fixed time, the epoch; only a negative value falls through to the real clock.
    return ms >= 0 ? ms : QDateTime::currentMSecsSinceEpoch();
}

TestWorld::TestWorld(int loopbackOctet) : m_octet(loopbackOctet) {
    const QByteArray json = QStringLiteral(
                                R"({"api_hosts":["%1","127.1.%2.2","127.1.%2.3"],
        "download_site":"http://%1:5087","website":"http://%1:5087",
        "chat_url":"http://%1:5087/chat.html","connectivity_test_url":"http://%1:5087/generate_204",
        "sign_key":"vantiro-dev-signing-key-32-chars","decrypt_key":"vantiro-dev-key!"})")
                                .arg(host1())
                                .arg(m_octet)
                                .toUtf8();
    QString why;
    deployment = *Deployment::fromJson(json, &why);
    Deployment::setCurrent(deployment);
    Platform::setSystemInfo(&systemInfo);
    Platform::setClock(&clock);
    Platform::setDeviceIdSource(&deviceIds);
    Platform::setUrlOpener(&urlOpener);
    Platform::setSystemProxy(&systemProxy);
    Platform::setShellRunner(&shell);
    Platform::setClipboard(&clipboard);
    Platform::setInstallSource(&installSource);
    LatencyDialer::setStandard(&latencyDialer);
    SaveFileChooser::setCurrent(&saveFileChooser);
    Platform::setSystemEvents(&systemEvents);
    Platform::setAutostart(&autostart);
    Platform::setDesktopNotifier(&notifier);
    Platform::setTrayHost(&trayHost);
    // Last, so that whatever reopening the preferences asks of the platform meets the fakes.
    resetPreferences();
}

TestWorld::~TestWorld() {
    Platform::setSystemInfo(nullptr);
    Platform::setClock(nullptr);
    Platform::setDeviceIdSource(nullptr);
    Platform::setUrlOpener(nullptr);
    Platform::setSystemProxy(nullptr);
    Platform::setShellRunner(nullptr);
    Platform::setClipboard(nullptr);
    Platform::setInstallSource(nullptr);
    // The constructor sets no such handler, but a test case may have; it must not outlive its
    // world.
    Platform::setBrowserMissingHandler(nullptr);
    LatencyDialer::setStandard(nullptr);
    SaveFileChooser::setCurrent(nullptr);
    Platform::setSystemEvents(nullptr);
    Platform::setAutostart(nullptr);
    Platform::setDesktopNotifier(nullptr);
    Platform::setTrayHost(nullptr);
}

QObject* LoopbackLatencyDialer::dial(const QString& host, quint16 port, QObject* parent,
                                     Done done) {
    dialed << host;
    QHostAddress address;
    if (address.setAddress(host) && address.isLoopback())
        return LatencyDialer::tcp().dial(host, port, parent, std::move(done));
    auto* attempt = new QObject(parent);
    // The answer comes after dial() has returned, as a real one would. The returned object is the
    // timer's context, so deleting it cancels the answer.
    QTimer::singleShot(0, attempt, [done = std::move(done)] { done(std::nullopt); });
    return attempt;
}

QString TestWorld::prefsPath() const {
    return m_dir.filePath(QStringLiteral("prefs/preferences.json"));
}

void TestWorld::resetPreferences() {
    // Signals availableChanged only if a host was there, and does so while the old preferences are
    // still open.
    trayHost.set(false);
    // Park the store elsewhere first: replacing it writes its values out.
    Preferences::openAt(prefsPath() + QStringLiteral(".old"));
    QFile::remove(prefsPath());
    // What the program keeps beside its preferences belongs to the old world too: a proxy
    // backup or core record left by one case must not be found by the next.
    const QString dir = QFileInfo(prefsPath()).absolutePath();
    QFile::remove(dir + QStringLiteral("/system-proxy.backup"));
    QFile::remove(dir + QStringLiteral("/core.pid"));
    Preferences::openAt(prefsPath());
    Feedback::instance().reset();
    Feedback::instance().setSnackDuration(20);
}

QList<ShellResult> FakeShellRunner::runNow(const QStringList& lines) {
    QList<ShellResult> results;
    for (const QString& line : lines) {
        ran << line;
        const auto words = ShellWords::split(line);
        // A refused or empty line still gets an entry, so results[i] always belongs to lines[i].
        if (!words || words->isEmpty()) {
            results << ShellResult{};
        } else {
            results << (respond ? respond(*words) : ShellResult{0, {}});
        }
    }
    return results;
}

// `lines` and `done` are captured by copy, since the caller's references may be gone when the
// event loop gets here. `ran` is filled at that point too, so a test has to let the loop run
// before it looks.
void FakeShellRunner::run(const QStringList& lines, QObject* context, Done done) {
    // Answered later, as the real runner does; dropped with its context.
    QMetaObject::invokeMethod(
        context, [this, lines, done] { done(runNow(lines)); }, Qt::QueuedConnection);
}
