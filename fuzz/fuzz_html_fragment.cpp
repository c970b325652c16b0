// The sanitizer behind every statement and notice. Whatever goes in, what comes out holds only
// the allowed tags, no attribute but a style of our own and an http(s) href, and sanitizing the
// result again changes nothing.
#include <QMap>
#include <QRegularExpression>
#include <QStringList>

#include "base/html_fragment.h"
#include "fuzz_support.h"

namespace {

const QMap<QString, QString> kStyles = {{QStringLiteral("a"), QStringLiteral("color:#4f7cff")},
                                        {QStringLiteral("p"), QStringLiteral("margin:0")}};

// Every '<' in the output must start one of the tags the sanitizer writes (anchored by the
// match option, since '^' only matches at the very start).
bool onlyAllowedMarkup(const QString& out, QString* bad) {
    static const QRegularExpression tag(
        QStringLiteral(
            R"(<(?:/?(?:div|p|b|i|a)|br)(?: style="[^"<>]*")?>|<a href="https?://[^"<>]*"(?: style="[^"<>]*")?>)"),
        QRegularExpression::CaseInsensitiveOption);
    for (qsizetype i = out.indexOf(u'<'); i >= 0; i = out.indexOf(u'<', i + 1)) {
        if (!tag.match(out, i, QRegularExpression::NormalMatch,
                       QRegularExpression::AnchorAtOffsetMatchOption)
                 .hasMatch()) {
            *bad = out.mid(i, 60);
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::initApp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString html =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QStringList dropped;
    const QString out = HtmlFragment::sanitize(html, kStyles, &dropped);
    QString bad;
    fuzz::check(onlyAllowedMarkup(out, &bad), "markup outside the allowed set", bad);
    const QString again = HtmlFragment::sanitize(out, kStyles);
    fuzz::check(again == out, "sanitizing twice changes the text",
                out + QStringLiteral("\n->\n") + again);
    return 0;
}
