/*
 * Gathers facts about the program, its settings, the log and the proxy into named text members and
 * packs them into a tar archive. DiagnosticsBundle::collect takes the snapshot: helper functions
 * produce lines, and one shared lambda filters them and stores them as UTF-8 under a common
 * folder. Later, archive packs only what was collected, so it reads no setting or log line again.
 */
#include "pages/setting/diagnostics_bundle.h"

#include <QDateTime>
#include <QStringList>
#include <QtGlobal>

#include "base/debug_log.h"
#include "base/log_filter.h"
#include "base/log_ring.h"
#include "base/tar_writer.h"
#include "config/pref_keys.h"
#include "config/preferences.h"
#include "connection/core_platform.h"
#include "l10n/s.h"
#include "package_info.h"
#include "platform/platform.h"

namespace {

QString yesNo(bool b) {
    return b ? QStringLiteral("yes") : QStringLiteral("no");
}

// Each line through the filter: the last guard, whatever a member was built from.
QByteArray filtered(const QStringList& lines) {
    QString out;
    for (const QString& line : lines) out += LogFilter::clean(line) + QLatin1Char('\n');
    return out.toUtf8();
}

// The time is passed in so that the line in this member and the timestamps of the archive entries
// come from the same moment.
QStringList aboutLines(const QDateTime& taken) {
    SystemInfo& system = Platform::systemInfo();
    QStringList lines = {
        QStringLiteral("program: Vantiro VPN %1 (build %2)")
            .arg(QLatin1String(PackageInfo::kVersionName),
                 QLatin1String(PackageInfo::kBuildNumber)),
        QStringLiteral("Qt: %1 (built with %2)")
            .arg(QLatin1String(qVersion()), QLatin1String(QT_VERSION_STR)),
        QStringLiteral("operating system: %1").arg(system.productName()),
        QStringLiteral("os id: %1, version %2, architecture %3")
            .arg(system.osId(), system.osVersion(), system.kernelArch()),
        QStringLiteral("system locale: %1").arg(system.localeTag()),
        QStringLiteral("interface language: %1").arg(S::currentLocaleName()),
    };
    const QStringList desktop = system.desktopFacts();
    lines << QStringLiteral("desktop: %1")
                 .arg(desktop.isEmpty() ? QStringLiteral("(none reported)")
                                        : desktop.join(QStringLiteral(", ")));
    lines << QStringLiteral("written: %1").arg(taken.toUTC().toString(Qt::ISODate));
    return lines;
}

QStringList settingsLines() {
    const Preferences& prefs = Preferences::instance();
    QStringList lines;
    QStringList leftOut;
    for (const QString& key : prefs.keys()) {
        // Works as an allow list: a key that settingKeys does not name, such as one added later,
        // appears by name only and its value stays out. To include a new setting, add its key
        // there.
        if (!DiagnosticsBundle::settingKeys().contains(key)) {
            leftOut << key;
        } else if (const auto n = prefs.getInt(key)) {
            lines << key + QStringLiteral(": ") + QString::number(*n);
        } else {
            lines << key + QStringLiteral(": ") + prefs.getString(key).value_or(QString());
        }
    }
    // Only the presence of the token is written, not its value.
    lines << QStringLiteral("signed in: %1").arg(yesNo(prefs.contains(PrefKeys::API_USER_TOKEN)));
    // Named so that a reader knows they exist; their values are the account's, not settings.
    if (!leftOut.isEmpty())
        lines << QStringLiteral("stored, not included: ") + leftOut.join(QStringLiteral(", "));
    return lines;
}

QStringList proxyLines() {
    SystemProxy& proxy = Platform::systemProxy();
    const bool enabled = proxy.isEnabled();
    const QString server = proxy.currentServer();
    // The last line below says yes only if the desktop proxy is on, this program has an address
    // and both texts are identical. The same server written in another form therefore counts as
    // different, and two empty addresses do not count as a match.
    const QString ours = CorePlatform::current().proxyAddress;
    return {
        QStringLiteral("desktop proxy enabled: %1").arg(yesNo(enabled)),
        QStringLiteral("desktop proxy server: %1")
            .arg(server.isEmpty() ? QStringLiteral("(none or unreadable)") : server),
        QStringLiteral("this program's proxy: %1")
            .arg(ours.isEmpty() ? QStringLiteral("(none here)") : ours),
        QStringLiteral("points at this program: %1")
            .arg(yesNo(enabled && !ours.isEmpty() && server == ours)),
    };
}

}  // namespace

const QString DiagnosticsBundle::kFolder = QStringLiteral("vantiro-diagnostics");

const QStringList& DiagnosticsBundle::settingKeys() {
    // Built on the first call rather than at program start, so it does not depend on the order in
    // which statics of different source files are initialised.
    static const QStringList keys = {
        PrefKeys::API_HOST_INDEX,
        PrefKeys::API_USER_CONNECTION_MODE,
        PrefKeys::API_USER_SELECTED_LINE_LID,
        PrefKeys::API_USER_SELECTED_LINE_NAME,
        PrefKeys::SETTING_ALLOW_LAN,
        PrefKeys::SETTING_BLOCK_ADS,
        PrefKeys::SETTING_INTERFACE_MODE,
        PrefKeys::SETTING_KILL_SWITCH,
        PrefKeys::SETTING_LANGUAGE,
        PrefKeys::SETTING_START_AT_LOGIN,
        PrefKeys::SETTING_CONNECT_AT_START,
        PrefKeys::SETTING_NOTIFY_DROPPED,
        PrefKeys::SETTING_NOTIFY_BACK,
        PrefKeys::SETTING_NOTIFY_EXPIRY,
    };
    return keys;
}

DiagnosticsBundle DiagnosticsBundle::collect(const std::optional<QStringList>& helperState) {
    DiagnosticsBundle b;
    const QDateTime now = QDateTime::currentDateTime();
    b.m_taken = now.toSecsSinceEpoch();
    const S s;
    // Every member is added through this lambda, so none skips the line filter. A new member
    // should be added the same way.
    auto add = [&b](const char* file, const QString& description, const QStringList& lines) {
        b.m_members.append(
            {kFolder + QLatin1Char('/') + QLatin1String(file), description, filtered(lines)});
    };
    add("about.txt", s.diagnostics_about(), aboutLines(now));
    add("settings.txt", s.diagnostics_settings(), settingsLines());
    add("log.txt", s.diagnostics_log(), DebugLog::ring().lines());
    add("proxy.txt", s.diagnostics_proxy(), proxyLines());
    // An interface mode that was never stored is an empty optional, which does not equal 0, so
    // helper.txt is left out then as well. With mode 0 the member is always present: an absent
    // helperState becomes a single line saying that the helper could not be asked.
    if (Preferences::instance().getInt(PrefKeys::SETTING_INTERFACE_MODE) == 0) {
        add("helper.txt", s.diagnostics_helper(),
            helperState.value_or(QStringList{QStringLiteral("helper: could not be asked")}));
    }
    return b;
}

QByteArray DiagnosticsBundle::archive() const {
    QList<TarWriter::Member> files;
    // Each entry carries the time of collection, however much later the archive is built.
    for (const Member& m : m_members) files.append({m.name, m.data, m_taken});
    // The names are fixed above and always fit.
    return TarWriter::archive(files).value_or(QByteArray());
}

QString DiagnosticsBundle::suggestedFileName() {
    // Uses the local time of this call, unlike the UTC time inside about.txt, so the two can
    // differ. The pattern has no colons, which Windows does not allow in file names, and two calls
    // within the same second give the same name.
    return QStringLiteral("vantiro-diagnostics-%1.tar")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
}
