#pragma once

#include <QAbstractButton>
#include <QList>

#include "pages/setting/setting_state.h"
#include "ui/modal_overlay.h"

class QLabel;

// One option of a choice dialog: an optional radio mark and the label.
class ChoiceOption : public QAbstractButton {
    Q_OBJECT
  public:
    ChoiceOption(const SettingState::Option& option, bool radioMark, bool marked, QWidget* parent);

    int value() const { return m_value; }
    bool hasRadioMark() const { return m_radioMark; }
    bool marked() const { return m_radioMark && isChecked(); }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The mark shows the stored value; a click chooses, it does not toggle.
    void nextCheckState() override {}

  private:
    int m_value;
    bool m_radioMark;
};

// A simple choice dialog: a title and a list of options. Choosing an option closes it with the
// option's value; Escape or a click beside it closes it without a choice.
class ChoiceDialog : public ModalOverlay {
    Q_OBJECT
  public:
    ChoiceDialog(QWidget* anchor, const SettingState::Choices& choices);

    QString title() const;
    const QList<ChoiceOption*>& options() const { return m_options; }

  signals:
    void chosen(int value);

  private:
    QLabel* m_title = nullptr;
    QList<ChoiceOption*> m_options;
};
