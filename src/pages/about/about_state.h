#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

// The About screen's data and operations: the version line, the two website pages and the
// update check on request.
class AboutState : public QObject {
    Q_OBJECT
  public:
    explicit AboutState(QObject* parent = nullptr);

    // "-" until initAppInfo has run, then the dotted version name.
    QString version() const { return m_version; }
    // Reads the version name; creation schedules it for the next event-loop turn.
    void initAppInfo();

    // Loading overlay, then the update dialog or "This is the latest version"; failures end
    // quietly. `context` is the view that shows the dialog.
    void checkUpdate(QObject* context);

    static QUrl termsUrl();
    static QUrl privacyUrl();
    void openTerms();
    void openPrivacy();

  signals:
    void changed();

  private:
    QString m_version = QStringLiteral("-");
};
