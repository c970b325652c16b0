#include "pages/home/home.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "connection/core_process.h"
#include "connection/traffic_stats.h"
#include "connection/utils.h"
#include "event/feedback.h"
#include "l10n/s.h"
#include "pages/home/connect_button.h"
#include "pages/home/expiry_notice.h"
#include "pages/home/kill_switch_notice.h"
#include "pages/home/line_panel.h"
#include "pages/home/line_selector.h"
#include "pages/home/live_status.h"
#include "ui/home_icons.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/prebuilt_picture.h"
#include "ui/stock_texts.h"
#include "ui/theme.h"

// The picture behind the home content: two thirds of the window high, 80 in from the top-left
// corner, at 90 % opacity. Rendered once per size so a repaint only copies it.
class HomeBackdrop : public QWidget {
  public:
    explicit HomeBackdrop(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("homeBackdrop"));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const int windowHeight = window()->height();
        const qreal dpr = devicePixelRatioF();
        if (m_picture.isNull() || m_windowHeight != windowHeight || m_dpr != dpr) {
            m_windowHeight = windowHeight;
            m_dpr = dpr;
            // The build drew it for the starting window on whole-ratio screens: unpacking that
            // takes a millisecond or two, drawing the SVG about seven in the first frame (its
            // gradient fills Qt spreads over worker threads, and the frame waits for them).
            m_picture = Home::prebuiltBackdropPicture(windowHeight, dpr);
            if (m_picture.isNull()) m_picture = Home::drawnBackdropPicture(windowHeight, dpr);
        }
        if (m_picture.isNull()) return;
        // Kept as an image: a pixmap would copy it, and on a raster screen both draw alike.
        QPainter p(this);
        p.setOpacity(0.9);
        p.drawImage(80, 80, m_picture);
    }

  private:
    QImage m_picture;
    int m_windowHeight = -1;
    qreal m_dpr = 0;
};

namespace {

constexpr auto kBackdropSvg = ":/assets/images/home_background.svg";

// Two thirds of the window high, at the SVG's own proportions.
QSize backdropSize(int windowHeight, const QSizeF& svgSize) {
    const int h = windowHeight * 2 / 3;
    if (h <= 0 || svgSize.height() <= 0) return {};
    return {qRound(svgSize.width() * h / svgSize.height()), h};
}

}  // namespace

QImage Home::drawnBackdropPicture(int windowHeight, qreal dpr) {
    QSvgRenderer svg(QString::fromLatin1(kBackdropSvg));
    const QSize size = backdropSize(windowHeight, svg.defaultSize());
    if (!svg.isValid() || size.isEmpty()) return {};
    QImage picture(size * dpr, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    QPainter pp(&picture);
    svg.render(&pp, QRectF(QPointF(0, 0), QSizeF(size)));
    return picture;
}

QImage Home::prebuiltBackdropPicture(int windowHeight, qreal dpr) {
    if (dpr != 1.0 && dpr != 2.0) return {};
    // The 1x picture is stored unpacked and drawn from the program's own data (no copy of
    // 1.4 MB); the 2x one, four times larger and rarely used at this size, is unpacked.
    QImage picture = PrebuiltPicture::load(
        QStringLiteral(":/assets/prebuilt/home_background@%1x.argb").arg(int(dpr)), dpr);
    // Only a picture drawn for this window's height.
    if (picture.height() != int(windowHeight * 2 / 3 * dpr)) return {};
    return picture;
}

namespace {

// The title bar's mode drop-down is drawn by hand: a style sheet on it would bring it under the
// style-sheet engine and build its list before the first frame. The list keeps a sheet, set on
// its first opening together with a plain list view, which lets the sheet reach the item rows.
class ModeComboBox : public QComboBox {
  public:
    static constexpr int kPaddingX = 6;
    static constexpr int kPaddingY = 4;
    static constexpr int kArrowWidth = 16;  // an empty strip where the style would draw an arrow
    static constexpr int kTextMargin = 1;   // the margin QComboBox keeps around its text
    static constexpr int kMinTextHeight = 14;

    explicit ModeComboBox(QWidget* parent) : QComboBox(parent) { setAttribute(Qt::WA_Hover); }

    // As wide as the widest mode, so that the title bar does not move when the mode changes;
    // measured as QComboBox measures its items.
    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        int widest = 0;
        for (int i = 0; i < count(); ++i)
            widest = std::max(widest, fm.boundingRect(itemText(i)).width());
        return QSize(widest + 2 * (kPaddingX + kTextMargin) + kArrowWidth,
                     std::max(fm.height(), kMinTextHeight) + 2 * (kPaddingY + kTextMargin));
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

    void showPopup() override {
        if (!m_styledView) {
            m_styledView = true;
            setView(new QListView(this));
            view()->parentWidget()->setStyleSheet(QStringLiteral(
                "QAbstractItemView { background: #2E2D3A; color: white; border: none;"
                " selection-background-color: #2570FC; outline: none; }"
                "QAbstractItemView::item { min-height: 28px; padding: 0 8px; }"));
        }
        QComboBox::showPopup();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (hasFocus() || underMouse()) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 20));
            p.drawRoundedRect(QRectF(rect()), 4, 4);
        }
        p.setPen(Qt::white);
        p.drawText(rect().adjusted(kPaddingX, kPaddingY, -kPaddingX - kArrowWidth, -kPaddingY),
                   Qt::AlignLeft | Qt::AlignVCenter, currentText());
    }

  private:
    bool m_styledView = false;
};

}  // namespace

Home::Home(HomeState* state, QWidget* parent)
    : Page([] { return S().app_name(); }, parent), m_state(state) {
    setObjectName(QStringLiteral("Home"));

    buildTitleBar();

    m_backdrop = new HomeBackdrop(content());
    contentLayout()->addWidget(m_backdrop, 1);

    m_selector = new LineSelector(m_backdrop);
    m_connect = new ConnectButton(m_backdrop);
    m_live = new LiveStatus(m_backdrop);
    m_probe = new TrafficProbe(this);
    m_live->setQuery([this](auto done) {
        m_probe->query(m_state->controller().core().trafficEndpoint(), std::move(done));
    });
    // The glow reaches 25 beyond the disc; the visible gap between selector and disc is 30.
    // A space as tall as the live status above the selector keeps the control where it was.
    m_column = new QVBoxLayout(m_backdrop);
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(0);
    m_column->addStretch(1);
    m_column->addSpacing(m_live->sizeHint().height());
    m_column->addWidget(m_selector, 0, Qt::AlignHCenter);
    m_column->addSpacing(30 - (ConnectButton::kGlowRadius - ConnectButton::kDiameter / 2));
    m_column->addWidget(m_connect, 0, Qt::AlignHCenter);
    m_column->addWidget(m_live);
    m_column->addStretch(1);

    connect(m_connect, &ConnectButton::clicked, this, &Home::onConnectTapped);
    connect(m_selector, &LineSelector::clicked, this, &Home::onSelectorTapped);
    connect(m_state, &HomeState::changed, this, &Home::redraw);
    connect(m_state, &HomeState::latencyChanged, this, &Home::redrawLatency);

    setTabOrder(m_networkCheck, m_mode);
    setTabOrder(m_mode, m_selector);
    setTabOrder(m_selector, m_connect);
    retranslate();
}

Home::Home(ConnectionController& controller, QWidget* parent)
    : Home(new HomeState(controller), parent) {
    m_state->setParent(this);
}

Home::~Home() {
    // States handed in live on; one made here goes with the page.
    if (m_state->parent() == this) m_state->dispose();
}

LinePanel* Home::linePanel() {
    if (m_panel) return m_panel;
    m_panel = new LinePanel(this);
    connect(m_panel, &LinePanel::refreshRequested, this, [this] {
        // The overlay goes away with the answer, so only when there will be a request.
        if (Utils::islogin()) Feedback::instance().showLoading();
        m_state->initLines();
    });
    connect(m_panel, &LinePanel::closeRequested, m_panel, &LinePanel::close);
    // Figures are taken while the panel is open, each line at most once a minute.
    connect(m_panel, &LinePanel::openChanged, m_state, &HomeState::setLinePanelOpen);
    connect(m_panel, &LinePanel::lineChosen, this, [this](const QString& lid, const QString& name) {
        m_panel->close();
        m_state->selectLine(lid, name);
    });
    m_panel->setLines(m_state->lines(), m_state->selectedLid());
    redrawLatency();
    m_panel->relayout();
    return m_panel;
}

void Home::buildTitleBar() {
    const Theme theme = customDarkTheme();
    if (auto* title = titleBar()->findChild<QLabel*>(QStringLiteral("pageTitle"))) {
        title->setAlignment(Qt::AlignCenter);
        title->setFont(theme.font({theme.textTheme.headline6.pixelSize, QFont::DemiBold}));
    }
    // Made inside their final container: moving a widget that has a style sheet restyles it.
    m_titleActions = new QWidget(titleBar());
    m_networkCheck = new QToolButton(m_titleActions);
    m_networkCheck->setObjectName(QStringLiteral("networkCheck"));
    m_networkCheck->setIcon(Icons::icon(Icons::Home::NetworkCheck, theme.icon, 16));
    m_networkCheck->setIconSize(QSize(16, 16));
    m_networkCheck->setFixedSize(32, 32);
    m_networkCheck->setAutoRaise(true);
    m_networkCheck->setCursor(Qt::PointingHandCursor);
    connect(m_networkCheck, &QToolButton::clicked, this, &Home::runNetworkCheck);

    m_mode = new ModeComboBox(m_titleActions);
    m_mode->setObjectName(QStringLiteral("connectionMode"));
    m_mode->setCursor(Qt::PointingHandCursor);
    m_mode->addItem(QString(), QStringLiteral("auto"));
    m_mode->addItem(QString(), QStringLiteral("global"));
    connect(m_mode, &QComboBox::activated, this, [this](int index) {
        m_state->selectConnectionMode(m_mode->itemData(index).toString());
    });

    auto* actions = new QHBoxLayout(m_titleActions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(20);
    actions->addWidget(m_networkCheck);
    actions->addWidget(m_mode);

    // An empty twin of the actions at the leading edge keeps the title in the true centre.
    m_titleBalance = new QWidget(titleBar());
    auto* bar = qobject_cast<QHBoxLayout*>(titleBar()->layout());
    bar->insertWidget(bar->indexOf(backButton()) + 1, m_titleBalance);
    bar->addWidget(m_titleActions);
}

QColor Home::statusColor(HomeState::Status status) {
    switch (status) {
        case HomeState::Connected:
            return QColor(0x25, 0x70, 0xFC);
        case HomeState::Connecting:
        case HomeState::Disconnecting:
            return QColor(0x60, 0x7D, 0x8B);  // blue-grey
        case HomeState::Disconnected:
            break;
    }
    return QColor(0x9E, 0x9E, 0x9E);  // grey
}

QString Home::statusLabel(HomeState::Status status) {
    switch (status) {
        case HomeState::Connected:
            return S().Connected();
        case HomeState::Connecting:
            return S().Connecting();
        case HomeState::Disconnecting:
            return S().Disconnecting();
        case HomeState::Disconnected:
            break;
    }
    return S().Disconnected();
}

void Home::retranslate() {
    Page::retranslate();
    if (!m_mode) return;  // the base constructor runs this before the page is built
    m_networkCheck->setAccessibleName(StockTexts::networkCheck());
    m_networkCheck->setToolTip(StockTexts::networkCheck());
    m_mode->setItemText(0, S().Auto());
    m_mode->setItemText(1, S().Global());
    m_mode->setAccessibleName(StockTexts::connectionMode());
    m_mode->updateGeometry();
    m_mode->adjustSize();
    m_titleBalance->setFixedWidth(m_titleActions->sizeHint().width());
    m_live->retranslate();
    redraw();
}

void Home::redraw() {
    const HomeState::Status status = m_state->status();
    const bool transitional = status == HomeState::Connecting || status == HomeState::Disconnecting;
    m_connect->setAppearance(statusColor(status), statusLabel(status), transitional);
    m_live->setConnectedSince(m_state->connectedSince());
    m_selector->setLineText(m_state->selectedName().value_or(S().select_line()));
    const int modeIndex = m_mode->findData(m_state->mode());
    if (modeIndex >= 0 && modeIndex != m_mode->currentIndex()) m_mode->setCurrentIndex(modeIndex);
    // The list moves nothing when the lines and the selection are what it shows already.
    if (m_panel) m_panel->setLines(m_state->lines(), m_state->selectedLid());
    redrawLatency();

    if (m_state->expiry() != HomeState::Expiry::None && !m_expiryNotice) {
        m_expiryNotice = new ExpiryNotice(m_backdrop);
        connect(m_expiryNotice, &ExpiryNotice::renewalRequested, this, &Home::renewalRequested);
        m_column->insertWidget(0, m_expiryNotice, 0, Qt::AlignHCenter);
        setTabOrder(m_mode, m_expiryNotice->renewalButton());
        setTabOrder(m_expiryNotice->renewalButton(), m_selector);
    }
    if (m_expiryNotice) m_expiryNotice->setExpiry(m_state->expiry(), m_state->expiredAt());

    const bool blocked = m_state->blockedByKillSwitch();
    if (blocked && !m_killSwitchNotice) {
        m_killSwitchNotice = new KillSwitchNotice(m_backdrop);
        connect(m_killSwitchNotice, &KillSwitchNotice::reconnectRequested, m_state,
                &HomeState::startVPN);
        connect(m_killSwitchNotice, &KillSwitchNotice::disconnectRequested, m_state,
                &HomeState::stopVPN);
        m_column->insertWidget(0, m_killSwitchNotice, 0, Qt::AlignHCenter);
    }
    if (m_killSwitchNotice) m_killSwitchNotice->setVisible(blocked);
}

void Home::redrawLatency() {
    if (m_panel) m_panel->setLatencies(m_state->latencyShown(), m_state->latencies());
}

void Home::showEvent(QShowEvent* event) {
    Page::showEvent(event);
    // Nothing announces a token the service refused, nor the passing of time while hidden.
    m_state->updateExpiry();
}

void Home::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    if (m_panel) m_panel->relayout();
}

void Home::onConnectTapped() {
    switch (m_state->status()) {
        case HomeState::Disconnected:
            m_state->startVPN();
            break;
        case HomeState::Connected:
            m_state->stopVPN();
            break;
        case HomeState::Connecting:
        case HomeState::Disconnecting:
            break;  // a transition is under way; it ends by itself
    }
}

void Home::onSelectorTapped() {
    if (!Utils::islogin()) {
        if (Navigator* nav = Navigator::of(this)) nav->push(QStringLiteral("/sign_in"));
        return;
    }
    if (m_state->lines().isEmpty()) {
        Feedback::instance().showLoading();
        m_state->initLines();
    }
    linePanel()->open();
}

void Home::runNetworkCheck() {
    Feedback::instance().showLoading();
    Utils::testConnection([](int ms) {
        Feedback& feedback = Feedback::instance();
        feedback.dismissLoading();
        feedback.snack(ms < 1 ? S().network_test_error() : S().network_test_ok());
    });
}
