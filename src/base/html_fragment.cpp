/*
 * Rebuilds an HTML fragment in one forward pass instead of editing it in place. Text runs are
 * decoded and escaped again; each tag is parsed by readTag, and an allowed one is written afresh
 * by openTag, so no source attribute is copied through except a checked href. A stack of open tags
 * keeps the output balanced, and a skip state swallows the content of tags such as script.
 */
#include "base/html_fragment.h"

#include <QUrl>

namespace {

// Compares exactly, so the name must already be lower case, as readTag delivers it.
bool isAllowed(const QString& tag) {
    static const QStringList allowed = {QStringLiteral("div"), QStringLiteral("p"),
                                        QStringLiteral("br"),  QStringLiteral("b"),
                                        QStringLiteral("i"),   QStringLiteral("a")};
    return allowed.contains(tag);
}

// Tags whose content is never text for the reader.
bool dropsContent(const QString& tag) {
    return tag == QLatin1String("script") || tag == QLatin1String("style") ||
           tag == QLatin1String("title") || tag == QLatin1String("template") ||
           tag == QLatin1String("textarea") || tag == QLatin1String("noscript");
}

// Hyphen, underscore and colon belong to the name, so "b-x" is one unknown tag and not an allowed
// b with an attribute.
bool isNameChar(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') ||
           c == QLatin1Char('_') || c == QLatin1Char(':');
}

// Decodes the character references of a text run or attribute value; unknown ones stay literal.
QString decodeEntities(QStringView s) {
    // A single pass whose output is not decoded again: "&amp;lt;" becomes the text "&lt;", not
    // "<".
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != QLatin1Char('&')) {
            out += s[i];
            continue;
        }
        const qsizetype semi = s.indexOf(QLatin1Char(';'), i + 1);
        // A reference has at most nine characters between "&" and ";", so a lone ampersand does
        // not pair with a distant semicolon.
        if (semi < 0 || semi - i > 10) {
            out += s[i];
            continue;
        }
        const QStringView name = s.mid(i + 1, semi - i - 1);
        char32_t code = 0;
        if (name.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const bool hex =
                name.size() > 1 && (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X'));
            const uint v = hex ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
            // Zero, surrogates and values above the Unicode range leave code at 0, and the
            // reference then stays literal.
            if (ok && v > 0 && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) code = v;
        } else if (name == QLatin1String("amp")) {
            code = '&';
        } else if (name == QLatin1String("lt")) {
            code = '<';
        } else if (name == QLatin1String("gt")) {
            code = '>';
        } else if (name == QLatin1String("quot")) {
            code = '"';
        } else if (name == QLatin1String("apos")) {
            code = '\'';
        } else if (name == QLatin1String("nbsp")) {
            code = 0xA0;
        }
        if (code == 0) {
            // Only the "&" is copied here; the following rounds copy the rest.
            out += s[i];
            continue;
        }
        out += QString::fromUcs4(&code, 1);
        i = semi;
    }
    return out;
}

// One parsed tag. href is decoded and trimmed; hasHref tells an empty href from a missing one. end
// is set only when readTag returns true.
struct Tag {
    QString name;
    bool closing = false;
    QString href;
    bool hasHref = false;
    qsizetype end = 0;  // index just past '>'
};

// Reads a tag starting at '<'; returns false when what follows is not a tag (then '<' is text).
bool readTag(const QString& html, qsizetype pos, Tag& tag) {
    qsizetype i = pos + 1;
    const qsizetype n = html.size();
    if (i < n && html[i] == QLatin1Char('/')) {
        tag.closing = true;
        ++i;
    }
    const qsizetype nameStart = i;
    while (i < n && isNameChar(html[i])) ++i;
    // No name after "<", as in "a < b".
    if (i == nameStart) return false;
    tag.name = html.mid(nameStart, i - nameStart).toLower();
    // Attributes up to the closing '>', honouring quotes so that '>' inside a value is not an end.
    while (i < n && html[i] != QLatin1Char('>')) {
        // Skipping the slash lets "<br/>" read like "<br>".
        if (html[i].isSpace() || html[i] == QLatin1Char('/')) {
            ++i;
            continue;
        }
        const qsizetype attrStart = i;
        // May stop at once on a stray "="; that character is then consumed below, so each round
        // still moves forward.
        while (i < n && !html[i].isSpace() && html[i] != QLatin1Char('=') &&
               html[i] != QLatin1Char('>') && html[i] != QLatin1Char('/'))
            ++i;
        const QString attr = html.mid(attrStart, i - attrStart).toLower();
        while (i < n && html[i].isSpace()) ++i;
        QString value;
        if (i < n && html[i] == QLatin1Char('=')) {
            ++i;
            while (i < n && html[i].isSpace()) ++i;
            if (i < n && (html[i] == QLatin1Char('"') || html[i] == QLatin1Char('\''))) {
                const QChar quote = html[i++];
                const qsizetype close = html.indexOf(quote, i);
                // With an unclosed quote the end of the tag is unknown, so the whole is refused
                // and its "<" becomes text.
                if (close < 0) return false;
                value = html.mid(i, close - i);
                i = close + 1;
            } else {
                const qsizetype vStart = i;
                while (i < n && !html[i].isSpace() && html[i] != QLatin1Char('>')) ++i;
                value = html.mid(vStart, i - vStart);
            }
        }
        // A repeated href overwrites the earlier one, so the value checked later is also the one
        // written.
        if (attr == QLatin1String("href")) {
            tag.hasHref = true;
            tag.href = decodeEntities(value).trimmed();
        }
    }
    if (i >= n) return false;
    tag.end = i + 1;
    return true;
}

QString openTag(const QString& name, const QMap<QString, QString>& styles,
                const QString& extra = {}) {
    // extra goes in as it is, so the caller must have escaped it; the style is escaped here.
    QString out = QLatin1Char('<') + name + extra;
    const QString style = styles.value(name);
    if (!style.isEmpty())
        out += QStringLiteral(" style=\"") + style.toHtmlEscaped() + QLatin1Char('"');
    return out + QLatin1Char('>');
}

}  // namespace

bool HtmlFragment::isWebLink(const QString& href) {
    const QUrl url(href, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The host test refuses "http:" alone, and the scheme test refuses "javascript:" and relative
    // addresses, whose scheme is empty.
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QString HtmlFragment::sanitize(const QString& html, const QMap<QString, QString>& tagStyles,
                               QStringList* dropped) {
    QString out;
    out.reserve(html.size());
    QStringList open;            // allowed tags currently open, innermost last
    QString skipUntil;           // inside script/style: the tag whose end resumes output
    int anchorsWithoutLink = 0;  // open <a> that lost its href: their </a> is dropped too
    const qsizetype n = html.size();
    qsizetype i = 0;
    auto note = [dropped](const QString& what) {
        // The cap keeps a long hostile or broken input from growing the caller's list past 50
        // entries.
        if (dropped && dropped->size() < 50) *dropped << what;
    };
    while (i < n) {
        const qsizetype lt = html.indexOf(QLatin1Char('<'), i);
        const qsizetype textEnd = lt < 0 ? n : lt;
        if (textEnd > i && skipUntil.isEmpty())
            out += decodeEntities(QStringView(html).mid(i, textEnd - i)).toHtmlEscaped();
        if (lt < 0) break;
        i = lt;
        // Comments, doctype and processing instructions: dropped whole.
        if (html.mid(i, 4) == QLatin1String("<!--")) {
            // Searching for "-->" and not just ">" keeps markup inside a comment from leaking out.
            // An unclosed comment drops the rest of the input.
            const qsizetype close = html.indexOf(QLatin1String("-->"), i + 4);
            i = close < 0 ? n : close + 3;
            continue;
        }
        if (i + 1 < n && (html[i + 1] == QLatin1Char('!') || html[i + 1] == QLatin1Char('?'))) {
            const qsizetype close = html.indexOf(QLatin1Char('>'), i);
            i = close < 0 ? n : close + 1;
            continue;
        }
        // Must be new each round: readTag sets closing and hasHref but never resets them.
        Tag tag;
        if (!readTag(html, i, tag)) {
            if (skipUntil.isEmpty()) out += QStringLiteral("&lt;");
            // Moves past the "<" alone, so what follows is scanned again as ordinary input.
            ++i;
            continue;
        }
        i = tag.end;
        if (!skipUntil.isEmpty()) {
            // Only the matching end tag resumes output; without one, the rest of the input is
            // dropped.
            if (tag.closing && tag.name == skipUntil) skipUntil.clear();
            continue;
        }
        if (!isAllowed(tag.name)) {
            // Noted on the start tag only, so a pair is reported once.
            if (!tag.closing) note(QStringLiteral("tag ") + tag.name);
            if (!tag.closing && dropsContent(tag.name)) skipUntil = tag.name;
            continue;
        }
        if (tag.name == QLatin1String("br")) {
            // br has no end tag, so it never goes on the stack.
            out += QStringLiteral("<br>");
            continue;
        }
        if (tag.closing) {
            if (tag.name == QLatin1String("a") && anchorsWithoutLink > 0 &&
                !open.contains(QLatin1String("a"))) {
                --anchorsWithoutLink;
                continue;
            }
            const qsizetype at = open.lastIndexOf(tag.name);
            if (at < 0) continue;  // a stray end tag
            // Closes inner tags first: "<b><i>x</b>" gives "<b><i>x</i></b>", and a later "</i>"
            // finds nothing on the stack and is ignored.
            while (open.size() > at)
                out += QStringLiteral("</") + open.takeLast() + QLatin1Char('>');
            continue;
        }
        if (tag.name == QLatin1String("a")) {
            // Only the tag is lost; the link's text is still written by the following rounds.
            if (!tag.hasHref || !isWebLink(tag.href)) {
                if (tag.hasHref) note(QStringLiteral("link with a non-web address"));
                ++anchorsWithoutLink;
                continue;
            }
            // Encoding serves the URL and escaping serves the attribute: "?a=1&b=2" is written as
            // "?a=1&amp;b=2".
            const QString href = QUrl(tag.href).toString(QUrl::FullyEncoded);
            out += openTag(tag.name, tagStyles,
                           QStringLiteral(" href=\"") + href.toHtmlEscaped() + QLatin1Char('"'));
        } else {
            out += openTag(tag.name, tagStyles);
        }
        // Each tag pushed here is closed either by an end tag or by the loop below, so "<div><b>x"
        // ends with "</b></div>".
        open << tag.name;
    }
    while (!open.isEmpty()) out += QStringLiteral("</") + open.takeLast() + QLatin1Char('>');
    return out;
}
