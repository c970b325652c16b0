#pragma once

#include <QLabel>
#include <QMap>

// The one view for HTML fragments from the server or the catalogue (statements, notices): the
// fragment is reduced to a safe set of tags first, so nothing is loaded or run, and a link is
// handed to the browser only when it is http or https.
class HtmlFragmentView : public QLabel {
    Q_OBJECT
  public:
    explicit HtmlFragmentView(QWidget* parent = nullptr);

    // The inline CSS of one allowed tag at this place ("div" -> "color:#808080; font-size:10px;").
    void setTagStyle(const QString& tag, const QString& css);
    void setFragment(const QString& html);
    QString fragment() const { return m_source; }

  private:
    void render();

    QString m_source;
    QMap<QString, QString> m_styles;
};
