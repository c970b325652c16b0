#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A desktop of the test's own for the installed client, run as a given user: a scratch home
// with its XDG folders, owned by the user, a private Xvfb display and a session bus of the
// user's on a socket in that home (a path, so a client in another network namespace reaches
// it too; dconf's writer, which the bus starts, sees the same folders). The client's window is
// found and clicked with xdotool.
class DesktopSession {
  public:
    // The home page's connect control in the client's 1000 x 760 window.
    static constexpr int kConnectX = 544;
    static constexpr int kConnectY = 432;

    explicit DesktopSession(const QString& user);
    ~DesktopSession();

    // False with why() when the user, the display or the bus cannot be had.
    bool setUp();
    QString why() const { return m_why; }

    QString filePath(const QString& name) const { return m_home.filePath(name); }
    // What the user's programs run with: the home and its folders, the display, the bus.
    QProcessEnvironment environment() const { return m_env; }
    // `argv` as the user, with the user's groups.
    QStringList asUser(const QStringList& argv) const;
    // `argv` run as the user with the session's environment, to its end: what it printed.
    QByteArray run(const QStringList& argv) const;

    // The preferences a signed-in client keeps: the account, its token from the service,
    // English, the San Jose line chosen; `more` adds or replaces keys.
    bool signIn(const QString& email, const QString& token, const QJsonObject& more = {}) const;
    // The visible window of process `pid` once it shows, waiting at most `ms` (empty: none).
    QByteArray waitForWindow(qint64 pid, int ms) const;
    void click(const QByteArray& window, int x, int y) const;

  private:
    QString m_user, m_why;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    QTemporaryDir m_home;
    QProcessEnvironment m_env;
    QProcess m_display, m_bus;
};
