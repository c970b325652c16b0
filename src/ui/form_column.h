#pragma once

#include <QList>
#include <QString>
#include <functional>

class PasswordField;
class QLabel;
class QLayout;
class QLineEdit;
class QObject;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The plumbing the account forms share (sign-in, sign-up, password reset and change): captioned
// fields in a column inside the page's scroll area, what each field writes, Enter moving on
// from field to field and submitting from the last, and captions that name their fields.
class FormColumn {
  public:
    // Fills `scroll` with the form: 16 px from its edges, 4 px between a caption and its field.
    explicit FormColumn(QScrollArea* scroll, const QString& objectName = QString());

    QWidget* form() const { return m_form; }
    QVBoxLayout* layout() const { return m_layout; }

    // A field in the form look with its caption, which gives it the keyboard on its mnemonic.
    // Both are placed by addRow.
    QLineEdit* field(const char* name, QLabel** caption);
    PasswordField* passwordField(const char* name, QLabel** caption);
    // An outlined full-width button.
    QPushButton* button(const char* name);

    // Places a caption and the field (or row) it captions; rows are 12 px apart.
    void addRow(QLabel* caption, QWidget* field);
    void addRow(QLabel* caption, QLayout* row);

    // `field` writes what is typed into `target`, which outlives it or `context`.
    static void bind(QLineEdit* field, QObject* context, QString* target);
    // Enter in each field moves to the next; in the last, as a press of `button`, runs `submit`.
    static void connectSubmit(const QList<QLineEdit*>& fields, QPushButton* button,
                              QObject* context, const std::function<void()>& submit);
    // Tab goes through `widgets` in order; null ones are left out.
    static void setTabOrder(const QList<QWidget*>& widgets);
    // The caption's text, which is the field's accessible name too.
    static void setCaption(QLabel* caption, QWidget* field, const QString& text);

  private:
    void beginRow();

    QWidget* m_form = nullptr;
    QVBoxLayout* m_layout = nullptr;
    bool m_hasRows = false;
};
