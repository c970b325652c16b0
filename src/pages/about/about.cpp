/*
 * Builds the about page: a logo card, the app name and version, and rows for the terms, the
 * privacy agreement and the update check. The constructor makes the widgets without text, and
 * retranslate() fills them, so it can run again when the language changes. Row clicks go to the
 * AboutState object, whose changed signal brings the version label up to date through redraw(). A
 * click on the row, a click on its arrow and the Enter key all end in the row's one clicked
 * signal, so the page listens to the rows alone.
 */
#include "pages/about/about.h"

#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "l10n/s.h"
#include "pages/about/about_state.h"
#include "pages/about/update_dialog.h"
#include "ui/icons.h"
#include "ui/interaction_fill.h"
#include "ui/line_icons.h"
#include "ui/theme.h"

namespace {

constexpr int kRowHeight = 52;
constexpr int kLogoWidth = 100;

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("aboutDivider"));
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 40); border: none;"));
    return line;
}

// The logo picture on a rounded card. The picture is decoded when the page is first shown, not
// while the program starts with another page in front; its size comes from the file's header.
class LogoCard : public QLabel {
  public:
    explicit LogoCard(QWidget* parent) : QLabel(parent) {
        setObjectName(QStringLiteral("aboutLogo"));
        setAlignment(Qt::AlignCenter);
        const QSize source = pngSize(kPath);
        // Keeps the picture's proportions at the fixed width: a 400 x 300 source gives 100 * 300 /
        // 400 = 75. An unreadable header, or a width of zero that would divide by zero, gives a
        // square of 100 instead.
        const int height = source.isValid() && source.width() > 0
                               ? qRound(qreal(kLogoWidth) * source.height() / source.width())
                               : kLogoWidth;
        setFixedSize(kLogoWidth, height);
    }

  protected:
    void showEvent(QShowEvent* event) override {
        // Only the first show finds no pixmap and decodes; later shows reuse the one set here.
        if (pixmap().isNull()) setPixmap(card());
        QLabel::showEvent(event);
    }

  private:
    static inline const QString kPath = QStringLiteral(":/assets/images/logo.png");

    // Width and height from a PNG's header: asking an image reader loads the format plugins.
    static QSize pngSize(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return {};
        // The 24 bytes hold the 8-byte signature, the 4-byte length and 4-byte type of the first
        // chunk, then width at offset 16 and height at 20, both big-endian.
        const QByteArray head = f.read(24);
        if (head.size() < 24 || !head.startsWith("\x89PNG\r\n\x1a\n") || head.mid(12, 4) != "IHDR")
            return {};
        const auto be32 = [&head](int at) {
            // The quint8 casts keep a byte of 0x80 or more from being sign-extended into the
            // higher bits. Bytes 00 00 01 90 give 256 + 144 = 400.
            return int(quint32(quint8(head[at])) << 24 | quint32(quint8(head[at + 1])) << 16 |
                       quint32(quint8(head[at + 2])) << 8 | quint32(quint8(head[at + 3])));
        };
        return {be32(16), be32(20)};
    }

    // Renders in device pixels so that the logo stays sharp on scaled screens: at a ratio of 2 the
    // 100-wide card is drawn 200 pixels wide and still takes 100 in the layout. If the picture
    // cannot be loaded, the plain card colour is shown.
    QPixmap card() const {
        const QPixmap source(kPath);
        const qreal dpr = devicePixelRatioF();
        QPixmap scaled;
        if (!source.isNull()) {
            scaled = source.scaledToWidth(qRound(kLogoWidth * dpr), Qt::SmoothTransformation);
            scaled.setDevicePixelRatio(dpr);
        }
        const QSize size = this->size();
        QPixmap card(size * dpr);
        card.setDevicePixelRatio(dpr);
        card.fill(Qt::transparent);
        QPainter p(&card);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 20, 20);
        // The clip has to be set before the fill and the picture are drawn; it leaves the corners
        // outside the curve transparent.
        p.setClipPath(clip);
        p.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), customDarkTheme().card);
        if (!scaled.isNull()) p.drawPixmap(0, 0, scaled);
        p.end();
        return card;
    }
};

}  // namespace

AboutRow::AboutRow(QWidget* parent) : QAbstractButton(parent) {
    setAttribute(Qt::WA_Hover);  // repaints on entering and leaving
    const Theme theme = customDarkTheme();
    setObjectName(QStringLiteral("aboutRow"));
    setFont(theme.font(theme.textTheme.subtitle1));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_arrow = new QToolButton(this);
    m_arrow->setObjectName(QStringLiteral("aboutRowArrow"));
    m_arrow->setIcon(Icons::icon(Icons::Line::ChevronRight, Qt::white));
    m_arrow->setIconSize(QSize(24, 24));
    m_arrow->setFixedSize(40, 40);
    m_arrow->setAutoRaise(true);
    m_arrow->setCursor(Qt::PointingHandCursor);
    // The row itself is the keyboard stop; the arrow is for the pointer.
    m_arrow->setFocusPolicy(Qt::NoFocus);
    m_arrow->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 20px; background: transparent; }"
                       "QToolButton:hover { background: rgba(255, 255, 255, 20); }"
                       "QToolButton:pressed { background: rgba(255, 255, 255, 46); }"));
    // The arrow takes the pointer's clicks over its own area, so it passes them on as clicks of
    // the row.
    connect(m_arrow, &QToolButton::clicked, this, &QAbstractButton::click);
}

QSize AboutRow::sizeHint() const {
    // Left margin, text, gap, arrow and right margin: a text 100 wide asks for 16 + 100 + 16 + 40
    // + 8 = 180.
    return {16 + fontMetrics().horizontalAdvance(text()) + 16 + 40 + 8, kRowHeight};
}

void AboutRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), interactionFill(*this));
    p.setPen(Qt::white);
    p.setFont(font());
    // The 48 kept free on the right is the arrow's 40 plus its margin of 8. In a row 360 wide the
    // text may run from 16 to 312, exactly where resizeEvent puts the arrow.
    p.drawText(QRect(16, 0, width() - 16 - 48, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

void AboutRow::keyPressEvent(QKeyEvent* event) {
    // Key_Return is the main key and Key_Enter the keypad's. Other keys go on to the base class,
    // which handles Space.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void AboutRow::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    // Centred vertically: a row 52 high puts the 40-high arrow at y = 6.
    m_arrow->move(width() - 8 - m_arrow->width(), (height() - m_arrow->height()) / 2);
}

// The title is given as a function, not a string, because S looks up the current language each
// time it is called.
About::About(QWidget* parent) : Page([] { return S().About(); }, parent) {
    setObjectName(QStringLiteral("About"));
    UpdateDialog::install();
    m_state = new AboutState(this);
    const Theme theme = customDarkTheme();

    auto* scroll = new QScrollArea(content());
    scroll->setObjectName(QStringLiteral("aboutScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* column = new QWidget;
    column->setAutoFillBackground(false);
    // In place before it is filled: the hidden page then lays out when first shown, and
    // nothing with a style sheet is moved (which would style it again).
    scroll->setWidget(column);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 32, 16, 16);
    layout->setSpacing(0);

    m_logo = new LogoCard(column);
    layout->addWidget(m_logo, 0, Qt::AlignHCenter);
    layout->addSpacing(16);

    m_name = new QLabel(column);
    m_name->setObjectName(QStringLiteral("aboutName"));
    QFont nameFont = theme.font(theme.textTheme.subtitle1);
    nameFont.setPixelSize(18);
    m_name->setFont(nameFont);
    m_name->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_name);
    layout->addSpacing(8);

    m_version = new QLabel(column);
    m_version->setObjectName(QStringLiteral("aboutVersion"));
    m_version->setFont(theme.font(theme.textTheme.bodyText2));
    m_version->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 179);"));
    m_version->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_version);
    layout->addSpacing(32);

    // Rows differ only by their position in m_rows, which the TermsRow, PrivacyRow and UpdateRow
    // indexes rely on. A divider precedes each row but the first, giving two lines for three rows.
    for (int i = 0; i < 3; ++i) {
        if (i > 0) layout->addWidget(divider(column));
        auto* row = new AboutRow(column);
        layout->addWidget(row);
        m_rows << row;
    }
    layout->addStretch(1);
    contentLayout()->addWidget(scroll);

    connect(m_rows[TermsRow], &QAbstractButton::clicked, m_state, &AboutState::openTerms);
    connect(m_rows[PrivacyRow], &QAbstractButton::clicked, m_state, &AboutState::openPrivacy);
    connect(m_rows[UpdateRow], &QAbstractButton::clicked, this,
            [this] { m_state->checkUpdate(this); });
    connect(m_state, &AboutState::changed, this, &About::redraw);

    // Has to come after the rows are made, since it returns early while there are none.
    About::retranslate();
}

QString About::versionText() const {
    return m_version->text();
}

void About::redraw() {
    m_version->setText(m_state->version());
}

// Row texts are set before the loop that copies them to the arrows; the other way round, the
// arrows would keep the previous language.
void About::retranslate() {
    Page::retranslate();
    if (m_rows.isEmpty()) return;
    const S s;
    m_name->setText(s.app_name());
    m_rows[TermsRow]->setText(s.Terms_of_Service());
    m_rows[PrivacyRow]->setText(s.Privacy_Agreement());
    m_rows[UpdateRow]->setText(s.Update());
    // The arrow shows no text of its own; it does what its row says.
    for (AboutRow* row : std::as_const(m_rows)) {
        row->arrow()->setAccessibleName(row->text());
        row->arrow()->setToolTip(row->text());
    }
    redraw();
}
