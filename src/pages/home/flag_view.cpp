#include "pages/home/flag_view.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QtMath>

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
    // A list repeats countries: each flag is decoded once per pixel ratio.
    static QHash<QString, QPixmap> cache;
    const QString key = cc + QLatin1Char('@') + QString::number(dpr);
    auto it = cache.constFind(key);
    if (it != cache.constEnd()) return *it;

    // The build draws each flag from its vector for pixel ratios 1 to 3. A whole ratio takes
    // its own picture as it is; a fractional one the next larger, scaled down, so edges stay
    // as sharp as the screen allows.
    const int stored = qMin(3, qCeil(dpr - 1e-6));
    QImage image(QStringLiteral(":/assets/flags/%1@%2x.png").arg(cc).arg(stored));
    QPixmap flag;
    if (!image.isNull()) {
        const QSize size = (QSizeF(kSize) * dpr).toSize();
        if (image.size() != size)
            image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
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
