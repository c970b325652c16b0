#include "widget/flag_view.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

FlagView::FlagView(QWidget* parent) : QWidget(parent) {
    setFixedSize(kSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QPixmap FlagView::flagFor(const QString& code, qreal devicePixelRatio) {
    // Two letters, and not one of the user-assigned codes (AA, QM-QZ, XA-XZ, ZZ), which name no
    // country: the set draws ZZ as a generic "unknown" flag.
    static const QRegularExpression country(
        QStringLiteral("^(?!aa$|q[m-z]$|x[a-z]$|zz$)[a-z]{2}$"));
    const QString cc = code.trimmed().toLower();
    if (!country.match(cc).hasMatch()) return {};
    const qreal dpr = qBound(1.0, devicePixelRatio, 8.0);
    // Only flags that are shown get drawn, once per pixel ratio: a line list repeats countries
    // and a few SVGs take milliseconds to render.
    static QHash<QString, QPixmap> cache;
    const QString key = cc + QLatin1Char('@') + QString::number(dpr);
    auto it = cache.constFind(key);
    if (it != cache.constEnd()) return *it;

    QPixmap flag;
    const QString path = QStringLiteral(":/assets/flags/%1.svg").arg(cc);
    QSvgRenderer svg;
    if (QFile::exists(path) && svg.load(path)) {
        // Drawn straight at device pixels, so edges stay sharp at any density.
        QImage image((QSizeF(kSize) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        svg.setAspectRatioMode(Qt::IgnoreAspectRatio);
        svg.render(&p, QRectF(QPointF(0, 0), image.size()));
        p.end();
        flag = QPixmap::fromImage(image);
        flag.setDevicePixelRatio(dpr);
    }
    return *cache.insert(key, flag);
}

void FlagView::setCountry(const QString& code) {
    m_code = code;
    update();
}

void FlagView::paintEvent(QPaintEvent*) {
    const QPixmap flag = flagFor(m_code, devicePixelRatioF());
    if (flag.isNull()) return;
    QPainter p(this);
    p.drawPixmap(QPoint(0, 0), flag);
}
