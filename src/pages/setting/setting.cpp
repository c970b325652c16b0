/*
 * Draws the settings list and sends each row's click to a choice dialog, the log page, the browser
 * or the diagnostics dialog. Rows are addressed by their Row value, which is also their index in
 * m_rows, so building, connecting and labelling depend on one shared order. A choice travels from
 * the dialog to SettingState, which applies it, and then the visibility of the tunnel rows is
 * worked out again. For diagnostics the tunnel helper may be asked first; the bundle is then
 * collected, listed, and handed to the file chooser on Save.
 */
#include "pages/setting/setting.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "config/pref_keys.h"
#include "config/preferences.h"
#include "connection/tunnel_helper_client.h"
#include "l10n/s.h"
#include "pages/setting/choice_dialog.h"
#include "ui/interaction_fill.h"
#include "ui/navigator.h"
#include "ui/save_file_chooser.h"
#include "ui/theme.h"

namespace {

constexpr int kRowHeight = 56;

}  // namespace

SettingRow::SettingRow(Icons::Line icon, QWidget* parent)
    : QAbstractButton(parent),
      m_icon(Icons::icon(icon, Qt::white)),
      m_arrow(Icons::icon(Icons::Line::ChevronRight, Qt::white)) {
    setAttribute(Qt::WA_Hover);  // repaints on entering and leaving
    const Theme theme = customDarkTheme();
    setObjectName(QStringLiteral("settingRow"));
    QFont f = theme.font(theme.textTheme.bodyText2);  // size 14
    setFont(f);
    // Focus by Tab as well as by click; keyPressEvent() depends on the row being able to hold it.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Everything but the text adds up to 120. At this width paintEvent() gives the label width - 104,
// which is 16 more than the text needs. The paddings here and the offsets there have to change
// together.
QSize SettingRow::sizeHint() const {
    return {24 + 24 + 16 + fontMetrics().horizontalAdvance(text()) + 16 + 24 + 16, kRowHeight};
}

void SettingRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen 1 wide is centred on its path, so the half-pixel inset makes the left edge cover x
    // from 0 to 1 instead of being cut at the widget's border.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(interactionFill(*this));
    p.setPen(QPen(Qt::white, 1));
    p.drawRoundedRect(frame, 10, 10);

    // Centres the 24-pixel icons: at the row height of 56 both start at y = 16.
    const int iconY = (height() - 24) / 2;
    m_icon.paint(&p, QRect(16, iconY, 24, 24));
    m_arrow.paint(&p, QRect(width() - 16 - 24, iconY, 24, 24));
    p.setPen(Qt::white);
    p.setFont(font());
    // The label starts at 56, after the icon and its gaps, and ends at width - 48, which leaves 8
    // before the arrow at width - 40.
    p.drawText(QRect(16 + 24 + 16, 0, width() - 16 - 24 - 16 - 16 - 24 - 8, height()),
               Qt::AlignVCenter | Qt::AlignLeft, text());
}

// Return and Enter go through click(), so they emit the same clicked signal as the mouse. The
// early return keeps the base class from handling the key as well; other keys, Space among them,
// are left to it.
void SettingRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

Setting::Setting(QWidget* parent) : Page([] { return S().Setting(); }, parent) {
    setObjectName(QStringLiteral("Setting"));
    m_state = new SettingState(this);

    auto* scroll = new QScrollArea(content());
    scroll->setObjectName(QStringLiteral("settingScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Made without a parent because setWidget() below hands it to the scroll area, which then owns
    // it.
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("settingList"));
    list->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(list);  // before it is filled, as on the About page
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    // One icon per Row value, in the order of that enum: the sixth, Power, becomes m_rows[5],
    // which is StartAtLoginRow. A row added to the enum needs its icon at the same position here,
    // or the later rows get the wrong icon, label and action.
    const Icons::Line icons[] = {
        Icons::Line::Language,  Icons::Line::Block,  Icons::Line::Interface, Icons::Line::Block,
        Icons::Line::Interface, Icons::Line::Power,  Icons::Line::Play,      Icons::Line::Bell,
        Icons::Line::Bell,      Icons::Line::Bell,   Icons::Line::Download,  Icons::Line::WebPage,
        Icons::Line::Log,       Icons::Line::Archive};
    for (Icons::Line icon : icons) {
        auto* row = new SettingRow(icon, list);
        column->addWidget(row);
        m_rows << row;
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    column->addStretch(1);
    contentLayout()->addWidget(scroll);

    connect(m_rows[LanguageRow], &QAbstractButton::clicked, this,
            [this] { showChoices(SettingState::Dialog::Language); });
    connect(m_rows[BlockAdsRow], &QAbstractButton::clicked, this,
            [this] { showChoices(SettingState::Dialog::BlockAds); });
    connect(m_rows[InterfaceModeRow], &QAbstractButton::clicked, this,
            [this] { showChoices(SettingState::Dialog::InterfaceMode); });
    connect(m_rows[KillSwitchRow], &QAbstractButton::clicked, this,
            [this] { showChoices(SettingState::Dialog::KillSwitch); });
    connect(m_rows[AllowLocalNetworkRow], &QAbstractButton::clicked, this,
            [this] { showChoices(SettingState::Dialog::AllowLocalNetwork); });
    const std::pair<Row, SettingState::Dialog> switches[] = {
        {StartAtLoginRow, SettingState::Dialog::StartAtLogin},
        {ConnectAtStartRow, SettingState::Dialog::ConnectAtStart},
        {NotifyDroppedRow, SettingState::Dialog::NotifyDropped},
        {NotifyBackRow, SettingState::Dialog::NotifyBack},
        {NotifyExpiryRow, SettingState::Dialog::NotifyExpiry}};
    for (const auto& [row, dialog] : switches) {
        // The init-capture makes a copy of its own; before C++20 a structured binding cannot be
        // captured by its plain name.
        connect(m_rows[row], &QAbstractButton::clicked, this,
                [this, dialog = dialog] { showChoices(dialog); });
    }
    connect(m_rows[OtherPlatformRow], &QAbstractButton::clicked, m_state,
            &SettingState::openOtherPlatforms);
    connect(m_rows[WebsiteRow], &QAbstractButton::clicked, m_state,
            &SettingState::openOfficialWebsite);
    connect(m_rows[LogRow], &QAbstractButton::clicked, this, [this] {
        if (Navigator* nav = navigator()) nav->push(QStringLiteral("/log"));
    });
    connect(m_rows[DiagnosticsRow], &QAbstractButton::clicked, this, &Setting::requestDiagnostics);

    showTunnelRows();
    // Gives the rows their first labels, so it has to come after the loop that fills m_rows.
    Setting::retranslate();
}

// Hidden rows take no space in the layout but stay in m_rows, so the indexes of the rows after
// them do not shift.
void Setting::showTunnelRows() {
    const bool tunnel = SettingState::tunnelMode();
    m_rows[KillSwitchRow]->setVisible(tunnel);
    m_rows[AllowLocalNetworkRow]->setVisible(tunnel);
}

ChoiceDialog* Setting::showChoices(SettingState::Dialog dialog) {
    // The stored value is read now, so the marks follow any change made elsewhere.
    auto* d = new ChoiceDialog(this, m_state->choicesFor(dialog));
    // The choice is applied before the rows are updated, because showTunnelRows() reads the stored
    // mode. Going from 0 to 1 in the interface dialog hides both tunnel rows at once; in the
    // reverse order they would still follow the old mode.
    connect(d, &ChoiceDialog::chosen, m_state, [this, dialog](int value) {
        m_state->choose(dialog, value);
        showTunnelRows();
    });
    // A QPointer, so openDialog() gives null once the dialog is deleted, not a dangling pointer.
    m_dialog = d;
    d->open();
    return d;
}

void Setting::requestDiagnostics() {
    // The preference is an optional, and an empty one compares unequal to 0, so an unset mode
    // takes this direct path just as a stored 1 does.
    if (Preferences::instance().getInt(PrefKeys::SETTING_INTERFACE_MODE) != 0) {
        showDiagnostics();
        return;
    }
    auto* helper = new TunnelHelperClient(this);
    helper->state(this, [this, helper](std::optional<TunnelHelperClient::State> st) {
        // Deferred deletion, since this callback may still be running inside a call of the helper.
        helper->deleteLater();
        // Cleared before the answer is looked at, so a failed query cannot leave an earlier state
        // in the new bundle.
        m_helperState.reset();
        if (st) {
            m_helperState = QStringList{QStringLiteral("tunnel: ") + st->tunnel,
                                        QStringLiteral("kill switch: ") +
                                            QLatin1String(st->killSwitchArmed ? "armed" : "off"),
                                        QStringLiteral("local network allowed: ") +
                                            QLatin1String(st->allowLan ? "yes" : "no")};
        }
        showDiagnostics();
    });
}

DiagnosticsDialog* Setting::showDiagnostics() {
    auto* d = new DiagnosticsDialog(this, DiagnosticsBundle::collect(m_helperState));
    connect(d, &DiagnosticsDialog::saveRequested, this, [this](const DiagnosticsBundle& bundle) {
        // The chooser gets a function that builds the archive, with its own copy of the bundle:
        // the signal's reference may no longer be valid when that function runs.
        SaveFileChooser::saveAs(this,
                                {S().Save_diagnostics(), DiagnosticsBundle::suggestedFileName(),
                                 QStringLiteral("Tar archive (*.tar)")},
                                [bundle] { return bundle.archive(); });
    });
    m_diagnostics = d;
    d->open();
    return d;
}

void Setting::retranslate() {
    Page::retranslate();
    // The lookups below index m_rows directly and would be out of range while it is empty.
    if (m_rows.isEmpty()) return;
    const S s;
    m_rows[LanguageRow]->setText(s.Language_setting());
    m_rows[BlockAdsRow]->setText(s.Block_ads());
    m_rows[InterfaceModeRow]->setText(s.Interface_mode());
    m_rows[KillSwitchRow]->setText(s.Kill_switch());
    m_rows[AllowLocalNetworkRow]->setText(s.Allow_local_network());
    m_rows[StartAtLoginRow]->setText(s.Start_at_login());
    m_rows[ConnectAtStartRow]->setText(s.Connect_at_start());
    m_rows[NotifyDroppedRow]->setText(s.Notify_connection_dropped());
    m_rows[NotifyBackRow]->setText(s.Notify_connection_back());
    m_rows[NotifyExpiryRow]->setText(s.Notify_subscription_ends());
    m_rows[OtherPlatformRow]->setText(s.Download_for_other_platform());
    m_rows[WebsiteRow]->setText(s.Official_website());
    m_rows[LogRow]->setText(s.Log());
    m_rows[DiagnosticsRow]->setText(s.Save_diagnostics());
}
