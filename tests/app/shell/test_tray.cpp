#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QtTest>

#include "app/shell/base.h"
#include "app/shell/tray.h"
#include "config/pref_keys.h"
#include "config/preferences.h"
#include "pages/home/home.h"
#include "support/fakes.h"
#include "ui/icons.h"

using Picture = Icons::TrayPicture;
using Status = ConnectionController::Status;
Q_DECLARE_METATYPE(Picture)

namespace {

// The home page's data with a status the test sets; connecting and disconnecting are recorded.
class StagedState : public HomeState {
  public:
    using HomeState::HomeState;
    QStringList asked;
    void startVPN() override { asked << QStringLiteral("start"); }
    void stopVPN() override { asked << QStringLiteral("stop"); }
    void restartVPN() override {}
    using HomeState::setStatus;
};

QImage rendered(const QIcon& icon, int size) {
    return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Pixels that two pictures, laid on a mid-grey panel, show at clearly different lightness: what
// tells them apart without colour.
int shapeDifference(const QImage& a, const QImage& b) {
    const auto onGrey = [](const QImage& picture) {
        QImage out(picture.size(), QImage::Format_ARGB32);
        out.fill(QColor(0x80, 0x80, 0x80));
        QPainter(&out).drawImage(0, 0, picture);
        return out;
    };
    const QImage ga = onGrey(a), gb = onGrey(b);
    int n = 0;
    for (int y = 0; y < ga.height(); ++y)
        for (int x = 0; x < ga.width(); ++x)
            n += qAbs(QColor(ga.pixel(x, y)).lightness() - QColor(gb.pixel(x, y)).lightness()) > 60;
    return n;
}

// Pixels that stand out from a panel of colour `panel` by a clear step of lightness.
int standingOut(const QImage& picture, const QColor& panel) {
    QImage onPanel(picture.size(), QImage::Format_ARGB32);
    onPanel.fill(panel);
    QPainter(&onPanel).drawImage(0, 0, picture);
    int n = 0;
    for (int y = 0; y < onPanel.height(); ++y)
        for (int x = 0; x < onPanel.width(); ++x)
            n += qAbs(QColor(onPanel.pixel(x, y)).lightness() - panel.lightness()) > 60;
    return n;
}

}  // namespace

// The tray of a real frame, with the tray host played by the test (offscreen has none).
class TestTray : public QObject {
    Q_OBJECT
    TestWorld world{159};
    std::unique_ptr<ConnectionController> controller;
    std::unique_ptr<Base> base;
    StagedState* state = nullptr;
    int endCalls = 0;

    Tray* tray() const { return base->tray(); }
    void signIn() {
        auto& prefs = Preferences::instance();
        prefs.setString(PrefKeys::API_USER_EMAIL, QStringLiteral("ann@example.com"));
        prefs.setString(PrefKeys::API_USER_TOKEN, QStringLiteral("t0ken"));
        prefs.setInt(PrefKeys::API_USER_UID, 7);
    }
    void makeFrame() {
        Base::Options options;
        options.runInit = false;
        options.waitForFirstFrame = false;
        options.endProgram = [this] { ++endCalls; };
        options.makeHome = [this](ConnectionController& c) {
            state = new StagedState(c);
            auto* home = new Home(state);
            if (!state->parent()) state->setParent(home);
            return home;
        };
        base = std::make_unique<Base>(*controller, options);
        base->resize(1000, 760);
        base->show();
        QVERIFY(QTest::qWaitForWindowExposed(base.get()));
    }
    // Closes the window as its close button does; says whether it went to the tray (hidden)
    // rather than to the task bar (minimised), and brings it back.
    bool closeHides() {
        base->close();
        const bool hidden = !base->isVisible() && !base->isMinimized();
        const bool minimised = base->isVisible() && base->isMinimized();
        [&] { QVERIFY2(hidden != minimised, "the window is neither hidden nor minimised"); }();
        base->showMainWindow();
        return hidden;
    }
    QStringList menuKeys() const {
        QStringList keys;
        for (QAction* a : tray()->menu()->actions())
            keys << (a->isSeparator() ? QStringLiteral("-") : a->data().toString());
        return keys;
    }

  private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void init() {
        world.resetPreferences();
        endCalls = 0;
        controller = std::make_unique<ConnectionController>();
    }
    void cleanup() {
        base.reset();
        controller.reset();
    }

    // The three pictures differ in shape, pairwise, and each stands out on a light and on a dark
    // panel, at the sizes trays use.
    void picturesDifferByShapeAndShowOnAnyPanel() {
        const QList<Picture> all{Picture::Connected, Picture::Changing, Picture::Disconnected};
        for (const int size : {16, 22, 24}) {
            QList<QImage> images;
            for (Picture p : all) images << rendered(Icons::tray(p), size);
            for (int i = 0; i < images.size(); ++i) {
                QCOMPARE(images[i].size(), QSize(size, size));
                QVERIFY2(standingOut(images[i], Qt::white) > size * size / 10,
                         qPrintable(QStringLiteral("picture %1 at %2 on white").arg(i).arg(size)));
                QVERIFY2(standingOut(images[i], QColor(0x20, 0x20, 0x20)) > size * size / 10,
                         qPrintable(QStringLiteral("picture %1 at %2 on dark").arg(i).arg(size)));
                for (int j = i + 1; j < images.size(); ++j)
                    QVERIFY2(shapeDifference(images[i], images[j]) > size * size / 20,
                             qPrintable(QStringLiteral("%1 and %2 at %3").arg(i).arg(j).arg(size)));
            }
        }
    }

    // The icon, its tooltip and the menu tell the status and the line; the one connect entry
    // does what the home screen's button does in that status.
    void iconTooltipAndMenuFollowTheStatus_data() {
        QTest::addColumn<Status>("status");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("line");
        QTest::addColumn<Picture>("picture");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("lineLabel");
        QTest::addColumn<QString>("connectLabel");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QStringList>("asked");
        const QString tokyo = QStringLiteral("Tokyo 2");
        const QStringList none;
        QTest::newRow("connected") << Status::Connected << true << tokyo << Picture::Connected
                                   << "Vantiro VPN — Connected — Tokyo 2" << tokyo << "Disconnect"
                                   << true << QStringList{"stop"};
        QTest::newRow("connecting")
            << Status::Connecting << true << tokyo << Picture::Changing
            << "Vantiro VPN — Connecting — Tokyo 2" << tokyo << "Connecting" << false << none;
        QTest::newRow("disconnecting")
            << Status::Disconnecting << true << tokyo << Picture::Changing
            << "Vantiro VPN — Disconnecting — Tokyo 2" << tokyo << "Disconnecting" << false << none;
        QTest::newRow("disconnected")
            << Status::Disconnected << true << tokyo << Picture::Disconnected
            << "Vantiro VPN — Disconnected — Tokyo 2" << tokyo << "Connect" << true
            << QStringList{"start"};
        QTest::newRow("disconnected, no line")
            << Status::Disconnected << true << QString() << Picture::Disconnected
            << "Vantiro VPN — Disconnected"
            << "No line selected"
            << "Connect" << false << none;
        QTest::newRow("signed out")
            << Status::Disconnected << false << tokyo << Picture::Disconnected
            << "Vantiro VPN — Disconnected — Tokyo 2" << tokyo << "Connect" << false << none;
        // A connection outlives a sign-out; the tray still ends it.
        QTest::newRow("connected, signed out")
            << Status::Connected << false << tokyo << Picture::Connected
            << "Vantiro VPN — Connected — Tokyo 2" << tokyo << "Disconnect" << true
            << QStringList{"stop"};
    }
    void iconTooltipAndMenuFollowTheStatus() {
        QFETCH(Status, status);
        QFETCH(bool, signedIn);
        QFETCH(QString, line);
        QFETCH(Picture, picture);
        QFETCH(QString, tip);
        QFETCH(QString, lineLabel);
        QFETCH(QString, connectLabel);
        QFETCH(bool, enabled);
        QFETCH(QStringList, asked);
        if (signedIn) signIn();
        world.trayHost.set(true);
        makeFrame();
        QTRY_VERIFY(tray()->icon());  // made with the first frame
        const QImage before = rendered(tray()->icon()->icon(), 22);
        if (!line.isEmpty()) state->selectLine(QStringLiteral("7"), line);
        state->setStatus(status);

        QCOMPARE(tray()->picture(), picture);
        const QImage shown = rendered(tray()->icon()->icon(), 22);
        QCOMPARE(shown, rendered(Icons::tray(picture), 22));
        // The picture changed with the status, whatever it was before.
        QCOMPARE(shown == before, picture == Picture::Disconnected);
        QCOMPARE(tray()->toolTip(), tip);
        QCOMPARE(tray()->icon()->toolTip(), tip);

        QCOMPARE(menuKeys(), (QStringList{"line", "connect", "-", "main", "exit"}));
        QAction* lineEntry = tray()->entry(QStringLiteral("line"));
        QCOMPARE(lineEntry->text(), lineLabel);
        QVERIFY(!lineEntry->isEnabled());
        QAction* connect = tray()->entry(QStringLiteral("connect"));
        QCOMPARE(connect->text(), connectLabel);
        QCOMPARE(connect->isEnabled(), enabled);
        QCOMPARE(tray()->entry(QStringLiteral("main"))->text(),
                 QStringLiteral("Open the main panel"));
        QCOMPARE(tray()->entry(QStringLiteral("exit"))->text(), QStringLiteral("Exit"));
        connect->trigger();
        QCOMPARE(state->asked, asked);
    }

    // No tray host at start: no icon, and a close minimises. A host that comes later gets the
    // icon, as it stands, and a close then goes to the tray; a host that goes takes the icon
    // with it and a close minimises again.
    void trayHostComingLateAndGoing() {
        signIn();
        makeFrame();
        QVERIFY(!tray()->ensureIcon());
        QVERIFY(!tray()->icon());
        QVERIFY(!closeHides());

        state->selectLine(QStringLiteral("7"), QStringLiteral("Tokyo 2"));
        state->setStatus(Status::Connected);
        world.trayHost.set(true);
        QVERIFY(tray()->icon());
        QVERIFY(tray()->icon()->isVisible());
        QCOMPARE(tray()->icon()->toolTip(), QStringLiteral("Vantiro VPN — Connected — Tokyo 2"));
        QCOMPARE(rendered(tray()->icon()->icon(), 22),
                 rendered(Icons::tray(Picture::Connected), 22));
        QCOMPARE(tray()->icon()->contextMenu(), tray()->menu());
        QVERIFY(closeHides());
        QVERIFY(closeHides());

        world.trayHost.set(false);
        QVERIFY(!tray()->icon());
        QVERIFY(!closeHides());
        world.trayHost.set(true);
        QVERIFY(tray()->icon());
        QVERIFY(closeHides());
        QCOMPARE(endCalls, 0);
    }

    // Signed out, a close ends the program, tray or not.
    void signedOutCloseEnds_data() {
        QTest::addColumn<bool>("host");
        QTest::newRow("with a tray") << true;
        QTest::newRow("without a tray") << false;
    }
    void signedOutCloseEnds() {
        QFETCH(bool, host);
        world.trayHost.set(host);
        makeFrame();
        QVERIFY(base->close());
        QTRY_COMPARE(endCalls, 1);
    }

    // The first close to the tray says so, once for good: not again, not in the next run, and
    // a close that only minimises neither says it nor uses it up.
    void firstHideToTheTraySaysSoOnce() {
        signIn();
        makeFrame();
        QVERIFY(!closeHides());
        QCOMPARE(Preferences::instance().getInt(PrefKeys::TRAY_HINT_SHOWN), std::nullopt);
        world.trayHost.set(true);
        QVERIFY(closeHides());
        QCOMPARE(Preferences::instance().getInt(PrefKeys::TRAY_HINT_SHOWN), 1);
        QVERIFY(!tray()->tellHiddenOnce());
        base.reset();
        makeFrame();
        QTRY_VERIFY(tray()->icon());
        QVERIFY(!tray()->tellHiddenOnce());
    }
};

QTEST_MAIN(TestTray)
#include "test_tray.moc"
