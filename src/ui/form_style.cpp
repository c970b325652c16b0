#include "ui/form_style.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/html_fragment_view.h"

namespace {

const char* kFieldStyle =
    "QLineEdit { background: transparent; color: white; border: none;"
    " border-bottom: 1px solid rgba(255, 255, 255, 179); padding: 6px 0px; font-size: 16px; }"
    "QLineEdit:focus { border-bottom: 2px solid white; padding-bottom: 5px; }";

const char* kOutlinedStyle =
    "QPushButton { color: white; background: transparent; font-size: 15px; font-weight: 500;"
    " border: 1px solid rgba(255, 255, 255, 77); border-radius: 4px; min-height: 38px; }"
    "QPushButton:hover { background: rgba(255, 255, 255, 15); }"
    "QPushButton:focus { border: 1px solid rgba(255, 255, 255, 200); }"
    "QPushButton:pressed { background: rgba(255, 255, 255, 31); }"
    "QPushButton:disabled { color: rgba(255, 255, 255, 97); border-color: rgba(255, 255, 255, "
    "31); }";

}  // namespace

QLabel* FormStyle::caption(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 179); font-size: 12px;"));
    return label;
}

void FormStyle::styleField(QLineEdit* field) {
    field->setStyleSheet(QLatin1String(kFieldStyle));
}

void FormStyle::styleOutlinedButton(QPushButton* button) {
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QLatin1String(kOutlinedStyle));
}

HtmlFragmentView* FormStyle::statementView(QWidget* parent) {
    auto* view = new HtmlFragmentView(parent);
    view->setObjectName(QStringLiteral("statement"));
    view->setTagStyle(QStringLiteral("div"),
                      QStringLiteral("color:#808080; padding:0px; font-size:10px;"));
    QPalette pal = view->palette();
    pal.setColor(QPalette::Link, QColor(0x9F, 0x8C, 0xE8));
    view->setPalette(pal);
    return view;
}
