/*
 * Answers accessibility queries about the painted list by reading its current state. The factory
 * wraps a LineList in a list node, which makes a row node the first time an index is asked for,
 * registers it with Qt and hands out the same node from then on. A row node holds just a guarded
 * list pointer and an index, and its actions call back into the list. Rectangles and hit points
 * are converted between viewport and screen coordinates here.
 */
#include "pages/home/line_list_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include "pages/home/line_list.h"
#include "ui/accessible_factory.h"

namespace {

// One row of the list. It has no object of its own: everything is read from the list at the
// row's index, so it stays right while the list scrolls or the selection moves.
class LineItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    LineItemAccessible(LineList* list, int row) : m_list(list), m_row(row) {}

    // A client may hold a row node after the list has shrunk or gone. With six rows, index 5 is
    // valid; once only three are left it reports invalid, and it is valid again if the list grows
    // back.
    bool isValid() const override { return m_list && m_row < m_list->rowCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return m_list ? QAccessible::queryAccessibleInterface(m_list.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override {
        if (!isValid() || t != QAccessible::Name) return {};
        // The figure is heard with the line it belongs to.
        const QString name = m_list->line(m_row).name.value_or(QString());
        const QString latency = m_list->latencyText(m_row);
        // A row with no figure is read by its name alone, without a trailing comma.
        return latency.isEmpty() ? name : name + QStringLiteral(", ") + latency;
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid()) return {};
        QWidget* view = m_list->viewport();
        const QRect r = m_list->rowRect(m_row);
        // rowRect() is relative to the viewport, so the viewport has to do the mapping; the list's
        // own origin can differ by its frame.
        return {view->mapToGlobal(r.topLeft()), r.size()};
    }
    QAccessible::Role role() const override { return QAccessible::RadioButton; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.invisible = !m_list->isVisible();
        // A row scrolled out of view is offscreen but not invisible, and one that is partly in
        // view still counts as on screen.
        s.offscreen = !m_list->viewport()->rect().intersects(m_list->rowRect(m_row));
        s.focusable = true;
        // Rows cannot hold focus themselves, so both conditions are needed: no row claims focus
        // while it is elsewhere in the window.
        s.focused = m_list->hasFocus() && m_list->currentRow() == m_row;
        s.checkable = true;
        s.checked = m_list->isSelected(m_row);
        return s;
    }

    // The cast matters: the action interface is the second base, at another address than the
    // object itself, and a void pointer cannot be adjusted later.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    void doAction(const QString& name) override {
        if (!isValid()) return;
        if (name == pressAction()) {
            m_list->activateRow(m_row);
        } else if (name == setFocusAction()) {
            // Focus comes first and the row last, so the requested row stands whatever row the
            // list settles on when it gains focus.
            m_list->setFocus(Qt::OtherFocusReason);
            m_list->setCurrentRow(m_row);
        }
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        if (name == pressAction()) return {QStringLiteral("Space"), QStringLiteral("Return")};
        return {};
    }

    const LineList* list() const { return m_list; }
    int row() const { return m_row; }

  private:
    QPointer<LineList> m_list;
    int m_row;
};

// The list itself: its children are the rows, made when first asked for and kept until the
// list goes (a thousand lines cost nothing until a reader walks them).
class LineListAccessible : public QAccessibleWidget {
  public:
    explicit LineListAccessible(LineList* list) : QAccessibleWidget(list, QAccessible::List) {}
    ~LineListAccessible() override {
        // Row nodes have no QObject whose destruction would make Qt drop them, so they must be
        // removed from its registry by id.
        for (QAccessible::Id id : std::as_const(m_items))
            QAccessible::deleteAccessibleInterface(id);
    }

    LineList* list() const { return static_cast<LineList*>(widget()); }

    int childCount() const override { return list()->rowCount(); }
    QAccessibleInterface* child(int index) const override {
        // This also turns away the -1 that rowAt() and currentRow() give for no row, so childAt()
        // and focusChild() need no check of their own.
        if (index < 0 || index >= childCount()) return nullptr;
        auto it = m_items.constFind(index);
        if (it != m_items.constEnd()) return QAccessible::accessibleInterface(*it);
        auto* item = new LineItemAccessible(list(), index);
        m_items.insert(index, QAccessible::registerAccessibleInterface(item));
        return item;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* item = dynamic_cast<const LineItemAccessible*>(child);
        // A null child, a row of another list and a row past the present end all give -1.
        return item && item->list() == list() && item->isValid() ? item->row() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint at = list()->viewport()->mapFromGlobal(QPoint(x, y));
        // A point over the frame or a scroll bar is outside the viewport and belongs to no row,
        // even if its height matches one.
        if (!list()->viewport()->rect().contains(at)) return nullptr;
        return child(list()->rowAt(at));
    }
    QAccessibleInterface* focusChild() const override {
        if (!list()->hasFocus()) return nullptr;
        return child(list()->currentRow());
    }

  private:
    mutable QHash<int, QAccessible::Id> m_items;
};

QAccessibleInterface* lineListFactory(const QString&, QObject* object) {
    if (auto* list = qobject_cast<LineList*>(object)) return new LineListAccessible(list);
    // Null for other objects lets Qt go on to the other factories.
    return nullptr;
}

}  // namespace

void installLineListAccessible() {
    installAccessibleFactory(lineListFactory);
}
