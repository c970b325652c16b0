#pragma once

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include "config/deployment.h"
#include "connection/latency_probe.h"
#include "platform/platform.h"
#include "platform/system_events.h"
#include "platform/tray_host.h"
#include "ui/save_file_chooser.h"

class FakeSystemInfo : public SystemInfo {
  public:
    QString user = QStringLiteral("alice");
    QString product = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    QString version = QStringLiteral("6.1.0-test");
    QString arch = QStringLiteral("x86_64");
    QString tag = QStringLiteral("en-US");
    QString os = QStringLiteral("linux");
    QStringList desktop;

    QString userName() const override { return user; }
    QString productName() const override { return product; }
    QString osVersion() const override { return version; }
    QString kernelArch() const override { return arch; }
    QString localeTag() const override { return tag; }
    QString osId() const override { return os; }
    QStringList desktopFacts() const override { return desktop; }
};

class FakeClock : public Clock {
  public:
    qint64 ms = -1;  // negative: the real time
    qint64 nowMs() const override;
};

class FakeDeviceIdSource : public DeviceIdSource {
  public:
    std::optional<QString> id = QStringLiteral("machine-1234");
    int asked = 0;
    std::optional<QString> deviceId() override {
        ++asked;
        return id;
    }
};

class FakeUrlOpener : public UrlOpener {
  public:
    QList<QUrl> opened;  // every address asked for, opened or not
    bool works = true;   // false: the system has no browser
    bool open(const QUrl& url) override {
        opened << url;
        return works;
    }
};

class FakeInstallSource : public InstallSource {
  public:
    bool repository = false;
    bool fromPackageRepository() override { return repository; }
};

class FakeClipboard : public Clipboard {
  public:
    QStringList texts;  // every text put on the clipboard, oldest first
    void setText(const QString& text) override { texts << text; }
};

class FakeSystemProxy : public SystemProxy {
  public:
    bool enabled = false;
    bool result = true;
    QString server;
    QStringList calls;  // "isEnabled", "setServer:<addr>", "enable", "disable"
    bool isEnabled() override {
        calls << QStringLiteral("isEnabled");
        return enabled;
    }
    bool setEnabled(bool on) override {
        calls << (on ? QStringLiteral("enable") : QStringLiteral("disable"));
        if (result) enabled = on;
        return result;
    }
    bool setServer(const QString& address) override {
        calls << QStringLiteral("setServer:") + address;
        server = address;
        return result;
    }
    // The whole fake setting; restore() is recorded as "restore".
    QByteArray snapshot() override { return (enabled ? "1 " : "0 ") + server.toUtf8(); }
    bool restore(const QByteArray& copy) override {
        calls << QStringLiteral("restore");
        if (!result || copy.size() < 2) return false;
        enabled = copy.startsWith('1');
        server = QString::fromUtf8(copy.mid(2));
        return true;
    }
    QString currentServer() override { return enabled ? server : QString(); }
};

// The autostart entry as a flag; `result` false makes every change fail.
class FakeAutostart : public Autostart {
  public:
    bool enabled = false;
    bool result = true;
    QList<bool> asked;  // every setEnabled(), in order
    bool isEnabled() const override { return enabled; }
    bool setEnabled(bool on) override {
        asked << on;
        if (result) enabled = on;
        return result;
    }
};

// Keeps every notice asked for, oldest first.
class FakeDesktopNotifier : public DesktopNotifier {
  public:
    struct Notice {
        QString tag, summary, body;
        bool operator==(const Notice&) const = default;
    };
    QList<Notice> shown;
    void notify(const QString& tag, const QString& summary, const QString& body) override {
        shown << Notice{tag, summary, body};
    }
};

// The system's wake-ups and network changes, when the test says so.
class FakeSystemEvents : public SystemEvents {
  public:
    void resume() { emit resumed(); }
    void changeNetwork() { emit networkChanged(); }
};

// A tray host that comes and goes when the test says so; none at first.
class FakeTrayHost : public TrayHost {
  public:
    bool available() const override { return m_there; }
    void set(bool there) {
        if (there == m_there) return;
        m_there = there;
        emit availableChanged(there);
    }

  private:
    bool m_there = false;
};

// Answers command lines without running anything: `respond` gets the words of each line (a line
// that ShellWords::split refuses gives exit -1 and never reaches it); by default exit 0, no
// output. Every line asked for is kept in `ran`, in order.
class FakeShellRunner : public ShellRunner {
  public:
    QStringList ran;
    std::function<ShellResult(const QStringList& words)> respond;
    void run(const QStringList& lines, QObject* context, Done done) override;
    QList<ShellResult> runNow(const QStringList& lines) override;
};

// Latency connects of the screens under test: to loopback addresses for real, anything else
// reported unanswered at once, so no name is ever looked up outside (the reference service's
// lines are made-up names). Every host asked for is kept in `dialed`.
class LoopbackLatencyDialer : public LatencyDialer {
  public:
    QStringList dialed;
    QObject* dial(const QString& host, quint16 port, QObject* parent, Done done) override;
};

// Answers every save dialog with `answer` (empty: the user cancelled) at once, keeping what
// was asked.
class FakeSaveFileChooser : public SaveFileChooser {
  public:
    QString answer;
    QList<Request> asked;
    void choose(QWidget*, const Request& request, Done done) override {
        asked << request;
        done(answer);
    }
};

// A test's world: fresh preferences in a temporary folder, fake platform facilities, and a
// deployment whose API host 1 is a loopback address of the test's own (so that tests running
// side by side can each serve the fixed port 5087).
class TestWorld {
  public:
    explicit TestWorld(int loopbackOctet);
    ~TestWorld();

    QString host1() const { return QStringLiteral("127.0.0.%1").arg(m_octet); }
    int octet() const { return m_octet; }
    QString prefsPath() const;
    // Starts over with empty preferences and the default fakes.
    void resetPreferences();

    Deployment deployment;
    FakeSystemInfo systemInfo;
    FakeClock clock;
    FakeDeviceIdSource deviceIds;
    FakeUrlOpener urlOpener;
    FakeSystemProxy systemProxy;
    FakeShellRunner shell;
    FakeClipboard clipboard;
    FakeInstallSource installSource;
    LoopbackLatencyDialer latencyDialer;
    FakeSaveFileChooser saveFileChooser;
    FakeSystemEvents systemEvents;
    FakeAutostart autostart;
    FakeDesktopNotifier notifier;
    FakeTrayHost trayHost;

  private:
    int m_octet;
    QTemporaryDir m_dir;
};
