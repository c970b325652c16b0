#include "ui/form_column.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/form_style.h"
#include "ui/password_field.h"

FormColumn::FormColumn(QScrollArea* scroll, const QString& objectName) {
    m_form = new QWidget;
    m_form->setObjectName(objectName);
    m_form->setAutoFillBackground(false);
    scroll->setWidget(m_form);
    m_layout = new QVBoxLayout(m_form);
    m_layout->setContentsMargins(16, 16, 16, 16);
    m_layout->setSpacing(4);
}

QLineEdit* FormColumn::field(const char* name, QLabel** caption) {
    *caption = FormStyle::caption(m_form);
    auto* edit = new QLineEdit(m_form);
    edit->setObjectName(QLatin1String(name));
    FormStyle::styleField(edit);
    (*caption)->setBuddy(edit);
    return edit;
}

PasswordField* FormColumn::passwordField(const char* name, QLabel** caption) {
    *caption = FormStyle::caption(m_form);
    auto* edit = new PasswordField(m_form);
    edit->setObjectName(QLatin1String(name));
    (*caption)->setBuddy(edit);
    return edit;
}

QPushButton* FormColumn::button(const char* name) {
    auto* button = new QPushButton(m_form);
    button->setObjectName(QLatin1String(name));
    FormStyle::styleOutlinedButton(button);
    return button;
}

void FormColumn::beginRow() {
    if (m_hasRows) m_layout->addSpacing(12);
    m_hasRows = true;
}

void FormColumn::addRow(QLabel* caption, QWidget* field) {
    beginRow();
    m_layout->addWidget(caption);
    m_layout->addWidget(field);
}

void FormColumn::addRow(QLabel* caption, QLayout* row) {
    beginRow();
    m_layout->addWidget(caption);
    m_layout->addLayout(row);
}

void FormColumn::bind(QLineEdit* field, QObject* context, QString* target) {
    QObject::connect(field, &QLineEdit::textChanged, context,
                     [target](const QString& text) { *target = text; });
}

void FormColumn::connectSubmit(const QList<QLineEdit*>& fields, QPushButton* button,
                               QObject* context, const std::function<void()>& submit) {
    for (qsizetype i = 0; i + 1 < fields.size(); ++i) {
        QLineEdit* next = fields.at(i + 1);
        QObject::connect(fields.at(i), &QLineEdit::returnPressed, next,
                         [next] { next->setFocus(Qt::TabFocusReason); });
    }
    if (!fields.isEmpty())
        QObject::connect(fields.last(), &QLineEdit::returnPressed, context, submit);
    QObject::connect(button, &QPushButton::clicked, context, submit);
}

void FormColumn::setTabOrder(const QList<QWidget*>& widgets) {
    QWidget* previous = nullptr;
    for (QWidget* w : widgets) {
        if (!w) continue;
        if (previous) QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

void FormColumn::setCaption(QLabel* caption, QWidget* field, const QString& text) {
    caption->setText(text);
    field->setAccessibleName(text);
}
