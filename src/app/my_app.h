#pragma once

#include <QWidget>
#include <functional>

#include "l10n/locale_id.h"

class ConnectionController;
class CurrentLocale;
class LoadingOverlay;
class Navigator;
class QStackedWidget;
class SnackBarHost;

// The root view: the window that holds the home view and the pages pushed over it, with the
// loading overlay and the message bar above every page. It listens to the locale holder and
// switches every text of the program when the resolved locale changes.
class MyApp : public QWidget {
    Q_OBJECT
  public:
    using HomeFactory = std::function<QWidget*()>;

    // Uses the holder created by main when none is given. `connection` is the run's connection
    // controller, which outlives the root view (none in tests that open no home page).
    explicit MyApp(CurrentLocale* locale = nullptr, ConnectionController* connection = nullptr,
                   QWidget* parent = nullptr);
    ~MyApp() override;

    // The builder of the home view for root views created afterwards; nullptr restores the
    // built-in placeholder.
    static void setHomeFactory(HomeFactory factory);
    static HomeFactory currentHomeFactory();

    // The running root view and its navigator; nullptr when none exists.
    static MyApp* instance();
    static Navigator* navigator();

    Navigator* pageNavigator() const { return m_navigator; }
    ConnectionController* connection() const { return m_connection; }
    QWidget* homeView() const;
    LoadingOverlay* loadingOverlay() const { return m_overlay; }
    SnackBarHost* snackBarHost() const { return m_snackBar; }

  signals:
    // Every widget has seen the language change for `resolved`.
    void localeApplied(const LocaleId& resolved);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void applyLocale(const LocaleId& requested);

    ConnectionController* m_connection = nullptr;
    QStackedWidget* m_stack = nullptr;
    Navigator* m_navigator = nullptr;
    LoadingOverlay* m_overlay = nullptr;
    SnackBarHost* m_snackBar = nullptr;
};
