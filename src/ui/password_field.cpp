/*
 * A line edit with a button laid over its right end. setPasswordHidden() changes the echo mode and
 * the button's icon and name together, so they cannot disagree; the click itself is left for the
 * owner to connect.
 */
#include "ui/password_field.h"

#include <QToolButton>

#include "ui/form_style.h"
#include "ui/icons.h"
#include "ui/stock_texts.h"

PasswordField::PasswordField(QWidget* parent) : QLineEdit(parent) {
    FormStyle::styleField(this);
    // Keeps typed text from running under the 32 px button, with 4 px to spare.
    setTextMargins(0, 0, 36, 0);
    m_eye = new QToolButton(this);
    m_eye->setCursor(Qt::PointingHandCursor);
    m_eye->setIconSize(QSize(22, 22));
    m_eye->setFixedSize(32, 32);
    m_eye->setAutoRaise(true);
    m_eye->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 16px; background: transparent; }"
                       "QToolButton:hover { background: rgba(255, 255, 255, 20); }"
                       "QToolButton:focus { background: rgba(255, 255, 255, 36); }"));
    // Also gives the button its first icon and name.
    setPasswordHidden(true);
}

void PasswordField::setPasswordHidden(bool hidden) {
    setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    m_eye->setIcon(Icons::eye(!hidden));
    const QString name = hidden ? StockTexts::showPassword() : StockTexts::hidePassword();
    m_eye->setAccessibleName(name);
    m_eye->setToolTip(name);
}

void PasswordField::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    // No layout places the button: in a field of 300 x 48 it lands at x = 268, y = 8.
    m_eye->move(width() - m_eye->width(), (height() - m_eye->height()) / 2);
}
