/*
 * Shows a list of devices as rows and passes each row's delete request to the state. The page
 * never edits the list itself: the state announces a change, and redraw() compares its list with
 * the one last shown and rebuilds all rows if they differ. Rows carry their own texts, so a change
 * of language is passed on to each.
 */
#include "pages/devices/devices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "l10n/s.h"
#include "pages/devices/devices_state.h"
#include "ui/icons.h"
#include "ui/stock_texts.h"
#include "ui/svg_icon.h"
#include "ui/theme.h"

// The match is exact and case-sensitive: "win" has an icon, "Win" or "linux" gives an empty string
// and the row is built without one.
QString DeviceEntry::iconFor(const QString& os) {
    if (os == QLatin1String("win")) return QStringLiteral("material/laptop_windows");
    if (os == QLatin1String("darwin")) return QStringLiteral("material/laptop_mac");
    if (os == QLatin1String("ios")) return QStringLiteral("mdi/apple");
    if (os == QLatin1String("android")) return QStringLiteral("material/android");
    return QString();
}

DeviceEntry::DeviceEntry(const Device& device, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("deviceEntry"));
    // Bound to the object name because QLabel is a QFrame too: a rule for the bare type would draw
    // the border around the icon and name as well.
    setStyleSheet(QStringLiteral("#deviceEntry { border: 1px solid white; border-radius: 10px; }"));
    const Theme theme = customDarkTheme();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(12);

    const QString icon = iconFor(device.os.value_or(QString()));
    if (!icon.isEmpty()) {
        m_icon = new QLabel(this);
        m_icon->setObjectName(QStringLiteral("deviceIcon"));
        m_icon->setPixmap(Icons::pixmap(icon, Qt::white, 24, devicePixelRatioF()));
        row->addWidget(m_icon);
    }
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("deviceName"));
    // Without this QLabel guesses the format, and a device named "<b>x</b>" would lose its tags
    // and turn bold.
    m_name->setTextFormat(Qt::PlainText);
    m_name->setText(device.name.value_or(QString()));
    m_name->setFont(theme.font({14, QFont::Normal}));
    row->addWidget(m_name, 1);

    m_delete = new QToolButton(this);
    m_delete->setObjectName(QStringLiteral("deviceDelete"));
    m_delete->setIcon(Icons::icon(QStringLiteral("material/delete"), Qt::white, 24));
    m_delete->setIconSize(QSize(24, 24));
    // The 20px radius in the style below is half of this size, which makes the highlight a circle;
    // change both together.
    m_delete->setFixedSize(40, 40);
    m_delete->setAutoRaise(true);
    m_delete->setCursor(Qt::PointingHandCursor);
    m_delete->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 20px; }"
                       "QToolButton:hover { background: rgba(255, 255, 255, 20); }"
                       "QToolButton:focus { background: rgba(255, 255, 255, 31); }"
                       "QToolButton:pressed { background: rgba(255, 255, 255, 46); }"));
    row->addWidget(m_delete);
    // Copied into the handler, since the device reference need not outlive the constructor.
    const QString did = device.did.value_or(QString());
    connect(m_delete, &QToolButton::clicked, this, [this, did] { emit deleteRequested(did); });
    retranslate();
}

void DeviceEntry::retranslate() {
    // The name tells screen-reader users which of several trash buttons this is.
    const QString name = StockTexts::deleteDevice();
    m_delete->setAccessibleName(
        m_name->text().isEmpty() ? name : name + QStringLiteral(": ") + m_name->text());
    m_delete->setToolTip(name);
}

Devices::Devices(QWidget* parent, DevicesState* state)
    : Page([] { return S().Devices(); }, parent), m_state(state) {
    setObjectName(QStringLiteral("Devices"));
    if (!m_state) m_state = new DevicesState(this);

    QScrollArea* scroll = addScrollArea(QStringLiteral("devicesScroll"));
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("devicesList"));
    list->setAutoFillBackground(false);
    scroll->setWidget(list);
    auto* outer = new QVBoxLayout(list);
    outer->setContentsMargins(20, 20, 20, 20);
    outer->setSpacing(0);
    // Rows get a layout of their own so that they can be appended at any time and still stay above
    // the stretch that pushes them to the top.
    m_column = new QVBoxLayout;
    m_column->setSpacing(10);
    outer->addLayout(m_column);
    outer->addStretch(1);

    connect(m_state, &DevicesState::changed, this, &Devices::redraw);
    // The state may have loaded its stored list in its constructor, before the connection above
    // existed, so the first drawing is done by hand.
    redraw();
}

void Devices::redraw() {
    if (m_state->devices() == m_shown && m_entries.size() == m_shown.size()) return;
    // Rows are deleted at once, not through deleteLater(), so this must not run from inside a
    // row's own signal. Deleting a widget also takes it out of the layout.
    qDeleteAll(m_entries);
    m_entries.clear();
    m_shown = m_state->devices();
    for (const Device& d : m_shown) {
        // Created without a parent; adding it to the column gives it one.
        auto* entry = new DeviceEntry(d);
        connect(entry, &DeviceEntry::deleteRequested, m_state, &DevicesState::deleteDevices);
        m_column->addWidget(entry);
        m_entries << entry;
    }
}

void Devices::retranslate() {
    Page::retranslate();
    for (DeviceEntry* e : m_entries) e->retranslate();
}
