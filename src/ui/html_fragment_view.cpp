/*
 * Shows an HTML fragment in a rich-text label after passing it through HtmlFragment::sanitize.
 * Both setters store their input and render again from the unmodified source, so they may be
 * called in either order.
 */
#include "ui/html_fragment_view.h"

#include <QUrl>

#include "base/debug_log.h"
#include "base/html_fragment.h"
#include "platform/platform.h"

HtmlFragmentView::HtmlFragmentView(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    // With this on, QLabel would open links itself and not emit linkActivated, bypassing
    // Platform::openWebUrl.
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(this, &QLabel::linkActivated, this,
            [](const QString& link) { Platform::openWebUrl(QUrl(link)); });
}

void HtmlFragmentView::setTagStyle(const QString& tag, const QString& css) {
    m_styles.insert(tag, css);
    render();
}

void HtmlFragmentView::setFragment(const QString& html) {
    m_source = html;
    render();
}

void HtmlFragmentView::render() {
    QStringList dropped;
    setText(HtmlFragment::sanitize(m_source, m_styles, &dropped));
    if (!dropped.isEmpty())
        VLOG() << "HTML fragment: dropped" << dropped.join(QStringLiteral(", "));
}
