// The desktop as the Linux platform layer reports it for the diagnostics bundle: the session
// variables that are set, by name, and nothing for those that are not.
#include <QtTest>

#include "platform/platform.h"

class TestLinuxDesktopFacts : public QObject {
    Q_OBJECT

  private slots:
    void reportsTheSetSessionVariables() {
        qputenv("XDG_CURRENT_DESKTOP", "KDE");
        qputenv("XDG_SESSION_TYPE", "x11");
        qunsetenv("XDG_SESSION_DESKTOP");
        qputenv("DESKTOP_SESSION", "");
        QCOMPARE(PlatformDefaults::systemInfo()->desktopFacts(),
                 (QStringList{"XDG_CURRENT_DESKTOP=KDE", "XDG_SESSION_TYPE=x11"}));
        for (const char* name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE", "DESKTOP_SESSION"})
            qunsetenv(name);
        QVERIFY(PlatformDefaults::systemInfo()->desktopFacts().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestLinuxDesktopFacts)
#include "test_linux_desktop_facts.moc"
