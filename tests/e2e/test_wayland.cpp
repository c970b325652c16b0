#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include "reference_service.h"
#include "support/fakes.h"
#include "support/staged_client.h"

namespace {

constexpr int kWidth = 1100;
constexpr int kHeight = 820;

// The requests and events of one client as WAYLAND_DEBUG=client prints them.
struct ProtocolLog {
    QByteArray text;

    // The id that `pattern`'s first capture group names in the first matching line, or empty.
    QString first(const QString& pattern, qsizetype from = 0, qsizetype* at = nullptr) const {
        const auto m = QRegularExpression(pattern).match(QString::fromUtf8(text), from);
        if (!m.hasMatch()) return {};
        if (at) *at = m.capturedEnd();
        return m.captured(1);
    }
};

// Fraction of pixels that differ between two pictures of the same size.
double changed(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 1;
    qint64 n = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    }
    return double(n) / (a.width() * a.height());
}

}  // namespace

// The real client under a headless Weston: its window maps on a Wayland compositor with the
// desktop entry's id, the compositor's own screenshot shows it, and a second start hands over to
// the running window.
class WaylandTest : public QObject {
    Q_OBJECT
    QTemporaryDir home;
    QProcess compositor;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    std::unique_ptr<TestWorld> world;
    std::unique_ptr<ReferenceService> service;
    QString app;
    QString shots;  // the screenshots, kept beside the test for a person to look at
    QImage empty;   // the output with no window on it

    // Asks Weston for a picture of its output; the PNG's path, or empty.
    QString screenshot(const QString& name) {
        QDir dir(home.filePath(QStringLiteral("shot")));
        dir.removeRecursively();
        QDir().mkpath(dir.path());
        QProcess shooter;
        shooter.setProcessEnvironment(env);
        shooter.setWorkingDirectory(dir.path());
        shooter.start(QStringLiteral("weston-screenshooter"), {});
        if (!shooter.waitForFinished(10000)) {
            shooter.kill();
            shooter.waitForFinished();
            return {};
        }
        const QStringList made = dir.entryList({QStringLiteral("*.png")}, QDir::Files);
        if (made.size() != 1) return {};
        const QString kept = QDir(shots).filePath(name);
        QFile::remove(kept);
        return QFile::copy(dir.filePath(made.first()), kept) ? kept : QString();
    }

  private slots:
    void initTestCase() {
        for (const char* tool : {"weston", "weston-screenshooter"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed (scripts/install-deps.sh)")
                                     .arg(QLatin1String(tool))));
        }
        const QString h = home.path();
        // A runtime directory of our own holds the compositor's socket and the client's
        // single-instance socket.
        QVERIFY(QDir().mkpath(h + "/run"));
        QFile::setPermissions(h + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString socket =
            QStringLiteral("vantiro-test-%1").arg(QCoreApplication::applicationPid());
        const QList<QPair<QString, QString>> vars = {
            {"HOME", h},
            {"XDG_CONFIG_HOME", h + "/config"},
            {"XDG_DATA_HOME", h + "/data"},
            {"XDG_CACHE_HOME", h + "/cache"},
            {"XDG_RUNTIME_DIR", h + "/run"},
            {"WAYLAND_DISPLAY", socket},
            {"QT_QPA_PLATFORM", "wayland"},
        };
        for (const auto& [k, v] : vars) env.insert(k, v);
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("QT_LOGGING_RULES"));

        // Pixman, so that the headless output holds real pixels; --debug lets the screenshooter
        // in.
        compositor.setProcessEnvironment(env);
        compositor.setStandardOutputFile(h + "/weston.log");
        compositor.setStandardErrorFile(h + "/weston.log");
        compositor.start(
            QStringLiteral("weston"),
            {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--use-pixman"),
             QStringLiteral("--socket=") + socket, QStringLiteral("--width=%1").arg(kWidth),
             QStringLiteral("--height=%1").arg(kHeight), QStringLiteral("--debug"),
             QStringLiteral("--idle-time=0")});
        QVERIFY(compositor.waitForStarted());
        QVERIFY2(QTest::qWaitFor([&] { return QFile::exists(h + "/run/" + socket); }, 10000),
                 "weston made no socket");

        shots = QCoreApplication::applicationDirPath();
        // The desktop before any window, to tell the window from it.
        const QString emptyShot = screenshot(QStringLiteral("wayland-empty.png"));
        QVERIFY2(!emptyShot.isEmpty(), "weston-screenshooter gave no picture");
        empty = QImage(emptyShot);
        QCOMPARE(empty.size(), QSize(kWidth, kHeight));

        world = std::make_unique<TestWorld>(23);
        service = std::make_unique<ReferenceService>(world->deployment);
        QCOMPARE(service->listen(5087, QHostAddress(world->host1())), quint16(5087));

        app = stageBuiltClient(h + "/app", *world);
        QVERIFY(!app.isEmpty());
    }
    void cleanupTestCase() {
        if (compositor.state() == QProcess::NotRunning) return;
        compositor.terminate();
        if (!compositor.waitForFinished(5000)) {
            compositor.kill();
            compositor.waitForFinished();
        }
    }

    // The system's language, which the first start takes for its own.
    void windowMapsAndSecondStartHandsOver_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("tag");
        QTest::newRow("English") << "en_US.UTF-8"
                                 << "en";
        QTest::newRow("Traditional Chinese") << "zh_TW.UTF-8"
                                             << "zh-tw";
    }
    void windowMapsAndSecondStartHandsOver() {
        QFETCH(QString, lang);
        QFETCH(QString, tag);

        // A profile of its own, so that this start chooses its language afresh.
        QProcessEnvironment runEnv = env;
        runEnv.insert(QStringLiteral("LANG"), lang);
        runEnv.remove(QStringLiteral("LC_ALL"));
        runEnv.remove(QStringLiteral("LANGUAGE"));
        runEnv.insert(QStringLiteral("XDG_CONFIG_HOME"),
                      home.filePath(QStringLiteral("config-") + tag));
        QProcessEnvironment clientEnv = runEnv;
        clientEnv.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
        QProcess client;
        client.setProcessEnvironment(clientEnv);
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(app, {});
        QVERIFY(client.waitForStarted());
        ProtocolLog log;
        auto read = [&] { log.text += client.readAll(); };
        const auto cleanup = qScopeGuard([&] {
            client.terminate();
            if (!client.waitForFinished(5000)) {
                client.kill();
                client.waitForFinished();
            }
        });

        // The toplevel carries the desktop entry's id (the compositor's key to the icon), and
        // after its first configure is acknowledged a buffer is attached to its surface and
        // committed: that is the window mapping.
        QString toplevel, xdgSurface, surface;
        qsizetype ack = -1;
        const bool mapped = QTest::qWaitFor(
            [&] {
                read();
                toplevel = log.first(
                    QStringLiteral(R"(xdg_toplevel@(\d+)\.set_app_id\("com\.vantiro\.Vantiro"\))"));
                if (toplevel.isEmpty()) return false;
                xdgSurface = log.first(
                    QStringLiteral(R"(xdg_surface@(\d+)\.get_toplevel\(new id xdg_toplevel@%1\))")
                        .arg(toplevel));
                surface = log.first(
                    QStringLiteral(R"(get_xdg_surface\(new id xdg_surface@%1, wl_surface@(\d+)\))")
                        .arg(xdgSurface));
                if (surface.isEmpty()) return false;
                qsizetype after = 0;
                if (log.first(QStringLiteral(R"(xdg_surface@%1\.ack_configure\((\d+)\))")
                                  .arg(xdgSurface),
                              0, &after)
                        .isEmpty())
                    return false;
                ack = after;
                qsizetype attached = 0;
                return !log.first(QStringLiteral(R"(wl_surface@%1\.attach\(wl_buffer@(\d+))")
                                      .arg(surface),
                                  ack, &attached)
                            .isEmpty() &&
                       log.text.indexOf(
                           QStringLiteral("wl_surface@%1.commit()").arg(surface).toUtf8(),
                           attached) >= 0;
            },
            20000);
        QVERIFY2(mapped, log.text.right(3000).constData());

        // The compositor's own picture shows the window over its desktop.
        QTest::qWait(1500);  // the first frames settle
        const QString shot = screenshot(QStringLiteral("wayland-home-%1.png").arg(tag));
        QVERIFY(!shot.isEmpty());
        const QImage withWindow(shot);
        QCOMPARE(withWindow.size(), empty.size());
        QVERIFY2(changed(empty, withWindow) > 0.5, "the window does not show on the output");

        // A second start finds the running one, hands over and ends; the running window stays
        // the only one.
        QProcess second;
        second.setProcessEnvironment(runEnv);
        second.start(app, {});
        QVERIFY(second.waitForFinished(15000));
        QVERIFY2(second.exitStatus() == QProcess::NormalExit,
                 qPrintable(
                     QStringLiteral("second start ended by signal %1: %2")
                         .arg(second.exitCode())
                         .arg(QString::fromLocal8Bit(second.readAllStandardError().right(2000)))));
        QCOMPARE(second.exitCode(), 0);
        QTest::qWait(500);
        read();
        QCOMPARE(client.state(), QProcess::Running);
        QCOMPARE(log.text.count("get_toplevel("), 1);
    }
};

QTEST_GUILESS_MAIN(WaylandTest)
#include "test_wayland.moc"
