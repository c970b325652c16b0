// The installed package's tunnel: the helper started as its systemd unit starts it, on a private
// system bus made of the installed bus policies, with the real polkitd reading the installed
// action and rule, and the installed zrt run by a member of netdev. Everything that touches the
// network happens inside the namespaces of a NetnsLab. Skips where the package is not installed
// (scripts/test-package.sh installs it, runs this, and purges it).
#include <grp.h>
#include <pwd.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "core_config_builder.h"
#include "support/netns_lab.h"

namespace {

constexpr const char* kCores = "/usr/lib/vantiro";
constexpr const char* kUnit = "/lib/systemd/system/vantiro-helper.service";
constexpr const char* kActivation = "/usr/share/dbus-1/system-services/com.vantiro.Helper.service";
constexpr const char* kPolkitd = "/usr/lib/polkit-1/polkitd";
constexpr const char* kUser = "vtst-netdev";

int runTool(const QStringList& argv) {
    QProcess p;
    p.start(argv.first(), argv.mid(1));
    p.waitForFinished(30000);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// The value of `key` in an INI-style file (unit or D-Bus service file).
QString keyOf(const QString& path, const QString& key) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(key.toUtf8() + '=')) return QString::fromUtf8(line.mid(key.size() + 1));
    }
    return QString();
}

QStringList asUser(const char* name, const QStringList& argv) {
    const passwd* pw = getpwnam(name);
    return QStringList{"setpriv", "--reuid=" + QString::number(pw->pw_uid),
                       "--regid=" + QString::number(pw->pw_gid), "--init-groups"} +
           argv;
}

}  // namespace

class InstalledTunnelTest : public QObject {
    Q_OBJECT
    std::unique_ptr<NetnsLab> lab;
    QTemporaryDir dir;
    QProcess bus, polkit;
    std::unique_ptr<QProcess> helper;
    QString busAddress;
    bool madeUser = false, madeGroup = false;

    QStringList withBus(const QStringList& argv) const {
        return QStringList{"env", "DBUS_SYSTEM_BUS_ADDRESS=" + busAddress} + argv;
    }
    NetnsLab::Result callAs(const char* user, const QStringList& methodAndArgs) const {
        return lab->inClient(withBus(
            asUser(user, QStringList{"gdbus", "call", "--system", "-d", "com.vantiro.Helper", "-o",
                                     "/com/vantiro/Helper", "-m"} +
                             methodAndArgs)));
    }
    bool hasTable() const {
        return lab->inClient({"nft", "list", "table", "inet", "vantiro"}).code == 0;
    }
    bool hasRules() const {
        const QByteArray rules = lab->inClient({"ip", "rule", "show"}).out +
                                 lab->inClient({"ip", "-6", "rule", "show"}).out;
        return rules.contains("7470:") || rules.contains("7472:");
    }

  private slots:
    void initTestCase() {
        if (geteuid() != 0) QSKIP("needs root (it installs nothing, but makes namespaces)");
        if (!QFile::exists(QString::fromLatin1(kCores) + "/vantiro-helper") ||
            !QFile::exists(kUnit))
            QSKIP("the vantiro package is not installed (scripts/test-package.sh installs it)");
        if (!QFile::exists(kPolkitd)) QSKIP("polkitd is not installed");
        QVERIFY2(getpwnam("_vantiro"), "the package made no engine user _vantiro");
        lab = std::make_unique<NetnsLab>(QStringLiteral("pkg"));
        if (!lab->setUp()) {
            const QByteArray why = "network namespaces cannot be made here: " + lab->why().toUtf8();
            QSKIP(why.constData());
        }

        // A member of netdev, whom the installed polkit rule lets use the tunnel.
        if (!getgrnam("netdev")) {
            QCOMPARE(runTool({"groupadd", "--system", "netdev"}), 0);
            madeGroup = true;
        }
        if (!getpwnam(kUser)) {
            QCOMPARE(runTool({"useradd", "--system", "--no-create-home", "--shell",
                              "/usr/sbin/nologin", "--groups", "netdev", kUser}),
                     0);
            madeUser = true;
        }
        QFile::setPermissions(dir.path(),
                              QFile::permissions(dir.path()) | QFile::ReadOther | QFile::ExeOther);

        // The system bus's defaults plus the installed policies of the helper and of polkit.
        const QString socket = dir.filePath("bus");
        busAddress = "unix:path=" + socket;
        QFile conf(dir.filePath("bus.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write(
            QStringLiteral("<!DOCTYPE busconfig PUBLIC\n"
                           " \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><listen>unix:path=%1</listen><auth>EXTERNAL</auth>\n"
                           "<policy context=\"default\"><allow user=\"*\"/><deny own=\"*\"/>"
                           "<deny send_type=\"method_call\"/>\n"
                           "<allow send_destination=\"org.freedesktop.DBus\" "
                           "send_interface=\"org.freedesktop.DBus\"/>\n"
                           "<allow send_type=\"signal\"/><allow send_requested_reply=\"true\" "
                           "send_type=\"method_return\"/>\n"
                           "<allow send_requested_reply=\"true\" send_type=\"error\"/>"
                           "<allow receive_type=\"method_call\"/>\n"
                           "<allow receive_type=\"method_return\"/><allow receive_type=\"error\"/>"
                           "<allow receive_type=\"signal\"/>\n</policy>"
                           "<include>/usr/share/dbus-1/system.d/com.vantiro.Helper.conf</include>"
                           "<include>/usr/share/dbus-1/system.d/org.freedesktop.PolicyKit1.conf"
                           "</include></busconfig>")
                .arg(socket)
                .toUtf8());
        conf.close();
        bus.start("dbus-daemon", {"--nofork", "--config-file=" + conf.fileName()});
        QVERIFY(bus.waitForStarted());
        QTRY_VERIFY(QFile::exists(socket));
        QFile::setPermissions(socket, QFile::Permissions(0x7777));

        // polkitd as systemd starts it: as root, from where it drops to its own user.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SYSTEM_BUS_ADDRESS", busAddress);
        polkit.setProcessEnvironment(env);
        polkit.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        polkit.start(kPolkitd, {"--no-debug"});
        QVERIFY(polkit.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(
            lab->inClient(
                   withBus({"gdbus", "call", "--system", "-d", "org.freedesktop.DBus", "-o",
                            "/org/freedesktop/DBus", "-m", "org.freedesktop.DBus.NameHasOwner",
                            "org.freedesktop.PolicyKit1"}))
                .out.contains("true"),
            15000);

        // The helper as systemd would start it: the unit's ExecStart, which the D-Bus
        // activation file names too.
        const QString exec = keyOf(kUnit, "ExecStart");
        QCOMPARE(exec, QString::fromLatin1(kCores) + "/vantiro-helper");
        QCOMPARE(keyOf(kActivation, "Exec"), exec);
        QCOMPARE(keyOf(kActivation, "SystemdService"), QStringLiteral("vantiro-helper.service"));
        helper = lab->clientProcess(withBus(exec.split(' ', Qt::SkipEmptyParts)));
        helper->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper->start();
        QVERIFY(helper->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(
            callAs(kUser, {"com.vantiro.Helper1.State"}).out.contains("'tunnel': <'down'>"), 10000);
    }

    void cleanupTestCase() {
        if (helper && helper->state() != QProcess::NotRunning) {
            helper->terminate();
            helper->waitForFinished(10000);
        }
        if (lab) lab->inClient({"nft", "delete", "table", "inet", "vantiro"});
        for (QProcess* p : {&polkit, &bus}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            p->waitForFinished(5000);
        }
        lab.reset();
        if (madeUser) (void)QTest::qWaitFor([] { return runTool({"userdel", kUser}) == 0; }, 10000);
        if (madeGroup) runTool({"groupdel", "netdev"});
    }

    // polkit decides: the installed rule lets netdev in; anyone else, with no session and no
    // agent to ask an administrator, is refused and nothing changes.
    void polkitRefusesAUserOutsideNetdev() {
        const auto refused =
            callAs("nobody", {"com.vantiro.Helper1.SetKillSwitch", "true", "false"});
        QVERIFY(refused.code != 0);
        QVERIFY2(refused.err.contains("NotAuthorized"), refused.err.constData());
        QVERIFY(!hasTable());
    }

    void connectsThroughTheTunnelAndLeavesNothingBehind() {
        const QString coreDir = dir.filePath("user-core");
        QVERIFY(QDir().mkpath(coreDir));
        const passwd* pw = getpwnam(kUser);
        QCOMPARE(::chown(coreDir.toLocal8Bit().constData(), pw->pw_uid, pw->pw_gid), 0);

        QVERIFY(callAs(kUser, {"com.vantiro.Helper1.SetKillSwitch", "true", "false"}).code == 0);
        QVERIFY(hasTable());

        auto zrt = lab->clientProcess(withBus(asUser(
            kUser, {QString::fromLatin1(kCores) + "/zrt", "-D", coreDir, "run", "-c", "stdin"})));
        zrt->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        zrt->start();
        QVERIFY(zrt->waitForStarted(5000));
        CoreConfigBuilder::Request r;
        r.mode = QStringLiteral("global");
        r.interfaces = QStringLiteral("tun");
        r.exit = lab->lineExit();
        zrt->write(CoreConfigBuilder::build(r) + '\n');
        zrt->closeWriteChannel();
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT(
            (out += zrt->readAllStandardOutput()).contains("zrt: tunnel ready"), 20000);

        // The target lives only behind the line's server; the kill switch lets the tunnel by.
        const auto fetched = lab->inClient({"curl", "-sS", "--noproxy", "*", "-m", "10",
                                            QStringLiteral("http://%1:%2/hello.txt")
                                                .arg(NetnsLab::kTarget)
                                                .arg(NetnsLab::kWebPort)});
        QCOMPARE(fetched.out, lab->helloText());
        QVERIFY(lab->tunnelState().contains("device"));

        // zrt's end takes the tunnel down; disarming removes the table.
        QVERIFY(::kill(pid_t(zrt->processId()), SIGTERM) == 0);
        QVERIFY(zrt->waitForFinished(15000));
        QTRY_VERIFY_WITH_TIMEOUT(lab->tunnelState().isEmpty() && !hasRules(), 10000);
        QVERIFY(callAs(kUser, {"com.vantiro.Helper1.SetKillSwitch", "false", "false"}).code == 0);
        QVERIFY(!hasTable());

        helper->terminate();
        QVERIFY(helper->waitForFinished(10000));
        QVERIFY(lab->tunnelState().isEmpty());
        QVERIFY(!hasRules());
        QVERIFY(!hasTable());
    }
};

QTEST_GUILESS_MAIN(InstalledTunnelTest)
#include "test_installed_tunnel.moc"
