/*
 * Shows the recent log in a read-only view that grows in batches. LogState signals that lines have
 * arrived, and the page answers by pulling the lines it has not shown yet and appending them. Copy
 * goes straight to LogState, while Save hands the file chooser a function that yields the text.
 * Words are set in retranslate, apart from the layout, so the page can change language without
 * being rebuilt.
 */
#include "pages/log/log_page.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "base/log_ring.h"
#include "l10n/s.h"
#include "pages/log/log_state.h"
#include "ui/dialog_style.h"
#include "ui/save_file_chooser.h"
#include "ui/theme.h"

LogPage::LogPage(QWidget* parent) : Page([] { return S().Log(); }, parent) {
    setObjectName(QStringLiteral("LogPage"));
    m_state = new LogState(this);
    const Theme theme = customDarkTheme();

    auto* column = new QVBoxLayout;
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);

    m_note = new QLabel(content());
    m_note->setObjectName(QStringLiteral("logNote"));
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    m_note->setFont(theme.font(theme.textTheme.caption));
    m_note->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 179);"));
    column->addWidget(m_note);

    m_view = new QPlainTextEdit(content());
    m_view->setObjectName(QStringLiteral("logText"));
    m_view->setReadOnly(true);
    m_view->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The view holds no more than the ring does, however long it stays open.
    m_view->setMaximumBlockCount(LogRing::kDefaultCapacity);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    m_view->setFont(mono);
    m_view->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: #2E2D39; color: #E6E6EB; border: 1px solid"
                       " rgba(255, 255, 255, 40); border-radius: 6px; padding: 4px; }"));
    column->addWidget(m_view, 1);

    QHBoxLayout* actions = DialogStyle::actionRow();
    actions->setContentsMargins(0, 0, 0, 0);
    m_copy =
        DialogStyle::addAction(content(), actions, QString(), QStringLiteral("#FFFFFF"), "logCopy");
    m_save =
        DialogStyle::addAction(content(), actions, QString(), QStringLiteral("#FFFFFF"), "logSave");
    column->addLayout(actions);
    contentLayout()->addLayout(column);

    connect(m_copy, &QPushButton::clicked, m_state, &LogState::copy);
    connect(m_save, &QPushButton::clicked, this, &LogPage::save);
    connect(m_state, &LogState::changed, this, &LogPage::appendNewLines);
    // Fills the view with what the ring already holds, as the signal tells just of lines that come
    // later.
    appendNewLines();

    // The buttons were made with empty text, so this call has to follow their creation to give
    // them their words.
    LogPage::retranslate();
}

void LogPage::save() {
    const S s;
    LogState* state = m_state;
    // The text is passed as a function, so it is built when the chooser asks for it and not at
    // this point.
    SaveFileChooser::saveAs(
        this, {s.save(), LogState::suggestedFileName(), QStringLiteral("Text (*.txt *.log)")},
        [state] { return state->text().toUtf8(); });
}

void LogPage::appendNewLines() {
    const QStringList lines = m_state->takeNewLines();
    if (lines.isEmpty()) return;
    // Follows the end only while the reader is there, so scrolling back to read stays put.
    QScrollBar* bar = m_view->verticalScrollBar();
    // Read before the append, which can raise the maximum. At 40 of 40, five more lines make the
    // maximum 45 and the bar is moved there; at 30 of 40 it is left at 30.
    const bool atEnd = bar->value() == bar->maximum();
    // One call for the whole batch; each newline still starts a block of its own, so the view's
    // block limit counts log lines.
    m_view->appendPlainText(lines.join(QLatin1Char('\n')));
    if (atEnd) bar->setValue(bar->maximum());
}

void LogPage::retranslate() {
    Page::retranslate();
    if (!m_view) return;
    const S s;
    m_note->setText(s.log_note());
    m_view->setPlaceholderText(s.log_empty());
    m_view->setAccessibleName(s.Log());
    m_copy->setText(s.copy());
    m_save->setText(s.save());
}
