/*
 * Runs the tunnel helper on a private system bus, with users made for the test and, unless a plain
 * uid list decides, a polkitd of its own. setUp() comes first and builds users, configuration,
 * echo server, bus and polkitd in the order they depend on each other. startHelper() then launches
 * the helper in the lab's client, where call() and its callers reach it through gdbus. leaks(),
 * processOf(), tunnelGone() and tableGone() ask the system instead of the helper, so they can
 * check what it claims. The destructor takes everything down and removes the accounts it made.
 */
#include "support/helper_bus.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <vector>

namespace {

// Given to the echo script as its argument and used again by the udp probe in leaks(); both sides
// have to agree on it.
constexpr int kUdpPort = 9999;
// A full path, since polkitd lives outside the usual PATH folders; setUp() also tests this file to
// see whether polkit is installed.
constexpr const char* kPolkitd = "/usr/lib/polkit-1/polkitd";
// Where polkitd reads actions and rules; the test lays its own folders over them.
constexpr const char* kActions = "/usr/share/polkit-1/actions";
constexpr const char* kRules = "/usr/share/polkit-1/rules.d";
constexpr const char* kEtcRules = "/etc/polkit-1/rules.d";
// Where packages put their bus policies. PolicyKit1's policy is taken from here, the helper's own
// only with Authority::Installed.
constexpr const char* kSystemPolicies = "/usr/share/dbus-1/system.d";

// Answers every datagram on the remote's link address, on a plain port and on the DNS port.
constexpr const char* kEcho =
    "import socket, sys, threading\n"
    "def serve(port):\n"
    "    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
    "    s.bind((sys.argv[1], port))\n"
    "    while True:\n"
    "        q, peer = s.recvfrom(4096); s.sendto(q, peer)\n"
    "for p in (53, int(sys.argv[2])): threading.Thread(target=serve, args=(p,), "
    "daemon=True).start()\n"
    "print(\"ready\", flush=True)\n"
    "threading.Event().wait()\n";

// One UDP exchange from a socket bound to `dev`; exit 0 when the answer came back.
constexpr const char* kUdpProbe =
    "import socket, sys\n"
    "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
    "s.setsockopt(socket.SOL_SOCKET, socket.SO_BINDTODEVICE, sys.argv[1].encode())\n"
    "s.settimeout(1.5)\n"
    "try:\n"
    "    s.sendto(b\"probe\", (sys.argv[2], int(sys.argv[3]))); s.recvfrom(64)\n"
    "except OSError: sys.exit(1)\n";

// The system bus's own defaults (nothing owned, no method call) plus the given policies.
QByteArray busConfig(const QString& socket, const QStringList& policies) {
    // The included policies land after the default one. In D-Bus a later matching rule wins, so
    // each file can open up exactly what the default denies.
    QString includes;
    for (const QString& p : policies) includes += QStringLiteral("<include>%1</include>\n").arg(p);
    // The two-string arg() fills %1 and %2 in one pass, so a percent sign inside an inserted path
    // is not taken for a marker.
    return QStringLiteral(
               "<!DOCTYPE busconfig PUBLIC\n"
               " \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><listen>unix:path=%1</listen><auth>EXTERNAL</auth>\n"
               "<policy context=\"default\"><allow user=\"*\"/><deny own=\"*\"/>"
               "<deny send_type=\"method_call\"/>\n"
               "<allow send_destination=\"org.freedesktop.DBus\" "
               "send_interface=\"org.freedesktop.DBus\"/>\n"
               "<allow send_type=\"signal\"/>"
               "<allow send_requested_reply=\"true\" send_type=\"method_return\"/>\n"
               "<allow send_requested_reply=\"true\" send_type=\"error\"/>"
               "<allow receive_type=\"method_call\"/>\n"
               "<allow receive_type=\"method_return\"/><allow receive_type=\"error\"/>"
               "<allow receive_type=\"signal\"/>\n"
               "</policy>\n%2</busconfig>\n")
        .arg(socket, includes)
        .toUtf8();
}

int runTool(const QStringList& argv) {
    QProcess p;
    p.start(argv.first(), argv.mid(1));
    p.waitForFinished(30000);
    // -1 marks a program ended by a signal; it cannot be mistaken for an exit code, which lies
    // between 0 and 255.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// useradd and its kin give up while another program holds the user database's lock (a test
// beside this one making its users): they are tried again for a while.
int runAccountTool(const QStringList& argv) {
    int code = -1;
    // Any nonzero code is tried again, not just a held lock: 50 tries with 100 ms after each, so a
    // lasting error takes at least 5 s to be returned.
    for (int i = 0; i < 50; ++i) {
        code = runTool(argv);
        if (code == 0) break;
        QThread::msleep(100);
    }
    return code;
}

// A copy of `from`'s files in `to`, readable by polkitd's own user.
bool copyFolder(const QString& from, const QString& to) {
    // Takes the files directly in `from`, not its subfolders. QFile::copy() never overwrites, so
    // `to` must not hold the same names yet. A missing `from` lists as empty and succeeds, leaving
    // an empty `to`.
    if (!QDir().mkpath(to)) return false;
    for (const QString& name : QDir(from).entryList(QDir::Files)) {
        if (!QFile::copy(from + '/' + name, to + '/' + name)) return false;
    }
    return true;
}

// Files end up as 0644 and folders as 0755; without the execute bit on a folder other users could
// not reach what is in it.
void openUp(const QString& path) {
    const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    QFile::setPermissions(path, QFileInfo(path).isDir()
                                    ? all | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther
                                    : all);
}

}  // namespace

HelperBus::HelperBus(NetnsLab& lab, const QString& tag, Authority authority)
    : m_lab(lab), m_authority(authority) {
    // The order matters: makeUsers() and the line for the installed engine go by position, 0 for
    // the engine, 1 for the allowed user, 2 for the other. Tag "ks" gives vtst-ks-engine and so
    // on; tests running side by side need different tags.
    for (const char* role : {"engine", "allowed", "other"})
        m_users << QStringLiteral("vtst-%1-%2").arg(tag, QLatin1String(role));
    if (authority == Authority::Installed)
        m_users[0] = QStringLiteral("_vantiro");  // made by the package
}

// The helper goes first, while the bus and polkitd it talks to are still up; polkitd goes before
// the bus for the same reason.
HelperBus::~HelperBus() {
    stopHelper();
    // An nftables table lives in the kernel and outlasts the process that made it, so an armed
    // kill switch would stay in the lab's client. Without such a table the command fails, which is
    // ignored.
    m_lab.inClient({"nft", "delete", "table", "inet", "vantiro"});
    for (QProcess* p : {&m_polkit, &m_bus, &m_echo}) {
        if (p->state() == QProcess::NotRunning) continue;
        p->terminate();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished(2000);
        }
    }
    // Only after the processes have ended, since userdel refuses an account that still runs some.
    // The list holds just the accounts made here, so the package's engine user is left alone.
    for (const QString& user : m_madeUsers) runAccountTool({"userdel", user});
    if (m_madeGroup) runAccountTool({"groupdel", "netdev"});
}

// uid_t(-1) means no such user; POSIX reserves that value, so no account can have it.
uid_t HelperBus::uidOf(const QString& user) {
    const passwd* pw = getpwnam(user.toLocal8Bit().constData());
    return pw ? pw->pw_uid : uid_t(-1);
}

// A short write counts as failure. The file is closed on return, so a process started afterwards
// reads all of it.
bool HelperBus::writeFile(const QString& name, const QByteArray& data) const {
    QFile f(m_dir.filePath(name));
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// The polkit rule allows the group netdev; a machine without it gets it for the test's run (the
// tests that need it hold one lock in CTest, so none removes it under another).
bool HelperBus::makeUsers() {
    const bool polkit = m_authority != Authority::UidList;
    if (polkit && !getgrnam("netdev")) {
        if (runAccountTool({"groupadd", "--system", "netdev"}) != 0) return false;
        m_madeGroup = true;
    }
    // The package creates this user; if it is missing, the helper is not installed and there is
    // nothing to test.
    if (m_authority == Authority::Installed && uidOf(engineUser()) == uid_t(-1)) return false;
    // Starts at 1 for the installed helper, so its engine user is neither made again nor noted for
    // deletion.
    for (int i = m_authority == Authority::Installed ? 1 : 0; i < m_users.size(); ++i) {
        if (uidOf(m_users[i]) != uid_t(-1))
            runAccountTool({"userdel", m_users[i]});  // a crashed run's
        QStringList args{"useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin"};
        // Only the allowed user joins the group the polkit rule lets through; the other one stays
        // outside it, so a test has a caller to be refused.
        if (polkit && i == 1)
            args << "-G"
                 << "netdev";
        if (runAccountTool(args << m_users[i]) != 0) return false;
        // Noted one by one, so that the destructor removes those already made when a later useradd
        // fails.
        m_madeUsers << m_users[i];
    }
    return true;
}

bool HelperBus::setUp() {
    // With folders given, findExecutable() looks only in those; nft is in an sbin folder, which an
    // ordinary PATH may lack.
    if (QStandardPaths::findExecutable("nft", {"/usr/sbin", "/sbin"}).isEmpty() ||
        QStandardPaths::findExecutable("dbus-daemon").isEmpty())
        return m_why = QStringLiteral("nft and dbus-daemon are needed"), false;
    if (m_authority != Authority::UidList && !QFileInfo(kPolkitd).isExecutable())
        return m_why = QStringLiteral("polkitd is not installed (Debian package polkitd)"), false;
    if (!m_dir.isValid()) return m_why = QStringLiteral("no temporary folder"), false;
    // QTemporaryDir makes its folder with mode 0700, but the bus socket, the probe script and the
    // deployment in it are used by other accounts.
    openUp(m_dir.path());
    if (!makeUsers()) return m_why = QStringLiteral("cannot make the test's users"), false;

    const QString socket = m_dir.filePath("bus");
    m_address = "unix:path=" + socket;
    QStringList policies{(m_authority == Authority::Installed
                              ? QLatin1String(kSystemPolicies)
                              : QLatin1String(VANTIRO_HELPER_DATA_SOURCE)) +
                         QStringLiteral("/com.vantiro.Helper.conf")};
    // The default policy forbids owning any name, so polkitd could not take its own on this bus
    // without its policy file.
    if (m_authority != Authority::UidList)
        policies << QLatin1String(kSystemPolicies) + "/org.freedesktop.PolicyKit1.conf";
    if (!writeFile("bus.conf", busConfig(socket, policies)) ||
        !writeDeployment(defaultDeployment()) || !writeFile("udp_probe.py", kUdpProbe) ||
        !writeFile("echo.py", kEcho))
        return m_why = QStringLiteral("cannot write the fixture's files"), false;

    m_echo.start("ip", {"netns", "exec", m_lab.remote(), "python3", m_dir.filePath("echo.py"),
                        NetnsLab::kLinkRemote, QString::number(kUdpPort)});
    if (!m_echo.waitForReadyRead(10000)) return m_why = QStringLiteral("no echo server"), false;
    // The bus runs outside the lab's namespaces. A Unix socket with a path is reached through the
    // file system, so processes in the client can connect to it all the same.
    m_bus.start("dbus-daemon", {"--nofork", "--config-file=" + m_dir.filePath("bus.conf")});
    // The daemon is not asked to print anything; its socket file appearing is the sign that it
    // listens.
    if (!m_bus.waitForStarted() || !QTest::qWaitFor([&] { return QFile::exists(socket); }, 5000))
        return m_why = QStringLiteral("the private bus did not start"), false;
    // Qt's flags keep one hex digit for each of owner, user, group and other, so this is mode
    // 0777. Connecting to a Unix socket takes write permission, and callers run under several
    // accounts.
    QFile::setPermissions(socket, QFile::Permissions(0x7777));
    if (m_authority != Authority::UidList && !startPolkit()) return false;
    return true;
}

bool HelperBus::startPolkit() {
    // setProcessEnvironment() replaces the whole environment, so it starts from the inherited one;
    // the added address makes polkitd take the private bus for the system bus.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", m_address);
    m_polkit.setProcessEnvironment(env);
    m_polkit.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The package put its action and rule where polkitd reads them; polkitd runs as systemd
    // starts it, as root, from where it drops to its own user.
    if (m_authority == Authority::Installed) {
        m_polkit.start(kPolkitd, {"--no-debug"});
        return awaitPolkit();
    }
    // The system's own actions and rules, plus the helper's, laid over the system's folders in
    // a mount namespace of polkitd's own: nothing is installed on the machine.
    const QString actions = m_dir.filePath("polkit/actions"),
                  rules = m_dir.filePath("polkit/rules"),
                  etcRules = m_dir.filePath("polkit/etc-rules");
    const QString data = QStringLiteral(VANTIRO_HELPER_DATA_SOURCE);
    // A bind mount hides the whole folder below it, so the system's own files are copied first and
    // the helper's added to them; otherwise polkitd would see the helper's action and rule alone.
    if (!copyFolder(kActions, actions) || !copyFolder(kRules, rules) ||
        !copyFolder(kEtcRules, etcRules) ||
        !QFile::copy(data + "/com.vantiro.helper.policy", actions + "/com.vantiro.helper.policy") ||
        !QFile::copy(data + "/50-vantiro-helper.rules", rules + "/50-vantiro-helper.rules"))
        return m_why = QStringLiteral("cannot copy polkit's folders"), false;
    // The parent folder is opened too, since polkitd's user has to pass through it to reach the
    // three below.
    for (const QString& folder : {m_dir.filePath("polkit"), actions, rules, etcRules}) {
        openUp(folder);
        for (const QString& name : QDir(folder).entryList(QDir::Files)) openUp(folder + '/' + name);
    }
    // The second "sh" is the script's $0, so the pairs start at $1: copy, then the folder it
    // covers, with polkitd as $7. Private propagation keeps the mounts from showing outside, and
    // exec gives polkitd the shell's process id, so terminate() reaches polkitd itself.
    m_polkit.start("unshare",
                   {"-m", "--propagation", "private", "sh", "-c",
                    "mount --bind \"$1\" \"$2\" && mount --bind \"$3\" \"$4\" && "
                    "mount --bind \"$5\" \"$6\" && exec \"$7\" --no-debug",
                    "sh", actions, kActions, rules, kRules, etcRules, kEtcRules, kPolkitd});
    return awaitPolkit();
}

bool HelperBus::awaitPolkit() {
    const bool up = QTest::qWaitFor(
        [&] {
            // A polkitd that has died ends the wait at once instead of after 15 s; the check after
            // the loop tells this case from success.
            if (m_polkit.state() == QProcess::NotRunning) return true;
            QProcess q;
            const QStringList argv =
                withBus({"gdbus", "call", "--system", "-d", "org.freedesktop.DBus", "-o",
                         "/org/freedesktop/DBus", "-m", "org.freedesktop.DBus.NameHasOwner",
                         "org.freedesktop.PolicyKit1"});
            q.start(argv.first(), argv.mid(1));
            q.waitForFinished(5000);
            // gdbus prints the reply as "(true,)" once polkitd owns its name on the bus, which is
            // when it can be asked.
            return q.readAllStandardOutput().contains("true");
        },
        15000);
    if (!up || m_polkit.state() == QProcess::NotRunning)
        return m_why = QStringLiteral("polkitd did not come up on the private bus"), false;
    return true;
}

// The address travels in the command itself, so it also holds for commands handed to the lab. An
// empty `argv` leaves just the prefix, which startHelper() extends.
QStringList HelperBus::withBus(const QStringList& argv) const {
    return QStringList{"env", "DBUS_SYSTEM_BUS_ADDRESS=" + m_address} + argv;
}

// env sets the address and turns leak detection off whatever the test itself inherited, then
// setpriv changes the account. An unknown user becomes 65534, by convention nobody, and so never
// runs with the test's own rights.
QStringList HelperBus::asUser(const QString& user, const QStringList& argv) const {
    const passwd* pw = getpwnam(user.toLocal8Bit().constData());
    const QString uid = QString::number(pw ? pw->pw_uid : 65534),
                  gid = QString::number(pw ? pw->pw_gid : 65534);
    return QStringList{"env",
                       "-u",
                       "LSAN_OPTIONS",
                       "DBUS_SYSTEM_BUS_ADDRESS=" + m_address,
                       "ASAN_OPTIONS=detect_leaks=0",
                       "setpriv",
                       "--reuid=" + uid,
                       "--regid=" + gid,
                       "--init-groups"} +
           argv;
}

bool HelperBus::startHelper(const QStringList& installed) {
    stopHelper();
    const QString bin = QCoreApplication::applicationDirPath();
    QStringList argv = withBus({});
    if (m_authority == Authority::Installed) {
        // The installed helper's command line comes from the caller, as its place is not known
        // here; without one there is nothing to start.
        if (installed.isEmpty()) return false;
        argv << installed;
    } else if (m_authority == Authority::Polkit) {
        argv << bin + "/vantiro-helper";
    } else {
        // Still ahead of the program, so env reads it as one more variable: an allowed user with
        // uid 998 gives "0,998", root and that user.
        argv << "VANTIRO_HELPER_TEST_ALLOW=0," + QString::number(uidOf(allowedUser()))
             << bin + "/vantiro-helper-test";
    }
    // The build's engine runs from the lab's copy of the core files, which its user can reach
    // wherever the build tree lives; the installed helper finds everything where it was put.
    if (m_authority != Authority::Installed) {
        argv << "--engine" << m_lab.coreDir() + "/vantiro-tun"
             << "--assets" << m_lab.coreDir() << "--engine-user" << engineUser() << "--deployment"
             << m_dir.filePath("deployment.json") << "--state-dir" << m_dir.filePath("state");
    }
    m_helper = m_lab.clientProcess(argv);
    m_helper->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_helper->start();
    if (!m_helper->waitForStarted()) return false;
    // A started process is not yet a helper on the bus. The answer to State shows that it owns its
    // name and handles calls, and 'down' that it begins without a tunnel.
    return QTest::qWaitFor([&] { return state().contains("'tunnel': <'down'>"); }, 10000);
}

void HelperBus::stopHelper() {
    // Does nothing before the first start or after the helper has ended, so startHelper() and the
    // destructor can call it at any time.
    if (!m_helper || m_helper->state() == QProcess::NotRunning) return;
    m_helper->terminate();
    if (!m_helper->waitForFinished(10000)) {
        m_helper->kill();
        m_helper->waitForFinished(2000);
    }
}

// The first entry of `methodAndArgs` is the interface with the method, the rest its arguments in
// gdbus's text form. An empty `user` calls under the test's own account, and a timeout of 0 leaves
// gdbus's default.
NetnsLab::Result HelperBus::call(const QStringList& methodAndArgs, const QString& user,
                                 int timeoutSec) const {
    QStringList gdbus{
        "gdbus", "call", "--system", "-d", "com.vantiro.Helper", "-o", "/com/vantiro/Helper"};
    if (timeoutSec > 0) gdbus << "--timeout" << QString::number(timeoutSec);
    gdbus << "-m" << methodAndArgs;
    return m_lab.inClient(user.isEmpty() ? withBus(gdbus) : asUser(user, gdbus));
}

// The reply is gdbus's text, such as 'tunnel': <'down'>, and is matched by substring.
QByteArray HelperBus::state() const {
    return call({"com.vantiro.Helper1.State"}).out;
}

bool HelperBus::setKillSwitch(bool armed) const {
    // gdbus exits with 0 only when the method returned without an error, so true means the helper
    // accepted the change; the second argument stays false here.
    return call({"com.vantiro.Helper1.SetKillSwitch", armed ? "true" : "false", "false"}).code == 0;
}

QStringList HelperBus::leaks() const {
    // All three at once, each given up after 1.5 s: a state can be short (a stopping core is
    // killed after 3 s), and an exchange that gets out over the veth answers in a moment.
    const QString url =
        QStringLiteral("http://%1:%2/hello.txt").arg(NetnsLab::kLinkRemote).arg(NetnsLab::kWebPort);
    const QString probe = m_dir.filePath("udp_probe.py");
    // Each probe is tied to the client's link, so it tries the way around the tunnel even when the
    // routes point into it. The names of those that got an answer are returned: an empty list
    // means nothing got out.
    const QList<QPair<QString, QStringList>> probes{
        {"tcp",
         {"curl", "-sS", "--noproxy", "*", "-m", "1.5", "--interface", m_lab.clientLink(), url}},
        {"udp",
         {"python3", probe, m_lab.clientLink(), NetnsLab::kLinkRemote, QString::number(kUdpPort)}},
        {"dns", {"python3", probe, m_lab.clientLink(), NetnsLab::kLinkRemote, "53"}}};
    std::vector<std::unique_ptr<QProcess>> running;
    // Everything is started before anything is waited for; waiting inside this loop would run the
    // probes one after another. Index i means the same probe in both lists.
    for (const auto& p : probes) {
        running.push_back(m_lab.clientProcess(p.second));
        running.back()->start();
    }
    QStringList out;
    for (size_t i = 0; i < running.size(); ++i) {
        QProcess& p = *running[i];
        // A probe that had to be killed got no answer in time and is not counted as a leak.
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(2000);
            continue;
        }
        if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            out << probes[int(i)].first;
    }
    return out;
}

// The kernel cuts comm to 15 characters, so `comm` has to be given cut as well:
// vantiro-helper-test shows as "vantiro-helper-".
qint64 HelperBus::processOf(const QString& comm, const QString& user) {
    const uid_t uid = uidOf(user);
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        QFile name("/proc/" + entry + "/comm");
        // Skips entries that are not processes, such as "sys", and processes that ended between
        // the listing and the open.
        if (!number || !name.open(QIODevice::ReadOnly)) continue;
        // The owner of /proc/<pid> is the account the process runs as. For one that has just
        // vanished ownerId() gives -2, which differs from the -1 of an unknown user, so the two
        // never match.
        if (name.readAll().trimmed() == comm.toUtf8() &&
            QFileInfo("/proc/" + entry).ownerId() == uid)
            return pid;
    }
    return -1;
}

// Asks for both, since a uidrange rule is separate from the tunnel device and could go on steering
// that user's traffic after the device has gone.
bool HelperBus::tunnelGone() const {
    return m_lab.tunnelState().isEmpty() &&
           !m_lab.inClient({"ip", "rule", "show"}).out.contains("uidrange");
}

bool HelperBus::tableGone() const {
    // Looks for the name of the table the destructor deletes; any table with "vantiro" in its name
    // counts as still there.
    return !m_lab.inClient({"nft", "list", "tables"}).out.contains("vantiro");
}
