/*
 * Lets the user pick a payment method from a list in a modal card. The dialog builds one row per
 * method; each row asks the shared icon cache for its picture and repaints when it comes, and a
 * click on a row leaves the dialog as the chosen signal with that row's method. The list's height
 * is worked out from the row count and the parent's height, once at the end of construction and
 * again whenever the parent is resized.
 */
#include "pages/renewal/payment_method_dialog.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "l10n/s.h"
#include "pages/renewal/method_icon_cache.h"
#include "ui/dialog_style.h"
#include "ui/icons.h"
#include "ui/interaction_fill.h"
#include "ui/theme.h"

namespace {

constexpr int kRowHeight = 56;
constexpr double kListShareOfWindow = 0.4;

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("paymentMethodDivider"));
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 31); border: none;"));
    return line;
}

}  // namespace

// The label falls back from the method's name to its pm, then to an empty string. The icon may be
// set before this constructor returns, since the cache answers at once for an address it knows.
PaymentMethodRow::PaymentMethodRow(const PaymentMethod& method, QWidget* parent)
    : QAbstractButton(parent), m_method(method) {
    setObjectName(QStringLiteral("paymentMethodRow"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    const Theme theme = customDarkTheme();
    setFont(theme.font(theme.textTheme.subtitle1));
    // The name is a catalogue key; an unknown one is shown as received.
    const QString name = method.name.value_or(method.pm.value_or(QString()));
    setText(messageFor(name, name));

    if (method.icon_url && !method.icon_url->isEmpty()) {
        MethodIconCache::instance().fetch(*method.icon_url, this, [this](const QByteArray& svg) {
            m_svg = svg;
            // A null pixmap tells paintEvent to render again from the new SVG.
            m_icon = QPixmap();
            update();
        });
    }
}

QSize PaymentMethodRow::sizeHint() const {
    // The same offsets as in paintEvent, so the two must change together: margin 24, icon 32, gap
    // 16, text, margin 24. A name 100 pixels wide asks for 196.
    return {24 + kIconSize + 16 + fontMetrics().horizontalAdvance(text()) + 24, kRowHeight};
}

void PaymentMethodRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), interactionFill(*this));
    const int iconTop = (height() - kIconSize) / 2;
    if (!m_svg.isEmpty()) {
        const qreal dpr = devicePixelRatioF();
        // Rendered when first needed and again if the row moves to a screen of another scale, so
        // the icon stays sharp without parsing the SVG on each paint.
        if (m_icon.isNull() || !qFuzzyCompare(m_icon.devicePixelRatio(), dpr)) {
            m_icon = Icons::fitted(m_svg, kIconSize, dpr);  // once per scale
        }
        p.drawPixmap(24, iconTop, m_icon);
    }
    // The text starts at 72 with or without an icon, so names line up and do not jump when a
    // picture arrives. In a row 360 wide, 264 pixels are left before the name is elided.
    const int x = 24 + kIconSize + 16;
    p.setPen(Qt::white);
    p.setFont(font());
    p.drawText(QRect(x, 0, width() - x - 24, height()), Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(text(), Qt::ElideRight, width() - x - 24));
}

// Return and Enter choose the row as a click does. The event stays accepted, so it does not travel
// on to the parent widgets.
void PaymentMethodRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

PaymentMethodDialog::PaymentMethodDialog(QWidget* anchor, const QList<PaymentMethod>& methods)
    : ModalOverlay(anchor) {
    setObjectName(QStringLiteral("paymentMethodDialog"));
    const Theme theme = customDarkTheme();
    const S s;
    setCardRadius(20);
    card()->setMinimumWidth(360);
    card()->setAccessibleName(s.select_payment_method());

    m_title = new QLabel(s.select_payment_method(), card());
    m_title->setObjectName(QStringLiteral("paymentMethodTitle"));
    m_title->setFont(theme.font(theme.textTheme.headline6));
    m_title->setContentsMargins(24, 0, 24, 16);
    cardLayout()->addWidget(m_title);
    cardLayout()->addWidget(divider(card()));

    m_list = new QScrollArea(card());
    m_list->setObjectName(QStringLiteral("paymentMethodList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows sit on the card's own colour.
    m_list->setStyleSheet(QStringLiteral(
        "QScrollArea, #qt_scrollarea_viewport, #paymentMethodRows { background: transparent; }"));
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("paymentMethodRows"));
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const PaymentMethod& method : methods) {
        auto* row = new PaymentMethodRow(method, column);
        connect(row, &QAbstractButton::clicked, this, [this, row] { emit chosen(row->method()); });
        rows->addWidget(row);
        m_rows << row;
    }
    // The scroll area takes ownership of the column, which was created without a parent. Its
    // layout has to be in place by now for the rows to show.
    m_list->setWidget(column);
    m_list->setVisible(!m_rows.isEmpty());
    cardLayout()->addWidget(m_list);
    cardLayout()->addWidget(divider(card()));

    QHBoxLayout* actions = DialogStyle::actionRow(8);
    m_cancel = DialogStyle::addAction(card(), actions, s.cancel(), QStringLiteral("white"),
                                      "paymentMethodCancel");
    m_cancel->setCursor(Qt::PointingHandCursor);
    cardLayout()->addLayout(actions);
    connect(m_cancel, &QPushButton::clicked, this, &PaymentMethodDialog::dismiss);

    // Comes last because it needs the list and its rows, and sizes the card around everything
    // added above.
    fitList();
}

QString PaymentMethodDialog::title() const {
    return m_title->text();
}

// Gives the list its rows' full height or 40 % of the parent's, whichever is less. In a parent 600
// high the cap is 240: three rows need 168 and fit without a scroll bar, while five need 280, so
// the list stops at 240 and scrolls. Without a parent the cap, and so the height, is 0. The sum
// relies on rows being kRowHeight tall with no spacing between them.
void PaymentMethodDialog::fitList() {
    const QWidget* w = parentWidget();
    const int cap = int((w ? w->height() : 0) * kListShareOfWindow);
    const int natural = int(m_rows.size()) * kRowHeight;
    m_list->setFixedHeight(qMax(0, qMin(natural, cap)));
    m_list->setVerticalScrollBarPolicy(natural > cap ? Qt::ScrollBarAsNeeded
                                                     : Qt::ScrollBarAlwaysOff);
    card()->adjustSize();
}

bool PaymentMethodDialog::eventFilter(QObject* watched, QEvent* event) {
    // The list is refitted first and the event still goes on to ModalOverlay, which then sees the
    // card at its new size.
    if (watched == parentWidget() && event->type() == QEvent::Resize) fitList();
    return ModalOverlay::eventFilter(watched, event);
}
