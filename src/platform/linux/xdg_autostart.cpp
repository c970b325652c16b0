/*
 * Switches start at login on and off by writing or deleting one desktop entry. The file is the
 * only record of the setting: isEnabled() tests that it exists, whatever it holds. To switch on,
 * setEnabled() has entryText() build the content, with the program's path escaped by
 * execArgument(), and then replaces the file in one step.
 */
#include "platform/linux/xdg_autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "base/debug_log.h"

namespace {

const QString kInstalled = QStringLiteral("/usr/bin/vantiro");

}  // namespace

XdgAutostart::XdgAutostart(QString program) : m_program(std::move(program)) {}

QString XdgAutostart::entryPath() {
    QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (home.isEmpty() || !QDir::isAbsolutePath(home))
        home = QDir::homePath() + QStringLiteral("/.config");
    return home + QStringLiteral("/autostart/com.vantiro.Vantiro.desktop");
}

QString XdgAutostart::runningProgram() {
    const QString running = QCoreApplication::applicationFilePath();
    // canonicalFilePath() resolves symbolic links and is empty for a path that does not exist, so
    // a missing install cannot match. Returning the fixed path keeps the entry valid when a link
    // there later points elsewhere.
    const QString installed = QFileInfo(kInstalled).canonicalFilePath();
    if (!installed.isEmpty() && installed == QFileInfo(running).canonicalFilePath())
        return kInstalled;
    return running;
}

// Works in two layers whose order matters: the quoting of the Exec value first, the file's string
// escapes second. For a$b the first gives "a\$b", quotes included, and the second doubles the
// backslash to "a\\$b".
QString XdgAutostart::execArgument(const QString& arg) {
    // Field codes start with '%', so a literal one is doubled, quoted or not.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // Unquoted, an empty argument would vanish from the command line.
    bool quote = arg.isEmpty();
    QString inner;
    for (const QChar c : arg) {
        if (reserved.contains(c)) quote = true;
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') inner += u'\\';
        inner += c;
        if (c == u'%') inner += u'%';
    }
    const QString quoted = quote ? u'"' + inner + u'"' : inner;
    // The string escapes of the file come on top: a backslash of the quoting is written twice.
    QString out;
    for (const QChar c : quoted) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

QByteArray XdgAutostart::entryText(const QString& program) {
    // arg() does not scan the inserted path again, so percent signs in it stay as they are.
    const QString text = QStringLiteral(
                             "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Vantiro VPN\n"
                             "Exec=%1 --minimized\n"
                             "Icon=com.vantiro.Vantiro\n"
                             "Terminal=false\n"
                             "X-GNOME-Autostart-enabled=true\n")
                             .arg(execArgument(program));
    return text.toUtf8();
}

bool XdgAutostart::isEnabled() const {
    return QFileInfo::exists(entryPath());
}

bool XdgAutostart::setEnabled(bool on) {
    const QString path = entryPath();
    if (!on) {
        // Only our own entry, by its fixed name; nothing else in the folder is touched.
        if (!QFile::exists(path) || QFile::remove(path)) return true;
        VLOG() << "autostart: could not remove" << path;
        return false;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        VLOG() << "autostart: no folder for" << path;
        return false;
    }
    // QSaveFile writes to a temporary file that commit() renames over the target, so a failure on
    // the way leaves an earlier entry intact.
    QSaveFile file(path);
    const QByteArray text = entryText(m_program.isEmpty() ? runningProgram() : m_program);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        VLOG() << "autostart: could not write" << path << file.errorString();
        return false;
    }
    return true;
}
