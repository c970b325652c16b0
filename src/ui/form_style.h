#pragma once

class HtmlFragmentView;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The look shared by the account forms (sign-in, sign-up, password reset and change): white
// underlined fields with a caption above, outlined full-width buttons, and the grey statement.
namespace FormStyle {

QLabel* caption(QWidget* parent);
void styleField(QLineEdit* field);
void styleOutlinedButton(QPushButton* button);
// The sign-in statement's view: every div grey, unpadded, 10 px; links in the accent colour.
// The caller sets the fragment (it follows the language).
HtmlFragmentView* statementView(QWidget* parent);

}  // namespace FormStyle
