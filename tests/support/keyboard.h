#pragma once

#include <QApplication>
#include <QWidget>
#include <QtTest>

// Moves the keyboard focus to `target` with Tab alone, starting inside `dialog` (which must hold
// the focus, as an open dialog does); false when the focus is elsewhere or Tab never gets there.
inline bool tabTo(QWidget* dialog, QWidget* target, int maxSteps = 8) {
    const auto inDialog = [dialog] {
        QWidget* f = QApplication::focusWidget();
        return f && (f == dialog || dialog->isAncestorOf(f));
    };
    if (!QTest::qWaitFor(inDialog, 5000)) return false;
    for (int i = 0; i < maxSteps && QApplication::focusWidget() != target; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    return QApplication::focusWidget() == target;
}
