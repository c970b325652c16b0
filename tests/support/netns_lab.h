#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "core_config_builder.h"

// Two network namespaces joined by a veth pair, made and removed by the test that owns them:
// a "client" one where the tunnel core runs, and a "remote" one that holds the line's server
// (v2ray with a VMess inbound), a web server and a name server. The target address lives only
// in the remote namespace, so the client reaches it through the line or not at all.
class NetnsLab {
  public:
    static constexpr const char* kLinkRemote = "10.90.0.1";    // the remote's end of the veth
    static constexpr const char* kLinkRemote6 = "fd00:90::1";  // the same end, IPv6
    static constexpr const char* kTarget = "10.90.1.1";        // web and names, remote only
    static constexpr int kWebPort = 8080;
    static constexpr int kBulkPort = 8081;  // any path: kBulkBytes of data, sent with sendfile
    static constexpr qint64 kBulkBytes = 256LL << 20;
    static constexpr const char* kName = "web.vantiro.test";  // answered with kTarget
    static constexpr const char* kDevice = "vantiro0";

    // `tag` keeps the names of side-by-side programs apart.
    explicit NetnsLab(const QString& tag);
    ~NetnsLab();

    // Makes the namespaces and starts the remote services. False (and why()) when namespaces
    // cannot be made here: not root, no `ip netns`, or no veth.
    bool setUp();
    QString why() const { return m_why; }

    QString client() const { return m_client; }
    // The client's end of the veth: a socket bound to it leaves beside the tunnel.
    QString clientLink() const;
    QString remote() const { return m_remote; }
    // The line's exit as the reference service names it.
    CoreConfigBuilder::LineExit lineExit() const;
    // The text the web server answers for "/hello.txt".
    QByteArray helloText() const { return m_hello; }
    // Where the web server's files are: "/NAME" answers with the file NAME there.
    QString webDir() const { return m_dir.filePath(QStringLiteral("web")); }
    // Starts the bulk server (kBulkPort), which the web server is too slow to stand in for.
    bool startBulkServer();
    // The core directory, filled from the build as start-up fills the user's: zrp, zrt, the
    // tunnel engine and the data files. zrt runs from here with "-D" naming it.
    QString coreDir() const { return m_coreDir; }

    // Runs `argv` inside the client namespace to its end (at most `timeoutMs`).
    struct Result {
        int code = -1;
        QByteArray out, err;
    };
    Result inClient(const QStringList& argv, int timeoutMs = 15000) const;
    // A process running `argv` in the client namespace; `ip netns exec` replaces itself with
    // the command, so the process id is the command's. Not started.
    std::unique_ptr<QProcess> clientProcess(const QStringList& argv) const;
    // The tunnel core run as the client runs it (`wrap` puts it under another user, say), in the
    // client namespace, fed `config`; returned once it said the tunnel is ready, or ended.
    std::unique_ptr<QProcess> startTunnelCore(
        const QByteArray& config, const std::function<QStringList(const QStringList&)>& wrap = {},
        QString dir = {}) const;
    // A page from the address only the line's server reaches, fetched in the client namespace:
    // it comes only through the tunnel. Empty when it does not come.
    QByteArray throughTunnel() const;
    // The command line that runs `argv` in the client namespace.
    QStringList clientCommand(const QStringList& argv) const;
    // Runs `open` with this thread in the client namespace: the sockets it opens (a server's
    // listening one) belong there, and so do the connections they accept. False when the
    // namespace could not be entered (`open` did not run).
    bool inClientNetwork(const std::function<void()>& open) const;

    // What of the tunnel core is present in the client namespace: "device", "rule", "rule6",
    // "route", "route6". Empty when nothing is there.
    QStringList tunnelState() const;

  private:
    bool ip(const QStringList& args);
    bool startRemote(const QStringList& argv);

    QString m_client, m_remote, m_why;
    QTemporaryDir m_dir;
    QString m_coreDir;
    QByteArray m_hello;
    QList<QProcess*> m_remoteProcs;
    bool m_made = false;
};
