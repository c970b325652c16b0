/*
 * Builds a two-ended test network: a client and a remote network namespace joined by a veth pair,
 * with a VMess line server, a web server and a name server running on the remote end. A test calls
 * setUp() first, then runs commands or the tunnel core in the client namespace. Tunnelled traffic
 * goes from the core over the veth link to the line server, which connects on to the target
 * address held on the remote namespace's loopback. Steps that fail during setup leave their reason
 * in m_why and end setUp() with false. The destructor takes down whatever had been made by then.
 */
#include "support/netns_lab.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QThread>
#include <QUuid>
#include <QtTest>

#include "connection/core_files.h"

namespace {

// The user ID and the port go both into the server's config and into lineExit(), so the two ends
// agree; a VMess server refuses a client whose ID it does not know.
constexpr const char* kUserId = "8f3b2c1d-5e6f-4a7b-9c8d-0e1f2a3b4c5d";
constexpr int kLinePort = 10086;

// Answers A queries for one name with one address; anything else with "no such name".
constexpr const char* kNameServer = R"(import socket, sys
addr, name, answer = sys.argv[1], sys.argv[2].lower(), socket.inet_aton(sys.argv[3])
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind((addr, 53))
print("ready", flush=True)
while True:
    q, peer = s.recvfrom(4096)
    i, labels = 12, []
    while i < len(q) and q[i]:
        labels.append(q[i + 1:i + 1 + q[i]].decode("ascii", "replace")); i += 1 + q[i]
    if len(q) < i + 5: continue
    qtype = int.from_bytes(q[i + 1:i + 3], "big")
    found = ".".join(labels).lower() == name
    ans = (b"\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x3c\x00\x04" + answer) if found and qtype == 1 else b""
    flags = b"\x81\x80" if found else b"\x81\x83"
    s.sendto(q[:2] + flags + b"\x00\x01" + (b"\x00\x01" if ans else b"\x00\x00") + b"\x00\x00\x00\x00" + q[12:i + 5] + ans, peer)
)";

// An HTTP/1.0 answer of the whole file for any request, on both remote addresses.
constexpr const char* kBulkServer = R"(import os, socket, sys, threading
path = sys.argv[4]
size = os.path.getsize(path)
def serve(addr):
    s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((addr, int(sys.argv[3]))); s.listen(64)
    while True:
        c, _ = s.accept()
        try:
            c.recv(65536)
            c.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % size)
            with open(path, "rb") as f: c.sendfile(f)
        except OSError: pass
        c.close()
for a in sys.argv[1:3]: threading.Thread(target=serve, args=(a,), daemon=True).start()
print("ready", flush=True)
threading.Event().wait()
)";

// The "freedom" outbound connects straight from the remote namespace, which is how a request that
// arrives over the line reaches the target address on that namespace's loopback.
QByteArray serverConfig() {
    return QStringLiteral(
               R"({"log":{"loglevel":"warning"},"inbounds":[{"listen":"%1","port":%2,"protocol":"vmess",)"
               R"("settings":{"clients":[{"id":"%3","alterId":0}]}}],)"
               R"("outbounds":[{"protocol":"freedom","settings":{}}]})")
        .arg(QLatin1String(NetnsLab::kLinkRemote))
        .arg(kLinePort)
        .arg(QLatin1String(kUserId))
        .toUtf8();
}

}  // namespace

// Only picks the names; nothing exists until setUp(). The process ID keeps test programs with the
// same tag apart: tag "dns" in process 4242 gives "vtc-dns-4242" and "vtr-dns-4242".
NetnsLab::NetnsLab(const QString& tag) {
    const QString id = QStringLiteral("%1-%2").arg(tag).arg(getpid());
    m_client = QStringLiteral("vtc-") + id;
    m_remote = QStringLiteral("vtr-") + id;
}

NetnsLab::~NetnsLab() {
    // The servers go before their namespace does. `ip netns exec` replaces itself with the
    // command, so killing the QProcess hits the server and not just a wrapper.
    for (QProcess* p : m_remoteProcs) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(3000);
        }
        delete p;
    }
    if (m_made) {
        // Whatever still runs inside (a core the test lost) ends with its namespace's veth;
        // the namespaces go, and their resolver files with them.
        QProcess::execute(QStringLiteral("ip"), {"netns", "del", m_client});
        QProcess::execute(QStringLiteral("ip"), {"netns", "del", m_remote});
        QDir(QStringLiteral("/etc/netns/") + m_client).removeRecursively();
        QDir(QStringLiteral("/etc/netns/") + m_remote).removeRecursively();
    }
}

// Runs one `ip` command to its end. A failure puts the command and its error text in m_why, so a
// chain of calls joined by && stops at the first failure and keeps that one's message.
bool NetnsLab::ip(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("ip"), args);
    if (!p.waitForFinished(10000) || p.exitCode() != 0) {
        m_why = QStringLiteral("ip %1: %2")
                    .arg(args.join(' '), QString::fromUtf8(p.readAllStandardError()).trimmed());
        return false;
    }
    return true;
}

// True means only that `ip` was started, not that the server inside is listening; callers wait for
// readiness on their own. The process joins m_remoteProcs before the check, so the destructor
// frees it even when the start fails.
bool NetnsLab::startRemote(const QStringList& argv) {
    auto* p = new QProcess;
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(QStringLiteral("ip"), QStringList{"netns", "exec", m_remote} + argv);
    m_remoteProcs.append(p);
    if (!p->waitForStarted(5000)) {
        m_why = QStringLiteral("cannot start %1").arg(argv.join(' '));
        return false;
    }
    return true;
}

bool NetnsLab::setUp() {
    if (geteuid() != 0) {
        m_why = QStringLiteral("network namespaces need root");
        return false;
    }
    if (!m_dir.isValid()) return m_why = QStringLiteral("no temporary directory"), false;
    // Readable by the unprivileged user that runs the core in the missing-right case.
    QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFile::ReadOther |
                                            QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
    // m_made is set right after the first namespace exists, so a failure in any later step still
    // gets cleaned up.
    if (!ip({"netns", "add", m_client})) return false;
    m_made = true;
    const QString c = m_client, r = m_remote;
    // Link names have at most 15 characters, so they carry the process ID alone and not the tag.
    const QString vc = clientLink(), vr = QStringLiteral("vr%1").arg(getpid());
    // Both veth ends are created directly inside their namespaces and never appear in the host's.
    // "nodad" skips duplicate address detection, which would leave the IPv6 addresses unusable for
    // a moment. The target is a /32 on the remote loopback, and no route to it is added in the
    // client namespace.
    const bool ok =
        ip({"netns", "add", r}) &&
        ip({"link", "add", vc, "netns", c, "type", "veth", "peer", "name", vr, "netns", r}) &&
        ip({"-n", c, "link", "set", "lo", "up"}) && ip({"-n", r, "link", "set", "lo", "up"}) &&
        ip({"-n", c, "addr", "add", "10.90.0.2/24", "dev", vc}) &&
        ip({"-n", r, "addr", "add", "10.90.0.1/24", "dev", vr}) &&
        ip({"-n", c, "addr", "add", "fd00:90::2/64", "dev", vc, "nodad"}) &&
        ip({"-n", r, "addr", "add", "fd00:90::1/64", "dev", vr, "nodad"}) &&
        ip({"-n", c, "link", "set", vc, "up"}) && ip({"-n", r, "link", "set", vr, "up"}) &&
        ip({"-n", r, "addr", "add", QStringLiteral("%1/32").arg(kTarget), "dev", "lo"});
    if (!ok) return false;

    // `ip netns exec` puts these over /etc/resolv.conf and /etc/hosts inside the namespaces: the
    // client asks the remote name server (through the line), and the line's server, which
    // resolves sniffed names, finds the name in its hosts file.
    const QString etcClient = QStringLiteral("/etc/netns/") + c,
                  etcRemote = QStringLiteral("/etc/netns/") + r;
    QDir().mkpath(etcClient);
    QDir().mkpath(etcRemote);
    auto write = [](const QString& path, const QByteArray& data) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
    };
    // A new random text for each run, so a reply that matches it must have come from this lab's
    // web server.
    m_hello = QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + '\n';
    const QString web = m_dir.filePath(QStringLiteral("web"));
    QDir().mkpath(web);
    if (!write(etcClient + QStringLiteral("/resolv.conf"),
               QByteArray("nameserver ") + kTarget + "\n") ||
        !write(etcRemote + QStringLiteral("/hosts"),
               QByteArray("127.0.0.1 localhost\n") + kTarget + ' ' + kName + '\n') ||
        !write(web + QStringLiteral("/hello.txt"), m_hello) ||
        !write(m_dir.filePath(QStringLiteral("server.json")), serverConfig()) ||
        !write(m_dir.filePath(QStringLiteral("names.py")), kNameServer)) {
        return m_why = QStringLiteral("cannot write the fixture files"), false;
    }

    // Installed as start-up installs them for the user: the cores and data files side by side.
    m_coreDir = m_dir.filePath(QStringLiteral("core"));
    QString error;
    if (!installCoreFiles(&error,
                          QCoreApplication::applicationDirPath() + QStringLiteral("/assets/core"),
                          m_coreDir)) {
        return m_why = QStringLiteral("the core files are not built: ") + error, false;
    }

    // The name server has to be started last: the readiness loop below takes m_remoteProcs.last()
    // to be it and waits for the line it prints once its socket is bound.
    if (!startRemote({"v2ray", "-config", m_dir.filePath(QStringLiteral("server.json"))}) ||
        !startRemote({"python3", "-m", "http.server", "--bind", "::", "--directory", web,
                      QString::number(kWebPort)}) ||
        !startRemote(
            {"python3", m_dir.filePath(QStringLiteral("names.py")), kTarget, kName, kTarget})) {
        return false;
    }
    // Ready when the line's server and the web server answer inside the remote namespace.
    for (int i = 0; i < 100; ++i) {
        // Opening bash's /dev/tcp paths makes TCP connections, so exit code 0 means that both
        // servers accepted one. The name server uses UDP and cannot be probed this way, hence the
        // check of its output.
        QProcess probe;
        probe.start(QStringLiteral("ip"),
                    {"netns", "exec", r, "bash", "-c",
                     QStringLiteral("exec 3<>/dev/tcp/%1/%2 && exec 4<>/dev/tcp/%3/%4 || exit 1")
                         .arg(kLinkRemote)
                         .arg(kLinePort)
                         .arg(kTarget)
                         .arg(kWebPort)});
        probe.waitForFinished(3000);
        if (probe.exitCode() == 0 && m_remoteProcs.last()->canReadLine()) return true;
        // Serves as the pause between attempts and also fetches the name server's output, which
        // canReadLine() would not see without an event loop running.
        m_remoteProcs.last()->waitForReadyRead(100);
    }
    m_why = QStringLiteral("the remote services did not come up");
    return false;
}

QString NetnsLab::clientLink() const {
    return QStringLiteral("vc%1").arg(getpid());
}

CoreConfigBuilder::LineExit NetnsLab::lineExit() const {
    return {QLatin1String(kLinkRemote), kLinePort, QLatin1String(kUserId)};
}

// Needs a finished setUp(). The file gets its size from resize() without its content being written
// out, and is closed before the server reads its length. The last process is now the bulk server,
// whose first output ends the wait.
bool NetnsLab::startBulkServer() {
    QFile data(m_dir.filePath(QStringLiteral("bulk.bin")));
    if (!data.open(QIODevice::WriteOnly) || !data.resize(kBulkBytes)) return false;
    data.close();
    QFile script(m_dir.filePath(QStringLiteral("bulk.py")));
    if (!script.open(QIODevice::WriteOnly)) return false;
    script.write(kBulkServer);
    script.close();
    if (!startRemote({"python3", script.fileName(), kLinkRemote, kTarget,
                      QString::number(kBulkPort), data.fileName()})) {
        return false;
    }
    return m_remoteProcs.last()->waitForReadyRead(10000);
}

// These are arguments for `ip`, without the program name itself; whoever runs them has to supply
// it.
QStringList NetnsLab::clientCommand(const QStringList& argv) const {
    return QStringList{"netns", "exec", m_client} + argv;
}

// The process is returned unstarted, so the caller can still set channels or environment, and owns
// it.
std::unique_ptr<QProcess> NetnsLab::clientProcess(const QStringList& argv) const {
    auto p = std::make_unique<QProcess>();
    p->setProgram(QStringLiteral("ip"));
    p->setArguments(clientCommand(argv));
    return p;
}

// Returns the process in every case: ready, ended early, or still silent after 20 seconds. The
// caller has to look at its state. `wrap` may change the core's command line, for example to run
// it as another user, and its result still runs inside the client namespace.
std::unique_ptr<QProcess> NetnsLab::startTunnelCore(
    const QByteArray& config, const std::function<QStringList(const QStringList&)>& wrap,
    QString dir) const {
    if (dir.isEmpty()) dir = m_coreDir;
    const QStringList zrt{dir + "/zrt", "-D", dir, "run", "-c", "stdin"};
    auto p = clientProcess(wrap ? wrap(zrt) : zrt);
    p->start();
    if (!p->waitForStarted(5000)) return p;
    // The core reads its config from standard input; closing the channel gives it the end of the
    // input.
    p->write(config + '\n');
    p->closeWriteChannel();
    QByteArray out;
    (void)QTest::qWaitFor(
        [&] {
            // Output is gathered across reads because the ready message may arrive in pieces. What
            // is read here is gone from the process's buffer for the caller.
            out += p->readAllStandardOutput();
            return out.contains("zrt: tunnel ready") || p->state() == QProcess::NotRunning;
        },
        20000);
    return p;
}

// Proxy settings from the environment are ignored, as they would send the request elsewhere.
// curl's errors go to the error stream, which is dropped, so a failed connection shows as an empty
// result.
QByteArray NetnsLab::throughTunnel() const {
    return inClient({"curl", "-sS", "--noproxy", "*", "-m", "8",
                     QStringLiteral("http://%1:%2/hello.txt").arg(kTarget).arg(kWebPort)})
        .out;
}

// setns() moves only the calling thread, and a socket stays in the namespace it was created in.
// Sockets made by `open` therefore keep using the client's network after the thread has returned.
// False means that `open` was not called.
bool NetnsLab::inClientNetwork(const std::function<void()>& open) const {
    // The path is the thread's own entry, since /proc/self would give the main thread's namespace.
    const int own = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int there =
        ::open(QFile::encodeName("/run/netns/" + m_client).constData(), O_RDONLY | O_CLOEXEC);
    const bool entered = own >= 0 && there >= 0 && ::setns(there, CLONE_NEWNET) == 0;
    if (entered) {
        open();
        // A thread left in the namespace would run the rest of the test there.
        if (::setns(own, CLONE_NEWNET) != 0) qFatal("cannot leave the client namespace");
    }
    for (int fd : {own, there}) {
        if (fd >= 0) ::close(fd);
    }
    return entered;
}

// A timeout gives "timed out" as the error text and drops any output; a program ended by a signal
// gives code -1, apart from ordinary exit codes.
NetnsLab::Result NetnsLab::inClient(const QStringList& argv, int timeoutMs) const {
    auto p = clientProcess(argv);
    p->start();
    Result r;
    if (!p->waitForFinished(timeoutMs)) {
        p->kill();
        p->waitForFinished(2000);
        r.err = "timed out";
        return r;
    }
    r.code = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
    r.out = p->readAllStandardOutput();
    r.err = p->readAllStandardError();
    return r;
}

// Lists what the tunnel has left in the client namespace; an empty list means none of these traces
// was found. IPv4 and IPv6 are asked separately because the kernel keeps their rules and routes
// apart.
QStringList NetnsLab::tunnelState() const {
    QStringList out;
    auto has = [this](const QStringList& args, const QByteArray& needle) {
        QProcess p;
        p.start(QStringLiteral("ip"), QStringList{"-n", m_client} + args);
        p.waitForFinished(5000);
        const QByteArray text = p.readAllStandardOutput();
        // With no needle, any output counts, which suits the route tables: one route in table 7474
        // is enough.
        return needle.isEmpty() ? !text.trimmed().isEmpty() : text.contains(needle);
    };
    // The colon ends the name in the listing, so a device whose name merely begins with this one
    // does not match.
    if (has({"link", "show"}, QByteArray(kDevice) + ':')) out << QStringLiteral("device");
    if (has({"-4", "rule", "show"}, "lookup 7474")) out << QStringLiteral("rule");
    if (has({"-6", "rule", "show"}, "lookup 7474")) out << QStringLiteral("rule6");
    if (has({"-4", "route", "show", "table", "7474"}, {})) out << QStringLiteral("route");
    if (has({"-6", "route", "show", "table", "7474"}, {})) out << QStringLiteral("route6");
    return out;
}
