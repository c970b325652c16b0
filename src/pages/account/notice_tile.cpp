#include "pages/account/notice_tile.h"

#include <QFrame>
#include <QVBoxLayout>

#include "pages/account/text_icon_row.h"
#include "ui/html_fragment_view.h"
#include "ui/theme.h"

NoticeTile::NoticeTile(const QString& title, const QString& html, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("noticeTile"));
    const Theme theme = customDarkTheme();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    m_header = new TextIconRow(QStringLiteral("material/expand_more"), 48, this);
    m_header->setObjectName(QStringLiteral("noticeHeader"));
    m_header->setCheckable(true);
    m_header->setText(title);
    m_header->setFont(theme.font({12, QFont::Normal}));
    column->addWidget(m_header);

    m_box = new QFrame(this);
    m_box->setObjectName(QStringLiteral("noticeBox"));
    m_box->setStyleSheet(
        QStringLiteral("#noticeBox { background: rgba(255, 255, 255, 31); border: 1px solid black;"
                       " border-radius: 4px; }"));
    auto* inner = new QVBoxLayout(m_box);
    inner->setContentsMargins(15, 15, 15, 15);
    m_text = new HtmlFragmentView(m_box);
    m_text->setObjectName(QStringLiteral("noticeText"));
    m_text->setFragment(html);
    inner->addWidget(m_text);
    column->addWidget(m_box);
    m_box->hide();

    connect(m_header, &QAbstractButton::toggled, m_box, &QWidget::setVisible);
}

bool NoticeTile::expanded() const {
    return m_header->isChecked();
}

void NoticeTile::setExpanded(bool on) {
    m_header->setChecked(on);
}
