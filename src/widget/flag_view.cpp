#include "widget/flag_view.h"

#include <QHash>
#include <QPainter>
#include <QRegularExpression>

FlagView::FlagView(QWidget* parent) : QWidget(parent) {
    setFixedSize(kSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QPixmap FlagView::flagFor(const QString& code) {
    static const QRegularExpression twoLetters(QStringLiteral("^[a-z]{2}$"));
    const QString cc = code.trimmed().toLower();
    if (!twoLetters.match(cc).hasMatch()) return {};
    // A line list repeats countries; decoding each picture once keeps scrolling cheap.
    static QHash<QString, QPixmap> cache;
    auto it = cache.constFind(cc);
    if (it == cache.constEnd())
        it = cache.insert(cc, QPixmap(QStringLiteral(":/assets/flags/%1.png").arg(cc)));
    return *it;
}

void FlagView::setCountry(const QString& code) {
    m_code = code;
    m_flag = flagFor(code);
    update();
}

void FlagView::paintEvent(QPaintEvent*) {
    if (m_flag.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(rect(), m_flag);
}
