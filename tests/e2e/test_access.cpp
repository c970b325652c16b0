#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#include "app/my_app.h"
#include "app/shell/base.h"
#include "config/pref_keys.h"
#include "config/preferences.h"
#include "connection/core_process.h"
#include "l10n/current_locale.h"
#include "pages/home/home.h"
#include "pages/home/home_state.h"
#include "pages/home/line_list.h"
#include "pages/home/line_panel.h"
#include "pages/home/line_selector.h"
#include "reference_service.h"
#include "support/fakes.h"
#include "support/serve_world.h"
#include "widget/collapsible_sidebar/collapsible_sidebar.h"

// What a screen reader sees of the frame, walked through QAccessible over every page the frame
// has, whatever those pages are: every control has a name and a default action, and that
// action does what a mouse click on the control does. Each control is tried twice on a fresh
// frame, once clicked and once through its action, and the two outcomes (the whole visible
// accessibility tree, the connection status and what reached the fake platform) must match.
// Controls that an action reveals (the line panel's rows, a dialog's options) are tried too.
namespace {

// A control found by walking: its class, name and how many same-named ones came before it,
// which finds the same control again in a fresh frame.
struct Found {
    QString key;
    QAccessibleInterface* iface = nullptr;
};

bool hasRealAction(QAccessibleInterface* iface) {
    QAccessibleActionInterface* actions = iface->actionInterface();
    if (!actions) return false;
    QStringList names = actions->actionNames();
    names.removeAll(QAccessibleActionInterface::setFocusAction());
    return !names.isEmpty();
}

// Visible, enabled controls with an action, in reading order.
QList<Found> controlsUnder(QAccessibleInterface* root) {
    QList<Found> out;
    QHash<QString, int> seen;
    const std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* child = node->child(i);
            if (!child || child->state().invisible) continue;
            if (!child->state().disabled && hasRealAction(child)) {
                // Items of a view have no object of their own.
                const QString kind =
                    child->object()
                        ? QString::fromLatin1(child->object()->metaObject()->className())
                        : QStringLiteral("role%1").arg(int(child->role()));
                const QString base = kind + QLatin1Char('|') + child->text(QAccessible::Name);
                out.append({base + QLatin1Char('#') + QString::number(seen[base]++), child});
            }
            walk(child);
        }
    };
    walk(root);
    return out;
}

QString describeTree(QAccessibleInterface* node, int depth = 0) {
    QString out;
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (!child || child->state().invisible) continue;
        const QAccessible::State s = child->state();
        out += QString(depth, QLatin1Char(' ')) + QString::number(child->role(), 16) +
               QLatin1Char(' ') + child->text(QAccessible::Name) +
               (s.checked ? QStringLiteral(" [checked]") : QString()) +
               (s.selected ? QStringLiteral(" [selected]") : QString()) +
               (s.disabled ? QStringLiteral(" [disabled]") : QString()) + QLatin1Char('\n');
        out += describeTree(child, depth + 1);
    }
    return out;
}

}  // namespace

class TestAccess : public QObject {
    Q_OBJECT
    TestWorld world{110};
    std::unique_ptr<ReferenceService> service;
    QTemporaryDir coreDir;
    std::unique_ptr<CurrentLocale> locale;
    std::unique_ptr<ConnectionController> controller;  // a fresh one per frame, over a stand-in
    std::unique_ptr<MyApp> root;
    Base* base = nullptr;

    // Counts pop-up windows (drop-down lists, menus) as they appear.
    struct PopupCounter : QObject {
        int shown = 0;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Show && o->isWidgetType() &&
                static_cast<QWidget*>(o)->windowType() == Qt::Popup)
                ++shown;
            return false;
        }
    } popups;

    // A fresh, signed-in frame with the service's lines loaded, showing page `page` (chosen
    // through the sidebar entry's own action). A stand-in core keeps connects off the network.
    bool buildFrame(int page) {
        tearDownFrame();
        world.resetPreferences();
        const QString email = QStringLiteral("reader@example.com");
        service->createAccount(email, QStringLiteral("secret1"), 4102444800LL);
        auto& prefs = Preferences::instance();
        prefs.setString(PrefKeys::API_USER_EMAIL, email);
        prefs.setString(PrefKeys::API_USER_TOKEN, service->issueToken(email));
        prefs.setInt(PrefKeys::API_USER_UID, 1);
        // Devices to list (and delete) besides this one; a delete in the previous frame took one.
        service->addDevice(email, QStringLiteral("pc-1"), QStringLiteral("Work laptop"),
                           QStringLiteral("win"));
        service->addDevice(email, QStringLiteral("mac-1"), QStringLiteral("MacBook"),
                           QStringLiteral("darwin"));
        world.urlOpener.opened.clear();
        popups.shown = 0;
        // A connect in the previous frame left the fake desktop proxy on.
        world.systemProxy.calls.clear();
        world.systemProxy.enabled = false;
        world.systemProxy.server.clear();

        locale = std::make_unique<CurrentLocale>();
        controller = std::make_unique<ConnectionController>();
        controller->core().setCoreDirectory(coreDir.path());
        controller->setExitHandler([](int) {});
        MyApp::setHomeFactory([this] {
            Base::Options options;
            options.runInit = false;
            options.waitForFirstFrame = false;
            options.endProgram = [] {};
            options.trayShowing = [] { return true; };
            return new Base(*controller, options);
        });
        root = std::make_unique<MyApp>(locale.get(), controller.get());
        base = qobject_cast<Base*>(root->homeView());
        if (!base) return false;
        root->resize(1000, 760);
        root->show();
        if (!QTest::qWaitForWindowExposed(root.get())) return false;
        if (!QTest::qWaitFor([this] { return base->homeState()->lines().size() == 6; }, 5000))
            return false;
        if (page != Base::HomePage) {
            QList<Found> entries = controlsUnder(accessible(base->sidebar()));
            entries.removeIf([](const Found& f) {
                return !f.iface->object()->inherits("CollapsibleItemWidget");
            });
            if (entries.size() != Base::PAGE_COUNT) return false;
            entries.at(page).iface->actionInterface()->doAction(
                entries.at(page).iface->actionInterface()->actionNames().first());
            if (!QTest::qWaitFor([&] { return base->selectedIndex() == page; }, 2000)) return false;
        }
        settle();
        return true;
    }

    void tearDownFrame() {
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        root.reset();
        base = nullptr;
        MyApp::setHomeFactory({});
        locale.reset();
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static QAccessibleInterface* accessible(QObject* o) {
        return QAccessible::queryAccessibleInterface(o);
    }

    // The root of the walk for a page: the sidebar stands as a page of its own (-1).
    QAccessibleInterface* pageRoot(int page) const {
        return accessible(page < 0 ? static_cast<QWidget*>(base->sidebar()) : base->page(page));
    }

    QString outcome() const {
        QString out = describeTree(accessible(root.get()));
        out += QStringLiteral("popups %1 page %2 status %3 line %4 opened %5 proxy %6\n")
                   .arg(popups.shown)
                   .arg(base->selectedIndex())
                   .arg(base->homeState()->status())
                   .arg(base->homeState()->selectedLid().value_or(QString()))
                   .arg(world.urlOpener.opened.size())
                   .arg(world.systemProxy.calls.join(QLatin1Char(',')));
        return out;
    }

    // Waits until the outcome holds still for a few looks (animations, requests), bounded.
    QString settle() const {
        QString last = outcome();
        int still = 0;
        for (int i = 0; i < 60 && still < 3; ++i) {
            QTest::qWait(80);
            const QString now = outcome();
            still = now == last ? still + 1 : 0;
            last = now;
        }
        return last;
    }

    Found find(int page, const QString& key, QAccessibleInterface* within = nullptr) const {
        for (const Found& f : controlsUnder(within ? within : pageRoot(page)))
            if (f.key == key) return f;
        return {};
    }

    static void act(QAccessibleInterface* iface) {
        QAccessibleActionInterface* actions = iface->actionInterface();
        actions->doAction(actions->actionNames().first());
    }

    static void click(QAccessibleInterface* iface) {
        // A control that runs a pop-up's own event loop inside the press would hold the click
        // forever; the pop-up has been counted once it showed, so close it to let the click end.
        QTimer closer;
        closer.setInterval(50);
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        });
        closer.start();
        if (auto* w = qobject_cast<QWidget*>(iface->object())) {
            QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
            return;
        }
        // An item of a view: click the widget under its centre.
        const QPoint centre = iface->rect().center();
        QWidget* window = QApplication::topLevelAt(centre);
        // Past the edge of the offscreen screen (smaller than the window) there is no window
        // "at" a point: take the item's own.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!window && top->windowHandle() && top->windowHandle() == iface->window())
                window = top;
        }
        QVERIFY(window);
        QWidget* under = window->childAt(window->mapFromGlobal(centre));
        if (!under) under = window;
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFromGlobal(centre));
    }

    // Replays `path` (keys of controls, each triggered through its action) on a fresh frame,
    // then triggers the last one by action or by click; returns the settled outcome. `revealed`
    // gets the controls that the last step brought up.
    QString replay(int page, const QStringList& path, bool byAction,
                   QStringList* revealed = nullptr) {
        if (!buildFrame(page < 0 ? Base::HomePage : page)) return QStringLiteral("no frame");
        QSet<QString> before;
        for (int i = 0; i < path.size(); ++i) {
            const bool last = i + 1 == path.size();
            // Later steps are looked for in the whole window: panels and dialogs sit above pages.
            const Found f = find(page, path.at(i), i ? accessible(root.get()) : nullptr);
            if (!f.iface) return QStringLiteral("lost ") + path.at(i);
            if (last) {
                for (const Found& b : controlsUnder(accessible(root.get()))) before.insert(b.key);
            }
            if (!last || byAction)
                act(f.iface);
            else
                click(f.iface);
            settle();
        }
        // A drop-down's list stays open after the action but, offscreen, not after a synthetic
        // click (the release lands outside the list): what both must do is open it, which the
        // outcome counts; the open list itself is closed before looking.
        settle();
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        const QString result = settle();
        if (revealed) {
            for (const Found& a : controlsUnder(accessible(root.get())))
                if (!before.contains(a.key)) revealed->append(a.key);
        }
        return result;
    }

  private slots:
    void initTestCase() {
        QApplication::setQuitOnLastWindowClosed(false);
        qApp->installEventFilter(&popups);
        service = serveWorld(world);
        QVERIFY(service);
        QVERIFY(coreDir.isValid());
        // The stand-in cores read their configuration and wait to be ended.
        for (const QString& name : {QStringLiteral("zrp"), QStringLiteral("zrt")}) {
            QFile f(coreDir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\ncat >/dev/null\nexec sleep 600\n");
            f.close();
            f.setPermissions(f.permissions() | QFile::ExeOwner);
        }
    }
    void cleanupTestCase() { tearDownFrame(); }

    void everyControlActsLikeItsClick_data() {
        QTest::addColumn<int>("page");
        QTest::newRow("sidebar") << -1;
        QVERIFY(buildFrame(Base::HomePage));
        for (int i = 0; i < Base::PAGE_COUNT; ++i)
            QTest::newRow(base->page(i)->metaObject()->className()) << i;
        tearDownFrame();
    }
    void everyControlActsLikeItsClick() {
        QFETCH(int, page);
        QVERIFY(buildFrame(page < 0 ? Base::HomePage : page));
        // Paths to try: every control of the page, then what each one revealed.
        QList<QStringList> queue;
        // Controls of one class in a list (line rows, notices, plan tiles, devices) act alike:
        // two of each class are tried, which keeps the walk inside its time on long lists.
        QHash<QString, int> perClass;
        auto enqueue = [&](const QStringList& path) {
            const QString kind = path.last().section(QLatin1Char('|'), 0, 0);
            if (perClass[kind]++ < 2) queue.append(path);
        };
        // The sidebar holds the page area too: its own controls are its entries, each one tried.
        for (const Found& f : controlsUnder(pageRoot(page))) {
            if (page >= 0)
                enqueue({f.key});
            else if (f.iface->object()->inherits("CollapsibleItemWidget"))
                queue.append({f.key});
        }
        if (queue.isEmpty()) QSKIP("no controls on this page");
        QSet<QString> tried;
        int checked = 0;
        while (!queue.isEmpty()) {
            const QStringList path = queue.takeFirst();
            if (tried.contains(path.last())) continue;
            tried.insert(path.last());

            QStringList revealed;
            const QString byAction = replay(page, path, true, &revealed);
            const QString byClick = replay(page, path, false);
            QVERIFY2(!byAction.startsWith(QStringLiteral("lost ")), qPrintable(byAction));
            if (byAction != byClick) {
                const QStringList a = byAction.split(QLatin1Char('\n'));
                const QStringList c = byClick.split(QLatin1Char('\n'));
                int i = 0;
                while (i < a.size() && i < c.size() && a.at(i) == c.at(i)) ++i;
                QFAIL(qPrintable(QStringLiteral("%1: by action \"%2\", by click \"%3\"")
                                     .arg(path.join(QStringLiteral(" > ")), a.value(i).trimmed(),
                                          c.value(i).trimmed())));
            }
            ++checked;
            // An entry of the sidebar reveals a whole page, which has a row of its own.
            if (path.size() < 2 && page >= 0) {
                for (const QString& key : std::as_const(revealed))
                    if (!tried.contains(key)) enqueue(path + QStringList{key});
            }
        }
        qInfo("%d controls tried", checked);
    }

    // Every control a mouse can use is reachable by a screen reader: buttons, drop-downs and
    // anything drawn with a pointing hand has a name and an action other than taking focus.
    void everyClickableHasANameAndAnAction() {
        QVERIFY(buildFrame(Base::HomePage));
        act(find(Base::HomePage, QStringLiteral("LineSelector|") +
                                     base->findChild<LineSelector*>()->accessibleName() +
                                     QStringLiteral("#0"))
                .iface);
        // The panel is made on its first opening.
        QTRY_VERIFY(base->findChild<LinePanel*>() && base->findChild<LinePanel*>()->isOpen());
        settle();
        for (QWidget* w : root->findChildren<QWidget*>()) {
            if (!w->isVisible()) continue;
            const bool clickable = qobject_cast<QAbstractButton*>(w) ||
                                   qobject_cast<QComboBox*>(w) ||
                                   (w->testAttribute(Qt::WA_SetCursor) &&
                                    w->cursor().shape() == Qt::PointingHandCursor);
            if (!clickable) continue;
            QAccessibleInterface* iface = accessible(w);
            const QString what = QString::fromLatin1(w->metaObject()->className()) +
                                 QLatin1Char(' ') + w->objectName();
            QVERIFY2(iface && !iface->text(QAccessible::Name).trimmed().isEmpty(),
                     qPrintable(what + QStringLiteral(" has no name")));
            QVERIFY2(hasRealAction(iface), qPrintable(what + QStringLiteral(" has no action")));
        }
        // Line rows are one choice among several, not check boxes.
        QAccessibleInterface* rows = accessible(base->findChild<LineList*>());
        QCOMPARE(rows->childCount(), 6);
        for (int i = 0; i < rows->childCount(); ++i)
            QCOMPARE(rows->child(i)->role(), QAccessible::RadioButton);
    }

    // The line panel with the keyboard alone: open from the line selector, step through the
    // rows with the arrows, pick with Enter; Escape closes.
    void linePanelByKeyboard() {
        QVERIFY(buildFrame(Base::HomePage));
        auto* selector = base->findChild<LineSelector*>();
        selector->setFocus();
        QTest::keyClick(selector, Qt::Key_Space);
        QTRY_VERIFY(base->findChild<LinePanel*>());
        LinePanel* panel = base->findChild<LinePanel*>();
        QTRY_VERIFY(panel->isOpen());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!panel->isOpen());

        QTest::keyClick(selector, Qt::Key_Space);
        QTRY_VERIFY(panel->isOpen());
        LineList* list = panel->list();
        for (int i = 0; i < 4 && QApplication::focusWidget() != list; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), list);
        QCOMPARE(list->currentRow(), 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(list->currentRow(), 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(list->currentRow(), 1);
        QVERIFY(accessible(list)->child(1)->state().focused);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!panel->isOpen());
        QCOMPARE(base->homeState()->selectedLid(), list->line(1).lid);
    }
};

QTEST_MAIN(TestAccess)
#include "test_access.moc"
