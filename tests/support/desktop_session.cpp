/*
 * Brings up a private graphical session for one user and drives a program's window in it. setUp()
 * has to succeed first: it looks up the user's ids, hands over the scratch home, then starts Xvfb
 * and the session bus, and each address they print goes into one shared environment. run(), and
 * through it waitForWindow() and click(), start commands with that environment and those ids.
 * signIn() writes the preferences from the test's own process and gives them to the user
 * afterwards.
 */
#include "support/desktop_session.h"

#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

#include "config/pref_keys.h"

DesktopSession::DesktopSession(const QString& user) : m_user(user) {}

// The bus goes before the display, the reverse of the order setUp() starts them in. A process that
// never started is skipped, so a setUp() that stopped halfway is cleaned up the same way.
DesktopSession::~DesktopSession() {
    for (QProcess* p : {&m_bus, &m_display}) {
        if (p->state() == QProcess::NotRunning) continue;
        p->terminate();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished(2000);
        }
    }
}

bool DesktopSession::setUp() {
    // getpwnam() returns storage that a later lookup may overwrite, so both ids are copied out at
    // once.
    const passwd* pw = getpwnam(m_user.toLocal8Bit().constData());
    if (!pw) return m_why = QStringLiteral("no user ") + m_user, false;
    m_uid = pw->pw_uid;
    m_gid = pw->pw_gid;
    if (!m_home.isValid()) return m_why = QStringLiteral("no temporary folder"), false;
    const QString h = m_home.path();
    for (const QString& dir : {h, h + "/run"}) {
        if (!QDir().mkpath(dir) || ::chown(QFile::encodeName(dir).constData(), m_uid, m_gid) != 0)
            return m_why = QStringLiteral("cannot give the user ") + dir, false;
        // Mode 0700: the XDG rules want the runtime folder open to its owner alone.
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The environment starts empty, so programs of the session see only what is inserted here and
    // nothing of the test's own variables.
    m_env.insert("PATH", "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");
    m_env.insert("HOME", h);
    m_env.insert("XDG_RUNTIME_DIR", h + "/run");
    m_env.insert("XDG_CONFIG_HOME", h + "/config");
    m_env.insert("XDG_DATA_HOME", h + "/data");
    m_env.insert("XDG_CACHE_HOME", h + "/cache");
    m_env.insert("GSETTINGS_BACKEND", "dconf");
    m_env.insert("XDG_CURRENT_DESKTOP", "GNOME");
    m_env.insert("QT_QPA_PLATFORM", "xcb");

    // Xvfb picks a free display and writes its number on the descriptor it is given.
    m_display.start("Xvfb",
                    {"-displayfd", "1", "-screen", "0", "1280x900x24", "-ac", "-nolisten", "tcp"});
    if (!m_display.waitForStarted() || !m_display.waitForReadyRead(10000))
        return m_why = QStringLiteral("no Xvfb display"), false;
    // Xvfb prints the bare number: 99 becomes ":99".
    m_env.insert("DISPLAY", ':' + QString::fromLatin1(m_display.readLine().trimmed()));

    // The bus takes its copy of the environment here, so DISPLAY has to be in it already; services
    // the bus starts inherit that copy.
    m_bus.setProcessEnvironment(m_env);
    // With unix:dir= the daemon picks the socket's name itself, so the full address is known only
    // from the line it prints.
    const QStringList bus = asUser({"dbus-daemon", "--session", "--nofork", "--print-address",
                                    "--address=unix:dir=" + h + "/run"});
    m_bus.start(bus.first(), bus.mid(1));
    if (!m_bus.waitForStarted() || !m_bus.waitForReadyRead(5000))
        return m_why = QStringLiteral("no session bus"), false;
    m_env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(m_bus.readLine().trimmed()));
    return true;
}

// setpriv replaces itself with the program, so the process id and signals of the started process
// are the program's own. The ids are 0 until setUp() has filled them in.
QStringList DesktopSession::asUser(const QStringList& argv) const {
    return QStringList{"setpriv", "--reuid=" + QString::number(m_uid),
                       "--regid=" + QString::number(m_gid), "--init-groups"} +
           argv;
}

QByteArray DesktopSession::run(const QStringList& argv) const {
    QProcess p;
    p.setProcessEnvironment(m_env);
    const QStringList command = asUser(argv);
    p.start(command.first(), command.mid(1));
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
    }
    return p.readAllStandardOutput().trimmed();
}

bool DesktopSession::signIn(const QString& email, const QString& token,
                            const QJsonObject& more) const {
    QJsonObject prefs{{PrefKeys::API_USER_TOKEN, token},
                      {PrefKeys::API_USER_EMAIL, email},
                      {PrefKeys::API_USER_UID, 1},
                      {PrefKeys::SETTING_LANGUAGE, 0},
                      {PrefKeys::API_USER_SELECTED_LINE_LID, "us-sjc-1"},
                      {PrefKeys::API_USER_SELECTED_LINE_NAME, "San Jose"}};
    // `more` goes in last because insert() replaces an existing key: a SETTING_LANGUAGE of 1 in it
    // leaves one entry with 1, not 0.
    for (auto it = more.begin(); it != more.end(); ++it) prefs.insert(it.key(), it.value());
    const QString dir = m_home.filePath("config/Vantiro/vantiro");
    QFile f(dir + "/preferences.json");
    if (!QDir().mkpath(dir) || !f.open(QIODevice::WriteOnly) ||
        f.write(QJsonDocument(prefs).toJson()) < 0)
        return false;
    f.close();
    QProcess chown;
    // Recursive from config/ down, because mkpath() made the folders in between under the test's
    // own account too.
    chown.start("chown",
                {"-R", QStringLiteral("%1:%2").arg(m_uid).arg(m_gid), m_home.filePath("config")});
    return chown.waitForFinished(10000) && chown.exitCode() == 0;
}

QByteArray DesktopSession::waitForWindow(qint64 pid, int ms) const {
    QByteArray found;
    (void)QTest::qWaitFor(
        [&] {
            found = run({"xdotool", "search", "--onlyvisible", "--pid", QString::number(pid)});
            return !found.isEmpty();
        },
        ms);
    // xdotool prints one id per line and run() has trimmed the end, so "12\n34" gives "34".
    // Splitting an empty result still yields one empty element, which makes last() valid when no
    // window showed.
    return found.split('\n').last();
}

void DesktopSession::click(const QByteArray& window, int x, int y) const {
    // --window makes the coordinates relative to the window's corner; moving and clicking are
    // chained in one xdotool call.
    run({"xdotool", "mousemove", "--window", QString::fromLatin1(window), QString::number(x),
         QString::number(y), "click", "1"});
}
