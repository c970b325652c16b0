#include <QAccessible>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "pages/home/line_list.h"
#include "pages/home/line_row.h"

// The painted line list on its own: what screen readers see of rows that are not widgets, the
// keyboard, and what a new list from the service keeps.
namespace {

Line makeLine(int i) {
    Line l;
    l.lid = QStringLiteral("lid-%1").arg(i);
    l.name = QStringLiteral("Line %1").arg(i);
    l.country = QStringLiteral("jp");
    l.type = i % 4;
    l.online = i % 5 != 0;
    return l;
}

QList<Line> makeLines(int n, int from = 0) {
    QList<Line> lines;
    for (int i = from; i < from + n; ++i) lines << makeLine(i);
    return lines;
}

}  // namespace

class TestLineList : public QObject {
    Q_OBJECT
    QWidget* window = nullptr;
    QToolButton* above = nullptr;
    LineList* list = nullptr;

    // A window with a button above the list, as in the panel.
    void show(const QList<Line>& lines, const std::optional<QString>& selected = std::nullopt) {
        window = new QWidget;
        auto* column = new QVBoxLayout(window);
        above = new QToolButton(window);
        above->setText(QStringLiteral("Refresh"));
        list = new LineList(window);
        column->addWidget(above);
        column->addWidget(list);
        list->setLines(lines, selected);
        window->resize(350, 400);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    QAccessibleInterface* item(int row) const {
        return QAccessible::queryAccessibleInterface(list)->child(row);
    }
    bool inView(int row) const { return list->viewport()->rect().contains(list->rowRect(row)); }
    void key(Qt::Key k) { QTest::keyClick(list, k); }

  private slots:
    void cleanup() {
        delete window;
        window = nullptr;
    }

    // Every line is a radio button named after it; the selected one is checked, and its
    // action picks the line exactly as a tap on the row does.
    void rowsAreRadioButtonsForScreenReaders() {
        show(makeLines(1000), QStringLiteral("lid-3"));
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list);
        QCOMPARE(iface->role(), QAccessible::List);
        QCOMPARE(iface->childCount(), 1000);
        QSignalSpy chosen(list, &LineList::lineChosen);
        for (int row : {0, 3, 999}) {
            QAccessibleInterface* it = item(row);
            QVERIFY(it && it->isValid());
            QCOMPARE(it->role(), QAccessible::RadioButton);
            QCOMPARE(it->text(QAccessible::Name), QStringLiteral("Line %1").arg(row));
            QCOMPARE(it->state().checked, row == 3);
            QCOMPARE(it->parent(), iface);
            QCOMPARE(iface->indexOfChild(it), row);
            QCOMPARE(item(row), it);  // the same object when asked again
            QVERIFY(it->state().offscreen == !inView(row));
            QCOMPARE(it->actionInterface()->actionNames().first(),
                     QAccessibleActionInterface::pressAction());
            it->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            QCOMPARE(chosen.size(), 1);
            QCOMPARE(chosen.takeFirst(), (QVariantList{QStringLiteral("lid-%1").arg(row),
                                                       QStringLiteral("Line %1").arg(row)}));
        }
        // The rectangle a reader reports is where a click lands on the same row.
        const QRect r = item(2)->rect();
        QCOMPARE(iface->childAt(r.center().x(), r.center().y()), item(2));
        const QPoint inView = list->viewport()->mapFromGlobal(r.center());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, inView);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.takeFirst().at(0).toString(), QStringLiteral("lid-2"));
    }

    // The keyboard starts on the chosen line, moves with the usual keys, keeps the current row
    // in view, picks with Enter and Space, and leaves upwards to the control above.
    void keyboardMovesTheCurrentRowAndKeepsItInView() {
        show(makeLines(1000), QStringLiteral("lid-500"));
        QSignalSpy chosen(list, &LineList::lineChosen);
        list->setFocus(Qt::TabFocusReason);
        QCOMPARE(list->currentRow(), 500);
        QVERIFY(inView(500));
        QTRY_VERIFY(item(500)->state().focused);
        QCOMPARE(QAccessible::queryAccessibleInterface(list)->focusChild(), item(500));

        const int page = list->viewport()->height() / LineRow::kHeight;
        const struct {
            Qt::Key key;
            int row;
        } steps[] = {{Qt::Key_Down, 501}, {Qt::Key_End, 999},       {Qt::Key_Down, 999},
                     {Qt::Key_Home, 0},   {Qt::Key_PageDown, page}, {Qt::Key_PageUp, 0},
                     {Qt::Key_Down, 1},   {Qt::Key_Up, 0}};
        for (const auto& step : steps) {
            key(step.key);
            QCOMPARE(list->currentRow(), step.row);
            QVERIFY2(inView(step.row), qPrintable(QString::number(step.row)));
            QVERIFY(item(step.row)->state().focused);
        }
        key(Qt::Key_Down);

        key(Qt::Key_Return);
        key(Qt::Key_Space);
        QCOMPARE(chosen.size(), 2);
        QCOMPARE(chosen.at(0).at(0).toString(), QStringLiteral("lid-1"));
        QCOMPARE(chosen.at(1).at(0).toString(), QStringLiteral("lid-1"));
        // Escape is the panel's: the list passes it on.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(list, &escape);
        QVERIFY(!escape.isAccepted());

        key(Qt::Key_Up);
        key(Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), above);
    }

    // A refresh that brings the same lines only moves the mark; a changed list keeps the
    // scroll offset, and the current row and the mark follow their lines.
    void newListsKeepPlaceAndSelection() {
        show(makeLines(200), QStringLiteral("lid-120"));
        list->setFocus(Qt::TabFocusReason);
        const int offset = list->verticalScrollBar()->value();
        QVERIFY(offset > 0);
        QAccessibleInterface* first = item(120);

        list->setLines(makeLines(200), QStringLiteral("lid-121"));
        QCOMPARE(list->verticalScrollBar()->value(), offset);
        QCOMPARE(list->currentRow(), 120);
        QVERIFY(!item(120)->state().checked);
        QVERIFY(item(121)->state().checked);
        QCOMPARE(item(120), first);

        // Two lines more at the top: the rows under the same indices are other lines now.
        QList<Line> grown = makeLines(2, 1000) + makeLines(200);
        list->setLines(grown, QStringLiteral("lid-121"));
        QCOMPARE(list->currentRow(), 122);
        QCOMPARE(list->selectedRow(), 123);
        QCOMPARE(list->verticalScrollBar()->value(), offset);
        QCOMPARE(item(122)->text(QAccessible::Name), QStringLiteral("Line 120"));

        // The current line is gone: the current row stays where it was, within the list.
        list->setLines(makeLines(50), std::nullopt);
        QCOMPARE(list->currentRow(), 49);
        QCOMPARE(list->selectedRow(), -1);
        QVERIFY(!item(60));
    }

    // A press on a row, then a new list before the release: the line now under the pointer
    // is not picked.
    void aNewListDuringAPressPicksNothing() {
        show(makeLines(6));
        QSignalSpy chosen(list, &LineList::lineChosen);
        const QPoint at = list->rowRect(1).center();
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
        list->setLines(makeLines(6, 100), std::nullopt);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(chosen.size(), 0);
        // The next tap works.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.at(0).at(0).toString(), QStringLiteral("lid-101"));
    }

    // The pointer turns into a hand over a row, as over any button, and not over the empty
    // space below the rows.
    void pointingHandOverRowsOnly() {
        show(makeLines(3));
        QWidget* view = list->viewport();
        const auto hand = [view] {
            return view->testAttribute(Qt::WA_SetCursor) &&
                   view->cursor().shape() == Qt::PointingHandCursor;
        };
        QTest::mouseMove(view, list->rowRect(1).center());
        QVERIFY(hand());
        QTest::mouseMove(view, QPoint(view->width() / 2, list->rowRect(2).bottom() + 20));
        QVERIFY(!hand());
    }

    // Rows mirror for right-to-left languages: the selection mark moves to the left edge and
    // the flag to the right.
    void rightToLeftMirrorsTheRow() {
        const QRect box(0, 0, 350, LineRow::kHeight);
        const auto draw = [&](Qt::LayoutDirection direction) {
            QImage image(box.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            QPainter p(&image);
            LineRow(direction, 1.0).paint(p, box, makeLine(1), false, LineRow::Look::Rest);
            return image;
        };
        const QImage ltr = draw(Qt::LeftToRight);
        const QImage rtl = draw(Qt::RightToLeft);
        const int y = box.height() / 2;
        const int mark = box.width() - 16 - 10;  // the middle of the white mark
        const int flag = 16 + 10;                // the middle of the flag (red for Japan)
        const auto white = [](const QImage& i, int x, int y) {
            return i.pixel(x, y) == qRgb(255, 255, 255);
        };
        QVERIFY(white(ltr, mark, y));
        QVERIFY(!white(ltr, flag, y));
        QVERIFY(white(rtl, box.width() - 1 - mark, y));
        QVERIFY(!white(rtl, box.width() - 1 - flag, y));
    }
};

QTEST_MAIN(TestLineList)
#include "test_line_list.moc"
