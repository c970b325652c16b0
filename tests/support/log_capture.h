#pragma once

#include <QLoggingCategory>
#include <QStringList>

// Turns the program's debug log on, whatever the build or the environment says, and keeps every
// message written while it lives (passed on to the handler before it too, when `passOn`).
class LogCapture {
  public:
    explicit LogCapture(bool passOn = false) {
        lines().clear();
        s_passOn = passOn;
        m_previousFilter = QLoggingCategory::installFilter(debugOn);
        s_previousFilter = m_previousFilter;
        m_previous = qInstallMessageHandler(capture);
        s_previous = m_previous;
    }
    ~LogCapture() {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::installFilter(m_previousFilter);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QString text() const { return lines().join(QLatin1Char('\n')); }
    void clear() { lines().clear(); }

  private:
    static QStringList& lines() {
        static QStringList l;
        return l;
    }
    static void capture(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        lines() << text;
        if (s_passOn && s_previous) s_previous(type, context, text);
    }
    static void debugOn(QLoggingCategory* category) {
        if (s_previousFilter) s_previousFilter(category);
        if (qstrcmp(category->categoryName(), "vantiro") == 0)
            category->setEnabled(QtDebugMsg, true);
    }

    static inline bool s_passOn = false;
    static inline QtMessageHandler s_previous = nullptr;
    static inline QLoggingCategory::CategoryFilter s_previousFilter = nullptr;
    QtMessageHandler m_previous = nullptr;
    QLoggingCategory::CategoryFilter m_previousFilter = nullptr;
};
