#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <optional>

#include "pages/setting/choice_dialog.h"
#include "pages/setting/diagnostics_dialog.h"
#include "pages/setting/setting_state.h"
#include "ui/icons.h"
#include "ui/line_icons.h"
#include "ui/page.h"

// A framed row of the settings list: leading icon, label and a trailing arrow.
class SettingRow : public QAbstractButton {
    Q_OBJECT
  public:
    SettingRow(Icons::Line icon, QWidget* parent);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QIcon m_icon;
    QIcon m_arrow;
};

// The settings screen: language, block ads, interface mode, (in the tunnel mode) the kill switch
// with its local-network exception, the start at login and the connect at start, and the three
// desktop notifications through choice dialogs; two pages of the download site in the browser,
// the recent log and a diagnostics bundle.
class Setting : public Page {
    Q_OBJECT
  public:
    enum Row {
        LanguageRow,
        BlockAdsRow,
        InterfaceModeRow,
        KillSwitchRow,  // this and the next: shown in the adapter tunnel mode only
        AllowLocalNetworkRow,
        StartAtLoginRow,
        ConnectAtStartRow,
        NotifyDroppedRow,  // this and the next two: one desktop notification each
        NotifyBackRow,
        NotifyExpiryRow,
        OtherPlatformRow,
        WebsiteRow,
        LogRow,
        DiagnosticsRow
    };

    explicit Setting(QWidget* parent = nullptr);

    SettingState* state() const { return m_state; }
    SettingRow* row(Row which) const { return m_rows.at(which); }
    // The choice dialog now open, if any.
    ChoiceDialog* openDialog() const { return m_dialog; }

    // Opens the dialog for one of the three settings.
    ChoiceDialog* showChoices(SettingState::Dialog dialog);
    // Lists what a diagnostics bundle taken now holds; Save there asks where to write it.
    // In the tunnel mode the helper's state is asked first, then the dialog opens.
    void requestDiagnostics();
    DiagnosticsDialog* showDiagnostics();
    DiagnosticsDialog* diagnosticsDialog() const { return m_diagnostics; }

  protected:
    void retranslate() override;

  private:
    void showTunnelRows();

    SettingState* m_state = nullptr;
    QList<SettingRow*> m_rows;
    QPointer<ChoiceDialog> m_dialog;
    QPointer<DiagnosticsDialog> m_diagnostics;
    std::optional<QStringList> m_helperState;  // as last asked, for the diagnostics
};
