#include "ui/dialog_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/theme.h"

QString DialogStyle::actionStyle(const QString& color) {
    return QStringLiteral(
               "QPushButton { color: %1; background: transparent; border: none;"
               " border-radius: 4px; padding: 8px 12px; }"
               "QPushButton:hover { background: rgba(255, 255, 255, 20); }"
               "QPushButton:focus { background: rgba(255, 255, 255, 31); }"
               "QPushButton:pressed { background: rgba(255, 255, 255, 46); }")
        .arg(color);
}

QLabel* DialogStyle::addText(QWidget* card, QVBoxLayout* layout, const QString& text,
                             const QFont& font, const char* name) {
    auto* label = new QLabel(card);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    label->setWordWrap(true);
    label->setContentsMargins(24, 0, 24, 16);
    label->setMinimumWidth(qMin(kTextWidth, label->fontMetrics().horizontalAdvance(text) + 48 + 4));
    layout->addWidget(label);
    return label;
}

QHBoxLayout* DialogStyle::actionRow(int topMargin) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(8, topMargin, 8, 0);
    row->setSpacing(8);
    row->addStretch(1);
    return row;
}

QPushButton* DialogStyle::addAction(QWidget* card, QHBoxLayout* row, const QString& text,
                                    const QString& color, const char* name) {
    const Theme theme = customDarkTheme();
    auto* button = new QPushButton(text, card);
    button->setObjectName(QLatin1String(name));
    button->setFont(theme.font(theme.textTheme.button));
    button->setStyleSheet(actionStyle(color));
    row->addWidget(button);
    return button;
}
