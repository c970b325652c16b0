#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// Reduces an HTML fragment from the server or the message catalogue to the small set that the
// statements and notices need: text, div, p, br, b, i and a with an http or https href. Every
// other tag is dropped (its text kept, except inside script and style), every attribute but a
// safe href is dropped, and text is re-escaped, so the result never loads or runs anything.
namespace HtmlFragment {

// `tagStyles` maps an allowed tag ("div", "a", ...) to the inline CSS its place gives it.
// `dropped`, when given, receives one short description per thing removed.
QString sanitize(const QString& html, const QMap<QString, QString>& tagStyles = {},
                 QStringList* dropped = nullptr);

// True for an absolute http or https address with a host.
bool isWebLink(const QString& href);

}  // namespace HtmlFragment
