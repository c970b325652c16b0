/*
 * Builds the card that lists a bundle's members and offers Cancel and Save. The constructor takes
 * over a bundle that is already collected, adds the texts, then one label per member, then the two
 * buttons. Labels and signal both draw on m_bundle, so nothing is read again between listing and
 * saving; the writing itself is left to the receiver of saveRequested.
 */
#include "pages/setting/diagnostics_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "l10n/s.h"
#include "ui/dialog_style.h"
#include "ui/theme.h"

DiagnosticsDialog::DiagnosticsDialog(QWidget* anchor, DiagnosticsBundle bundle)
    : ModalOverlay(anchor), m_bundle(std::move(bundle)) {
    setObjectName(QStringLiteral("diagnosticsDialog"));
    const Theme theme = customDarkTheme();
    const S s;
    card()->setMinimumWidth(360);
    card()->setAccessibleName(s.Save_diagnostics());

    DialogStyle::addText(card(), cardLayout(), s.Save_diagnostics(),
                         theme.font(theme.textTheme.headline6), "diagnosticsTitle");
    QLabel* intro = DialogStyle::addText(card(), cardLayout(), s.diagnostics_intro(),
                                         theme.font(theme.textTheme.bodyText2), "diagnosticsIntro");
    intro->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 179);"));
    intro->setMaximumWidth(DialogStyle::kTextWidth);

    // What is listed is what is written: the lines come from the bundle itself.
    for (const DiagnosticsBundle::Member& m : m_bundle.members()) {
        // Keeps what follows the last slash: "folder/about.txt" is shown as "about.txt", and a
        // name without a slash stays whole.
        const QString file = m.name.section(QLatin1Char('/'), -1);
        // The two-argument arg() fills both places in one pass, so a "%2" inside a file name is
        // not replaced.
        const QString line = QStringLiteral("•  %1  —  %2").arg(file, m.description);
        QLabel* entry = DialogStyle::addText(
            card(), cardLayout(), line, theme.font(theme.textTheme.bodyText2), "diagnosticsEntry");
        entry->setContentsMargins(32, 0, 24, 6);
        // Appended in member order, so entries().at(i) describes members().at(i).
        m_entries << entry;
    }

    QHBoxLayout* actions = DialogStyle::actionRow(10);
    m_cancel = DialogStyle::addAction(card(), actions, s.cancel(), QStringLiteral("#FFFFFF"),
                                      "diagnosticsCancel");
    m_save = DialogStyle::addAction(card(), actions, s.save(), QStringLiteral("#2570FC"),
                                    "diagnosticsSave");
    cardLayout()->addLayout(actions);

    connect(m_cancel, &QPushButton::clicked, this, &DiagnosticsDialog::dismiss);
    connect(m_save, &QPushButton::clicked, this, [this] {
        // The dialog goes first; the bundle travels with the signal, not with the dialog.
        const DiagnosticsBundle listed = m_bundle;
        finish();
        emit saveRequested(listed);
    });
}
