/*
 * Pins down HtmlFragment::sanitize() with a table of inputs and exact outputs, then tests its
 * optional arguments and the view that shows a fragment. In these cases the sanitizer decodes what
 * it reads, keeps a small set of tags, escapes text again and closes what is left open. The view
 * filters addresses once more when a link is activated, so opening a link does not depend on the
 * sanitizer alone.
 */
#include <QtTest>

#include "base/html_fragment.h"
#include "support/fakes.h"
#include "ui/html_fragment_view.h"

class TestHtmlFragment : public QObject {
    Q_OBJECT
  private slots:
    void sanitize_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("expected");
        // Outputs are compared as exact strings, so the normal form matters too: `<br/>` comes
        // back as `<br>`.
        QTest::newRow("allowed set kept") << "<div>a<p>b<br/>c</p><b>d</b><i>e</i></div>"
                                          << "<div>a<p>b<br>c</p><b>d</b><i>e</i></div>";
        // The `&amp;` in the address must come back as it was, neither bare nor doubled into
        // `&amp;amp;`.
        QTest::newRow("https link kept") << "<a href=\"https://x.test/p?a=1&amp;b=2\">t</a>"
                                         << "<a href=\"https://x.test/p?a=1&amp;b=2\">t</a>";
        // The whole `<a>` goes along with its address, and only the link's text stays.
        QTest::newRow("javascript link loses href") << "<a href=\"javascript:alert(1)\">t</a>"
                                                    << "t";
        QTest::newRow("file link loses href") << "<a href='file:///etc/passwd'>t</a>"
                                              << "t";
        // `&#106;` is the letter j, so the address has to be decoded before its scheme is judged.
        QTest::newRow("entity-hidden scheme") << "<a href=\"&#106;avascript:x\">t</a>"
                                              << "t";
        QTest::newRow("img dropped") << "x<img src=\"http://x.test/a.png\">y"
                                     << "xy";
        // The body is skipped as raw text: the `<b>` inside the string must not open a tag.
        QTest::newRow("script body dropped") << "a<script>alert('<b>')</script>b"
                                             << "ab";
        QTest::newRow("style body dropped") << "a<STYLE>p{}</STYLE>b"
                                            << "ab";
        QTest::newRow("unknown tag keeps text") << "<span class=x>t</span>"
                                                << "t";
        QTest::newRow("attributes dropped")
            << "<div onclick=\"x()\" style=\"background:url(http://x)\">t</div>"
            << "<div>t</div>";
        // Ending the tag at the first `>` would leave `b">` behind as visible text.
        QTest::newRow("quoted > in attribute") << "<div title=\"a>b\">t</div>"
                                               << "<div>t</div>";
        QTest::newRow("comment dropped") << "a<!-- <img src=x> -->b"
                                         << "ab";
        // Text is decoded and then escaped: `&lt;` stays single, while the bare `&` and `>` become
        // entities.
        QTest::newRow("text re-escaped") << "1 &lt; 2 & 3 > 2"
                                         << "1 &lt; 2 &amp; 3 &gt; 2";
        QTest::newRow("stray less-than") << "a < b"
                                         << "a &lt; b";
        QTest::newRow("unclosed tags closed") << "<div><b>t"
                                              << "<div><b>t</b></div>";
        QTest::newRow("stray end tag") << "t</p></div>"
                                       << "t";
        // `</b>` arrives while `<i>` is still open inside it, so `<i>` is closed first. The later
        // `</i>` then matches nothing and vanishes, leaving u outside both.
        QTest::newRow("misnested closes inner") << "<b><i>t</b>u</i>"
                                                << "<b><i>t</i></b>u";
        // No `>` follows, so the `<` is escaped and the rest is kept as text.
        QTest::newRow("unterminated tag is text") << "a<div"
                                                  << "a&lt;div";
        QTest::newRow("empty") << ""
                               << "";
    }
    void sanitize() {
        QFETCH(QString, html);
        QFETCH(QString, expected);
        QCOMPARE(HtmlFragment::sanitize(html), expected);
    }

    // A style given by the caller for a tag name is written out, although style attributes found
    // in the input are dropped.
    void styleRuleAndDroppedReport() {
        QStringList dropped;
        const QString out = HtmlFragment::sanitize(
            QStringLiteral("<div>t<img src=x><a href=\"javascript:x\">l</a></div>"),
            {{QStringLiteral("div"), QStringLiteral("color:#808080;\"><img src=x>")}}, &dropped);
        // The style value is escaped: a hostile style rule cannot open a tag either.
        QCOMPARE(out, QStringLiteral(
                          "<div style=\"color:#808080;&quot;&gt;&lt;img src=x&gt;\">tl</div>"));
        // Drops are reported in the order they occur in the input, the image before the link.
        QCOMPARE(dropped, (QStringList{QStringLiteral("tag img"),
                                       QStringLiteral("link with a non-web address")}));
    }

    void viewOpensOnlyWebLinks() {
        // Records addresses in place of opening them, so the test launches nothing.
        FakeUrlOpener opener;
        Platform::setUrlOpener(&opener);
        HtmlFragmentView view;
        view.setFragment(QStringLiteral("<div><a href=\"https://x.test/\">ok</a></div>"));
        QVERIFY(view.text().contains(QLatin1String("href=\"https://x.test/\"")));
        // Emitted by hand to get past sanitize(), as if such a link had reached the label; the
        // view's own handler has to refuse it.
        emit view.linkActivated(QStringLiteral("javascript:alert(1)"));
        emit view.linkActivated(QStringLiteral("https://x.test/"));
        // Comparing the whole list shows both that the web link was opened once and that the
        // script address was not.
        QCOMPARE(opener.opened, QList<QUrl>{QUrl(QStringLiteral("https://x.test/"))});
        Platform::setUrlOpener(nullptr);
    }
};

QTEST_MAIN(TestHtmlFragment)
#include "test_html_fragment.moc"
