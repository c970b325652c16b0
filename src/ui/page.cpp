/*
 * Builds the frame that pages share: a title bar of fixed height over a content widget in one
 * column, with a shadow laid across the seam when the theme has an elevation. The title and the
 * arrow's names are set in retranslate(), which runs at the end of construction and again on a
 * LanguageChange event. The arrow only emits backRequested, which the Navigator answers when it
 * has pushed the page; closeSelf() looks up the navigator and pops directly.
 */
#include "ui/page.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/stock_texts.h"
#include "ui/theme.h"

namespace {

constexpr int kTitleBarHeight = 56;

// The title bar's elevation: a soft shadow falling onto the top of the content.
class ElevationShadow : public QWidget {
  public:
    explicit ElevationShadow(QWidget* parent) : QWidget(parent) {
        // The strip lies over the top of the content, so clicks there have to pass through to the
        // widgets beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        // Black fades from alpha 90 of 255, about 35 percent, at the upper edge to nothing at the
        // lower one.
        g.setColorAt(0, QColor(0, 0, 0, 90));
        g.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(rect(), g);
    }
};

}  // namespace

Page::Page(TitleSource title, QWidget* parent) : QWidget(parent), m_title(std::move(title)) {
    const Theme theme = customDarkTheme();
    // A plain QWidget does not paint its Window colour without this, and whatever lies behind the
    // page would show.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.scaffoldBackground);
    setPalette(pal);

    m_titleBar = new QWidget(this);
    m_titleBar->setObjectName(QStringLiteral("pageTitleBar"));
    m_titleBar->setFixedHeight(kTitleBarHeight);
    m_titleBar->setAutoFillBackground(true);
    QPalette barPal = m_titleBar->palette();
    barPal.setColor(QPalette::Window, theme.appBarBackground);
    m_titleBar->setPalette(barPal);

    m_back = new QToolButton(m_titleBar);
    m_back->setObjectName(QStringLiteral("pageBack"));
    m_back->setIconSize(QSize(24, 24));
    m_back->setFixedSize(40, 40);
    m_back->setAutoRaise(true);
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->hide();
    connect(m_back, &QToolButton::clicked, this, &Page::backRequested);

    m_titleLabel = new QLabel(m_titleBar);
    m_titleLabel->setObjectName(QStringLiteral("pageTitle"));
    m_titleLabel->setFont(theme.font(theme.textTheme.headline6));

    auto* bar = new QHBoxLayout(m_titleBar);
    bar->setContentsMargins(8, 0, 16, 0);
    bar->setSpacing(16);
    bar->addWidget(m_back);
    bar->addWidget(m_titleLabel, 1);

    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("pageContent"));
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_titleBar);
    column->addWidget(m_content, 1);

    if (theme.appBarElevation > 0) {
        // Left out of the column layout so that it can overlap the content; resizeEvent() gives it
        // its place and size.
        m_shadow = new ElevationShadow(this);
        m_shadow->raise();
    }
    setBackVisible(false);
    // An override cannot run from here, as the derived part of the object does not exist yet, so
    // the call names the base version outright.
    Page::retranslate();
}

QString Page::titleText() const {
    return m_titleLabel->text();
}

void Page::setBackVisible(bool visible) {
    // Most pages never show the arrow; it is drawn and styled when one first does.
    if (visible && m_back->icon().isNull()) {
        // The null icon doubles as the mark that the arrow has not been styled, so this block is
        // entered once and later calls only switch the visibility.
        m_back->setIcon(Icons::backArrow(customDarkTheme().icon));
        m_back->setStyleSheet(QStringLiteral(
            "QToolButton { border: none; border-radius: 20px; background: transparent; }"
            "QToolButton:hover { background: rgba(255, 255, 255, 20); }"
            "QToolButton:focus { background: rgba(255, 255, 255, 31); }"
            "QToolButton:pressed { background: rgba(255, 255, 255, 46); }"));
    }
    m_back->setVisible(visible);
    // Without the arrow the title keeps the usual 16 px inset from the leading edge.
    if (auto* bar = qobject_cast<QHBoxLayout*>(m_titleBar->layout())) {
        // With the arrow the title starts at 8 + 40 + 16 = 64 px: margin, button, spacing. A
        // hidden button takes no room in the layout, so without it the margin alone sets the
        // start, at 16.
        bar->setContentsMargins(visible ? 8 : 16, 0, 16, 0);
    }
}

bool Page::backVisible() const {
    // isHidden() tells whether the button itself was hidden. isVisible() would also be false while
    // the page is not on screen, as when a page has been built but not yet shown.
    return !m_back->isHidden();
}

void Page::retranslate() {
    m_titleLabel->setText(m_title ? m_title() : QString());
    m_back->setAccessibleName(StockTexts::back());
    m_back->setToolTip(StockTexts::back());
}

void Page::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void Page::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_shadow) {
        // A strip 4 px high that starts right below the title bar, at y = 56.
        m_shadow->setGeometry(0, kTitleBarHeight, width(), 4);
        m_shadow->raise();
    }
}

QScrollArea* Page::addScrollArea(const QString& objectName) {
    auto* scroll = new QScrollArea(content());
    if (!objectName.isEmpty()) scroll->setObjectName(objectName);
    // The inner widget follows the viewport's width; with the horizontal bar off, anything wider
    // is cut at the edge.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Leaves the page's own background showing through the viewport.
    scroll->viewport()->setAutoFillBackground(false);
    contentLayout()->addWidget(scroll);
    return scroll;
}

void Page::closeSelf() {
    Navigator* nav = navigator();
    if (nav && nav->top() == this) nav->pop();
}

Navigator* Page::navigator() const {
    return Navigator::of(this);
}

void Page::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The QPointer is null when no field was named or when the field was deleted before the page
    // first appeared.
    if (m_firstFocus) {
        m_firstFocus->setFocus(Qt::OtherFocusReason);
        m_firstFocus = nullptr;  // only the first time
    }
}
