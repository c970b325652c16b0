#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "support/netns_lab.h"

// The tunnel helper as the system runs it, for the namespace tests: on a private system bus
// with its own bus policy, in the lab's client namespace, with users of the test's own (made
// and removed here): the engine user, a caller in the group netdev and one outside it. The
// helper is either the real build, asking Debian's polkitd (on the same bus, in a private mount
// namespace that lays the helper's action and rule over the system's folders), or the test
// build, where a list of allowed uids stands in for polkit, or the installed package's: its bus
// policy, polkitd reading the action and rule where the package put them, the package's engine
// user, and the helper run with the command line the test gives (its unit's).
class HelperBus {
  public:
    enum class Authority { Polkit, UidList, Installed };

    // `tag` keeps the users of side-by-side tests apart.
    HelperBus(NetnsLab& lab, const QString& tag, Authority authority);
    ~HelperBus();

    // False with why() when the machine lacks something outside the project (nft, dbus-daemon,
    // polkitd) or the fixture cannot be made.
    bool setUp();
    QString why() const { return m_why; }

    QString engineUser() const { return m_users[0]; }
    QString allowedUser() const { return m_users[1]; }  // allowed (with polkit: in netdev)
    QString otherUser() const { return m_users[2]; }
    static uid_t uidOf(const QString& user);

    QString busAddress() const { return m_address; }
    // `argv` with the private bus as the system bus.
    QStringList withBus(const QStringList& argv) const;
    // `argv` as `user` with its groups, on the private bus. Under the sanitizers a program run
    // as another user may not reach the tree's leak suppressions, so its own leak check is off;
    // its exit status is what is tested.
    QStringList asUser(const QString& user, const QStringList& argv) const;

    // The installed deployment settings the helper reads when the switch is armed (at first:
    // the remote's IPv6 end as the one API host, reachable while blocked).
    bool writeDeployment(const QByteArray& json) const {
        return writeFile(QStringLiteral("deployment.json"), json);
    }
    static QByteArray defaultDeployment() {
        return QByteArray("{\"api_hosts\":[\"") + NetnsLab::kLinkRemote6 + "\"]}";
    }

    // Starts the helper (again) and waits until it answers. With Authority::Installed,
    // `installed` is the helper's command line as its unit has it; otherwise the build's helper
    // runs with the fixture's files.
    bool startHelper(const QStringList& installed = {});
    void stopHelper();
    QProcess* helper() const { return m_helper.get(); }

    // A method of the helper called with gdbus from the client namespace, as root or `user`,
    // waiting at most `timeoutSec` for the answer (0: gdbus's own 25 s).
    NetnsLab::Result call(const QStringList& methodAndArgs, const QString& user = {},
                          int timeoutSec = 0) const;
    QByteArray state() const;
    bool setKillSwitch(bool armed) const;

    // What gets out beside the tunnel: "tcp", "udp", "dns" for each exchange that succeeded from
    // a socket bound to the namespace's physical link, which no route can pull into the tunnel.
    QStringList leaks() const;
    // The process named `comm` that runs as `user` in the client namespace, or -1.
    static qint64 processOf(const QString& comm, const QString& user);
    qint64 enginePid() const { return processOf(QStringLiteral("vantiro-tun"), engineUser()); }
    // No device, route or rule of the tunnel.
    bool tunnelGone() const;
    bool tableGone() const;

  private:
    bool makeUsers();
    bool writeFile(const QString& name, const QByteArray& data) const;
    bool startPolkit();
    bool awaitPolkit();

    NetnsLab& m_lab;
    Authority m_authority;
    QString m_why, m_address;
    QStringList m_users;
    QStringList m_madeUsers;
    bool m_madeGroup = false;
    QTemporaryDir m_dir;
    QProcess m_bus, m_echo, m_polkit;
    std::unique_ptr<QProcess> m_helper;
};
