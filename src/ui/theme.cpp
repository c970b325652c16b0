#include "ui/theme.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QResource>
#include <QStyleFactory>

namespace {

QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

void loadBundledFonts() {
    static bool done = false;
    if (done) return;
    done = true;
    const QDir dir(QStringLiteral(":/assets/fonts"));
    // Only the text faces: the icon font is registered where an icon first needs it, since each
    // face registered here is parsed by fontconfig before the first frame. (Matched by hand: a
    // name filter would compile a regular expression for four names.)
    const QStringList files = dir.entryList(QDir::Files);
    for (const QString& file : files) {
        if (!file.startsWith(QLatin1String("Montserrat_")) || !file.endsWith(QLatin1String(".ttf")))
            continue;
        // The fonts are stored uncompressed in the program and used in place: loading them by
        // file name would copy every face onto the heap.
        const QResource res(dir.filePath(file));
        const QByteArray data =
            res.compressionAlgorithm() == QResource::NoCompression
                ? QByteArray::fromRawData(reinterpret_cast<const char*>(res.data()), res.size())
                : res.uncompressedData();
        if (QFontDatabase::addApplicationFontFromData(data) < 0) {
            qWarning("theme: could not load font %s", qPrintable(file));
        }
    }
}

}  // namespace

QFont Theme::font(const TextStyle& style) const {
    QFont f(fontFamily);
    f.setPixelSize(style.pixelSize);
    f.setWeight(style.weight);
    return f;
}

Theme customDarkTheme() {
    Theme t;
    t.dark = true;
    t.scaffoldBackground = QColor(0x3B, 0x3A, 0x48);
    t.appBarBackground = QColor(0x3B, 0x3A, 0x48);
    t.appBarElevation = 2;
    t.primary = Qt::black;
    t.error = QColor(0xCF, 0x66, 0x79);
    t.card = QColor(0x1F, 0x1F, 0x1F);
    t.secondaryHeader = QColor(0x1F, 0x1F, 0x32);
    t.fabBackground = QColor(0x1F, 0x1F, 0x1F);
    t.divider = QColor(255, 255, 255, 153);
    t.unselectedWidget = QColor(0x9E, 0x9E, 0x9E);
    t.unselectedTabLabel = QColor(255, 255, 255, 179);
    t.icon = Qt::white;
    t.primaryIcon = QColor(0x9E, 0x9E, 0x9E);
    t.cursor = QColor(0x69, 0x49, 0xC7);
    t.text = Qt::white;
    t.fontFamily = QStringLiteral("Montserrat");
    return t;
}

QPalette Theme::palette() const {
    QPalette p;
    const QColor disabledText(255, 255, 255, 97);
    p.setColor(QPalette::Window, scaffoldBackground);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, card);
    p.setColor(QPalette::AlternateBase, secondaryHeader);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 153));
    p.setColor(QPalette::Button, card);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, error);
    p.setColor(QPalette::Highlight, cursor);
    p.setColor(QPalette::HighlightedText, text);
    p.setColor(QPalette::Link, cursor.lighter(150));
    p.setColor(QPalette::LinkVisited, cursor.lighter(130));
    p.setColor(QPalette::ToolTipBase, card);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Light, scaffoldBackground.lighter(130));
    p.setColor(QPalette::Midlight, scaffoldBackground.lighter(115));
    p.setColor(QPalette::Mid, divider);
    p.setColor(QPalette::Dark, card);
    p.setColor(QPalette::Shadow, primary);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, disabledText);
    }
    return p;
}

QString Theme::menuStyleSheet() const {
    // A disabled entry (the tray's line, a change under way) reads as a label, not an action.
    QColor muted = text;
    muted.setAlpha(140);
    QColor rule = divider;
    rule.setAlpha(50);
    return QStringLiteral(
               "QMenu { color: %1; background-color: %2; }"
               "QMenu::item:selected { background-color: %3; }"
               "QMenu::item:disabled { color: %4; }"
               "QMenu::separator { height: 1px; background-color: %5; margin: 4px 8px; }")
        .arg(rgba(text), rgba(card), rgba(cursor), rgba(muted), rgba(rule));
}

namespace {

// What an application-wide style sheet would do for two kinds of widget, done with palettes.
// A style sheet on the application puts every widget under the style-sheet engine, and each
// reparenting while a page is assembled then restyles the whole subtree: that was most of the
// start-up time. Widgets that need a rule carry their own sheet.
class ThemeTints : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Polish && type != QEvent::DynamicPropertyChange) return false;
        if (auto* label = qobject_cast<QLabel*>(watched)) {
            // QLabel with the property error=true shows the error colour.
            if (label->property("error").toBool()) {
                QPalette p = label->palette();
                p.setColor(QPalette::WindowText, customDarkTheme().error);
                label->setPalette(p);
            }
        } else if (auto* frame = qobject_cast<QFrame*>(watched); frame && type == QEvent::Polish) {
            const auto shape = frame->frameShape();
            if (shape == QFrame::HLine || shape == QFrame::VLine) {
                QPalette p = frame->palette();
                const QColor divider = customDarkTheme().divider;
                for (auto role :
                     {QPalette::WindowText, QPalette::Dark, QPalette::Light, QPalette::Mid})
                    p.setColor(role, divider);
                frame->setPalette(p);
            }
        }
        return false;
    }
};

}  // namespace

void applyTheme(QApplication& app) {
    loadBundledFonts();
    const Theme theme = customDarkTheme();
    // Fusion honours the palette on every desktop, so the program looks the same everywhere.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
    app.setPalette(theme.palette());
    app.setFont(theme.font(theme.textTheme.bodyText2));
    static QPointer<ThemeTints> tints;
    if (!tints) {
        tints = new ThemeTints(&app);
        app.installEventFilter(tints);
    }
}
