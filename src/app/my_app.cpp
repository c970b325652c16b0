#include "app/my_app.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/routes.h"
#include "event/feedback.h"
#include "l10n/app_localization_delegate.h"
#include "l10n/current_locale.h"
#include "l10n/s.h"
#include "ui/loading_overlay.h"
#include "ui/navigator.h"
#include "ui/no_browser_dialog.h"
#include "ui/snack_bar_host.h"
#include "ui/theme.h"

namespace {

MyApp* g_instance = nullptr;

MyApp::HomeFactory& homeFactory() {
    static MyApp::HomeFactory factory;
    return factory;
}

// Stands in for the main window frame until one is plugged in through setHomeFactory.
class HomePlaceholder : public QLabel {
  public:
    HomePlaceholder() {
        const Theme theme = customDarkTheme();
        setObjectName(QStringLiteral("homePlaceholder"));
        setAlignment(Qt::AlignCenter);
        setFont(theme.font(theme.textTheme.headline4));
        setAutoFillBackground(true);
        retranslate();
    }

  protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::LanguageChange) retranslate();
        QLabel::changeEvent(event);
    }

  private:
    void retranslate() { setText(S().app_name()); }
};

}  // namespace

MyApp::MyApp(CurrentLocale* locale, ConnectionController* connection, QWidget* parent)
    : QWidget(parent), m_connection(connection) {
    if (!g_instance) g_instance = this;
    setWindowTitle(QStringLiteral("vantiro"));
    setObjectName(QStringLiteral("myApp"));
    setAutoFillBackground(true);
    // A link that no browser can take is offered to copy, whichever screen it came from.
    NoBrowserDialog::install();

    if (!locale) locale = CurrentLocale::instance();
    // The first load happens before any view reads a text.
    AppLocalizationDelegate::apply(locale ? locale->value()
                                          : LocaleId{QStringLiteral("en"), QStringLiteral("US")});
    if (locale) {
        QLocale::setDefault(QLocale(AppLocalizationDelegate::resolve(locale->value()).name()));
        connect(locale, &CurrentLocale::changed, this, &MyApp::applyLocale);
    }

    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("pageStack"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_stack);

    m_navigator = new Navigator(
        m_stack,
        [](const QString& path, QWidget* context) -> Page* {
            const RouteItem* route = findRoute(path);
            return route ? route->builder(context) : nullptr;
        },
        this);
    const HomeFactory& factory = homeFactory();
    QWidget* home = factory ? factory() : nullptr;
    m_navigator->setHome(home ? home : new HomePlaceholder);

    // Later siblings paint above earlier ones: pages, then the overlay, then the message bar.
    m_overlay = new LoadingOverlay(m_stack, this);
    m_snackBar = new SnackBarHost(this);
    m_overlay->raise();
    m_snackBar->raise();
    // In-window dialogs raise themselves when they open; a request made from one must still
    // show its busy layer and its message above it.
    auto keepOnTop = [this] {
        m_overlay->raise();
        m_snackBar->raise();
    };
    connect(&Feedback::instance(), &Feedback::loadingChanged, this, keepOnTop);
    connect(&Feedback::instance(), &Feedback::snackChanged, this, keepOnTop);
}

MyApp::~MyApp() {
    if (g_instance == this) g_instance = nullptr;
}

MyApp::HomeFactory MyApp::currentHomeFactory() {
    return homeFactory();
}

void MyApp::setHomeFactory(HomeFactory factory) {
    homeFactory() = std::move(factory);
}

MyApp* MyApp::instance() {
    return g_instance;
}

Navigator* MyApp::navigator() {
    return g_instance ? g_instance->m_navigator : nullptr;
}

QWidget* MyApp::homeView() const {
    return m_navigator->home();
}

void MyApp::applyLocale(const LocaleId& requested) {
    if (!AppLocalizationDelegate::apply(requested)) return;
    const LocaleId resolved = AppLocalizationDelegate::resolve(requested);
    QLocale::setDefault(QLocale(resolved.name()));
    // Widgets pass a language change on to their children, so one event per window reaches
    // every widget, hidden ones included, before this returns.
    const QWidgetList windows = QApplication::topLevelWidgets();
    QList<QPointer<QWidget>> targets(windows.cbegin(), windows.cend());
    for (const QPointer<QWidget>& w : targets) {
        if (!w) continue;
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(w, &change);
    }
    emit localeApplied(resolved);
}

void MyApp::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_overlay->setGeometry(rect());
    m_snackBar->reposition();
}
