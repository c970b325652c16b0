/*
 * Lays out a notice card's text and buttons in one row and paints its backdrop. The label takes
 * the spare width, and the buttons keep their own size.
 */
#include "pages/home/notice_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "ui/theme.h"

QLabel* NoticeCard::makeLabel(QWidget* card, const QString& objectName) {
    auto* label = new QLabel(card);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(customDarkTheme().font({13, QFont::Normal}));
    QPalette lp = label->palette();
    lp.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(lp);
    return label;
}

QHBoxLayout* NoticeCard::makeRow(QWidget* card, QLabel* label, const QList<QWidget*>& buttons,
                                 int spacing) {
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 10, 10, 10);
    row->setSpacing(spacing);
    row->addWidget(label, 1);
    for (QWidget* b : buttons) row->addWidget(b, 0, Qt::AlignVCenter);
    return row;
}

void NoticeCard::paint(QWidget* card, QColor accent) {
    QPainter p(card);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so the one-pixel frame falls wholly inside the card instead of
    // being clipped at its edge.
    const QRectF box = QRectF(card->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(accent, 1));
    // The pen already holds its copy of the colour, so just the fill thins to 48 of 255, about 19
    // %.
    accent.setAlpha(48);
    p.setBrush(accent);
    p.drawRoundedRect(box, 8, 8);
}
