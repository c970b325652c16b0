/*
 * Exercises the sidebar through real mouse events and checks the width, the selection box, the
 * labels, the page area and accessibility. Each test builds a Fixture, which shows a sidebar of
 * 800 by 500 with six rows and counts the presses per entry. The panel is 80 wide when collapsed
 * and 270 when expanded, and the box sits at 60 times the selected row's index. Showing the
 * sidebar already starts a slide of the box, so tests that look at later animations first wait for
 * it to end.
 */
#include <QAbstractAnimation>
#include <QAccessible>
#include <QVariantAnimation>
#include <QtTest>

#include "widget/collapsible_sidebar/collapsible_container.h"
#include "widget/collapsible_sidebar/collapsible_item_selection.h"
#include "widget/collapsible_sidebar/collapsible_item_widget.h"
#include "widget/collapsible_sidebar/collapsible_sidebar.h"
#include "widget/collapsible_sidebar/collapsible_sidebar_state.h"

namespace {

// The position in this list is the row index used throughout the tests, for example 3 for
// "Devices".
const QStringList kLabels = {"Home", "Account", "Renewal", "Devices", "Setting", "About"};

// Six entries as the main window builds them, with a press counter per entry.
struct Fixture {
    explicit Fixture(int selected) {
        for (int i = 0; i < kLabels.size(); ++i) items.append(makeItem(i, selected));
        // Created without a parent and handed to the sidebar. The fixture keeps the pointer for
        // its checks and never deletes it.
        body = new QWidget;
        sidebar = std::make_unique<CollapsibleSidebar>(items, body);
        sidebar->resize(800, 500);
        sidebar->show();
        QVERIFY(QTest::qWaitForWindowExposed(sidebar.get()));
    }

    // The press callback captures this fixture, so the items must not be pressed after it is gone.
    // Items made later by the same fixture add to the same counters.
    CollapsibleItemPtr makeItem(int i, int selected) {
        auto item = std::make_shared<CollapsibleItem>();
        item->text = kLabels[i];
        item->isSelected = i == selected;
        item->onPressed = [this, i] { ++pressed[i]; };
        return item;
    }

    CollapsibleItemWidget* row(int i) const { return sidebar->rows().at(i); }
    qreal boxOffset() const { return sidebar->selection()->state()->offsetY(); }
    QVariantAnimation* boxDriver() const { return sidebar->selection()->state()->controller(); }

    // Presses on a row, moves horizontally by `dx` and, unless told otherwise, releases. The
    // events go to the panel itself: Qt rounds positions while it propagates an event from a
    // child, and the 47.5 case needs the fraction a precise pointer reports.
    void drag(qreal dx, bool release = true, int onRow = 3) {
        QWidget* panel = sidebar->container();
        // The point is 30 pixels into the row from its top left corner, expressed in the panel's
        // coordinates because the events go to the panel.
        const QPointF start = row(onRow)->mapTo(panel, QPointF(30, 30));
        QTest::mousePress(panel, Qt::LeftButton, {}, start.toPoint());
        // Kept in a member so that releaseDrag() can finish the gesture at the same place after a
        // test has looked at the held state.
        dragEnd = start + QPointF(dx, 0);
        // A move has no button of its own, but the left one must be reported as held for it to
        // count as a drag.
        QMouseEvent move(QEvent::MouseMove, dragEnd, panel->mapToGlobal(dragEnd), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(panel, &move);
        if (release) releaseDrag();
    }
    void releaseDrag() {
        // The release point is rounded, so a drag of 47.5 ends at 48. The strict row therefore
        // passes only if the outcome is decided by the width of the last move and not by this
        // position.
        QTest::mouseRelease(sidebar->container(), Qt::LeftButton, {}, dragEnd.toPoint());
    }

    CollapsibleItemList items;
    QWidget* body = nullptr;
    std::unique_ptr<CollapsibleSidebar> sidebar;
    QMap<int, int> pressed;
    QPointF dragEnd;
};

void expectAllAnimationsStopped(QObject* root) {
    const auto animations = root->findChildren<QAbstractAnimation*>();
    // An empty list would pass the loop below without checking anything, so at least two drivers
    // must be found.
    QVERIFY(animations.size() >= 2);
    for (QAbstractAnimation* animation : animations)
        QCOMPARE(animation->state(), QAbstractAnimation::Stopped);
}

}  // namespace

class TestCollapsibleSidebar : public QObject {
    Q_OBJECT
  private slots:
    void gestures_data();
    void gestures();
    void firstDisplaySlidesBoxToSelectedRow();
    void tapSlidesBoxAndRedrawDoesNotRestartIt();
    void labelsFollowTheWidthFraction();
    void pageAreaAccessibilityAndHover();
};

// Widths follow from the start width plus dx, held between 80 and 270. The travel is 190 and the
// turning point lies a quarter of it, 47.5, from the starting bound.
void TestCollapsibleSidebar::gestures_data() {
    QTest::addColumn<bool>("startExpanded");
    QTest::addColumn<qreal>("dx");  // drag distance; 0 means a tap on `tapRow`
    QTest::addColumn<int>("tapRow");
    QTest::addColumn<qreal>("heldWidth");  // width before the release
    QTest::addColumn<bool>("animates");    // a width animation starts on release
    QTest::addColumn<qreal>("finalWidth");
    QTest::addColumn<bool>("finalCollapsed");
    QTest::addColumn<int>("finalSelected");

    // Second entry selected; drags start on the fourth row and must not tap it.
    QTest::newRow("collapsed, right 50 expands")
        << false << 50.0 << -1 << 130.0 << true << 270.0 << false << 1;
    QTest::newRow("collapsed, right 40 falls back")
        << false << 40.0 << -1 << 120.0 << true << 80.0 << true << 1;
    // 80 + 47.5 = 127.5 is exactly the turning point, which does not yet count as passed.
    QTest::newRow("collapsed, right 47.5 falls back (strict)")
        << false << 47.5 << -1 << 127.5 << true << 80.0 << true << 1;
    // 270 - 40 = 230 is still above the turning point on this side, 270 - 47.5 = 222.5, while the
    // next row's 220 is below it.
    QTest::newRow("expanded, left 40 springs back")
        << true << -40.0 << -1 << 230.0 << true << 270.0 << false << 1;
    QTest::newRow("expanded, left 50 collapses")
        << true << -50.0 << -1 << 220.0 << true << 80.0 << true << 1;
    QTest::newRow("expanded, fast flick to 100 collapses")
        << true << -170.0 << -1 << 100.0 << true << 80.0 << true << 1;
    // 80 + 500 = 580 is cut to 270. The panel is already at the bound on release, so there is
    // nothing to animate and the flag changes at once.
    QTest::newRow("collapsed, far right clamps and settles at once")
        << false << 500.0 << -1 << 270.0 << false << 270.0 << false << 1;
    QTest::newRow("expanded, far left clamps and settles at once")
        << true << -500.0 << -1 << 80.0 << false << 80.0 << true << 1;
    QTest::newRow("collapsed, left stays at the bound")
        << false << -30.0 << -1 << 80.0 << false << 80.0 << true << 1;
    // Tapping what is already selected must not call its press callback; the counter check at the
    // end of gestures() covers this.
    QTest::newRow("tap the selected entry")
        << false << 0.0 << 1 << 80.0 << false << 80.0 << true << 1;
    QTest::newRow("tap the fourth entry")
        << false << 0.0 << 3 << 80.0 << false << 80.0 << true << 3;
}

void TestCollapsibleSidebar::gestures() {
    QFETCH(bool, startExpanded);
    QFETCH(qreal, dx);
    QFETCH(int, tapRow);
    QFETCH(qreal, heldWidth);
    QFETCH(bool, animates);
    QFETCH(qreal, finalWidth);
    QFETCH(bool, finalCollapsed);
    QFETCH(int, finalSelected);

    Fixture f(1);
    // The box's opening slide must be over, or it would be mistaken for an effect of the gesture.
    QTRY_VERIFY(!f.sidebar->isAnimating());
    if (startExpanded) {
        // Overshooting clamps at 270 and settles without an animation, so the expanded rows start
        // at rest.
        f.drag(1000);
        QCOMPARE(f.sidebar->currentWidth(), 270.0);
        QVERIFY(!f.sidebar->isCollapsed());
        QVERIFY(!f.sidebar->isAnimating());
    }

    if (tapRow >= 0) {
        QTest::mouseClick(f.row(tapRow), Qt::LeftButton);
    } else {
        f.drag(dx, false);
        QCOMPARE(f.sidebar->currentWidth(), heldWidth);
        f.releaseDrag();
    }
    // The state's own flag covers the width only: a tap on the fourth entry sets the box sliding
    // and still expects false here.
    QCOMPARE(f.sidebar->state()->isAnimating(), animates);
    // The flag changes only when the animation that reaches a bound completes.
    QCOMPARE(f.sidebar->isCollapsed(), animates ? !startExpanded : finalCollapsed);

    QTRY_VERIFY(!f.sidebar->isAnimating());
    QCOMPARE(f.sidebar->currentWidth(), finalWidth);
    QCOMPARE(f.sidebar->isCollapsed(), finalCollapsed);
    QCOMPARE(f.sidebar->container()->panelWidth(), finalWidth);
    QCOMPARE(f.sidebar->selectedIndex(), finalSelected);
    for (int i = 0; i < f.items.size(); ++i) {
        QCOMPARE(f.items[i]->isSelected, i == finalSelected);
        // Entry 1 is selected from the start, so a press is expected only when the selection has
        // moved: once for entry 3 in the last row, and none in the others.
        QCOMPARE(f.pressed.value(i), i == finalSelected && finalSelected != 1 ? 1 : 0);
    }
    // Settled means settled: no driver keeps the animation timer awake.
    expectAllAnimationsStopped(f.sidebar.get());
}

void TestCollapsibleSidebar::firstDisplaySlidesBoxToSelectedRow() {
    Fixture f(2);
    // Checked straight after the window is exposed, while the slide from 0 to 120 (row 2 times 60)
    // is still under way.
    QVERIFY(f.boxDriver()->state() == QAbstractAnimation::Running);
    QCOMPARE(f.boxDriver()->startValue().toReal(), 0.0);
    QVERIFY(f.boxOffset() < 120);
    QTRY_COMPARE(f.boxOffset(), 120.0);
    QCOMPARE(f.sidebar->currentWidth(), 80.0);
    QVERIFY(f.sidebar->isCollapsed());
    QTRY_VERIFY(!f.sidebar->isAnimating());
}

void TestCollapsibleSidebar::tapSlidesBoxAndRedrawDoesNotRestartIt() {
    Fixture f(1);
    QTRY_COMPARE(f.boxOffset(), 60.0);
    QTRY_VERIFY(!f.sidebar->isAnimating());

    QTest::mouseClick(f.row(3), Qt::LeftButton);
    QCOMPARE(f.boxDriver()->state(), QAbstractAnimation::Running);
    QCOMPARE(f.boxDriver()->startValue().toReal(), 60.0);
    QCOMPARE(f.boxDriver()->endValue().toReal(), 180.0);
    // Waits until the slide is well under way, so that a restart would show as a drop in time or
    // offset.
    QTRY_VERIFY(f.boxDriver()->currentTime() >= 100);
    const int elapsed = f.boxDriver()->currentTime();
    const qreal midway = f.boxOffset();
    QVERIFY(midway > 60 && midway < 180);

    // Redraws with the same target: a rebuilt entry list, a relabel, a resize.
    CollapsibleItemList rebuilt;
    // The rebuilt list marks entry 3 as selected, matching the tap. Any other choice would give
    // the box a new target and a rightful restart.
    for (int i = 0; i < kLabels.size(); ++i) rebuilt.append(f.makeItem(i, 3));
    f.sidebar->setItems(rebuilt);
    f.sidebar->setItemLabel(0, "Start");
    f.sidebar->resize(820, 480);
    QCOMPARE(f.boxDriver()->state(), QAbstractAnimation::Running);
    QVERIFY(f.boxDriver()->currentTime() >= elapsed);
    QVERIFY(f.boxOffset() >= midway);
    // A restart from the current place would have replaced this start value with the midway
    // offset.
    QCOMPARE(f.boxDriver()->startValue().toReal(), 60.0);

    QTRY_COMPARE(f.boxOffset(), 180.0);
    QTRY_VERIFY(!f.sidebar->isAnimating());
    QCOMPARE(f.pressed.value(3), 1);
    // The selection survived the rebuild: tapping the fourth row again is a no-op.
    QTest::mouseClick(f.row(3), Qt::LeftButton);
    QCOMPARE(f.pressed.value(3), 1);
    QVERIFY(!f.sidebar->isAnimating());
}

void TestCollapsibleSidebar::labelsFollowTheWidthFraction() {
    Fixture f(0);
    CollapsibleItemWidget* row = f.row(2);
    QCOMPARE(row->labelOpacity(), 0.0);
    QCOMPARE(row->labelRect().width(), 0.0);
    // Only the icon shows: the pointer names the entry, in its current words.
    QCOMPARE(row->toolTip(), QStringLiteral("Renewal"));
    f.sidebar->setItemLabel(2, QStringLiteral("续费"));
    QCOMPARE(row->toolTip(), QStringLiteral("续费"));

    f.drag(1000);
    // The fully expanded label is the measure for the half-open one below.
    const QRectF full = row->labelRect();
    QCOMPARE(row->labelOpacity(), 1.0);
    QCOMPARE(row->toolTip(), QString());
    QCOMPARE(full.left(), 70.0);  // row padding 10 + 60, clear of the 40-wide icon
    QVERIFY(full.width() > 20);

    // Half of the 190 travel: 270 - 95 = 175, so the fraction is (175 - 80) / 190 = 0.5 and the
    // label's offset is half of 60.
    f.drag(-95, false);
    QCOMPARE(f.sidebar->currentWidth(), 175.0);
    QCOMPARE(f.sidebar->labelFraction(), 0.5);
    QCOMPARE(f.sidebar->labelOffsetX(), 30.0);
    const QRectF half = row->labelRect();
    QCOMPARE(row->labelOpacity(), 0.5);
    QCOMPARE(half.width(), full.width() / 2);
    QCOMPARE(half.height(), full.height() / 2);
    // The label shrinks about its centre. With a full width of 80, the unscaled box would start at
    // 40, its centre is at 80, and the half-size label spans 60 to 100.
    QCOMPARE(half.center().x(), 10 + 30 + full.width() / 2);
    QCOMPARE(half.center().y(), 30.0);
    QCOMPARE(row->toolTip(), QStringLiteral("续费"));
    // 175 is below the turning point of 222.5, so letting go collapses the panel.
    f.releaseDrag();
    QTRY_COMPARE(f.sidebar->currentWidth(), 80.0);
}

void TestCollapsibleSidebar::pageAreaAccessibilityAndHover() {
    Fixture f(1);
    // The page begins at 88 and takes the remaining 712 of 800. It keeps this geometry when the
    // panel widens, so the page is not laid out again.
    QCOMPARE(f.body->geometry(), QRect(88, 0, 712, 500));
    f.drag(1000);
    QCOMPARE(f.body->geometry(), QRect(88, 0, 712, 500));
    // The widened panel (outer edge at 274) lies over the page's left part.
    QCOMPARE(f.sidebar->container()->geometry().right() + 1, 274);
    // x = 200 lies both in the page, from 88, and under the panel, up to 274, so the panel has to
    // win the hit. x = 300 is past the panel and reaches the page.
    QWidget* hit = f.sidebar->childAt(200, 300);
    QVERIFY(hit && hit != f.body && !f.body->isAncestorOf(hit));
    QCOMPARE(f.sidebar->childAt(300, 300), f.body);

    QAccessibleInterface* entry = QAccessible::queryAccessibleInterface(f.row(3));
    QVERIFY(entry);
    QCOMPARE(entry->role(), QAccessible::PageTab);
    QCOMPARE(entry->text(QAccessible::Name), QStringLiteral("Devices"));
    QVERIFY(!entry->state().selected);
    QVERIFY(QAccessible::queryAccessibleInterface(f.row(1))->state().selected);
    f.sidebar->setItemLabel(3, QStringLiteral("기기"));
    QCOMPARE(entry->text(QAccessible::Name), QStringLiteral("기기"));
    // Pressing through the accessibility interface must have the same effect as a tap: one
    // callback and a changed selection.
    entry->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(f.pressed.value(3), 1);
    QVERIFY(entry->state().selected);

    QCOMPARE(f.row(4)->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(!f.row(4)->isUnderlined());
    QTest::mouseMove(f.row(4));
    QTRY_VERIFY(f.row(4)->isUnderlined());
    // 400 in the page is 488 in the sidebar, well clear of the panel's edge, so the pointer really
    // leaves the row.
    QTest::mouseMove(f.body, QPoint(400, 300));
    QTRY_VERIFY(!f.row(4)->isUnderlined());
}

QTEST_MAIN(TestCollapsibleSidebar)
#include "test_collapsible_sidebar.moc"
