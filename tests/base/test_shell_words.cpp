/*
 * Checks that command lines are split, quoted and run under the same rules as a POSIX shell, but
 * without handing them to one. The tables fix what the splitter accepts and what it refuses
 * because only a shell could carry it out. Quoted words are then passed through the real /bin/sh
 * and back through the splitter, so both must agree. The last tests run lines through
 * ProcessShellRunner, at once and with a later answer, and check that an answer is dropped once
 * its context object has been deleted.
 */
#include <signal.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "base/shell_words.h"
#include "platform/process_shell_runner.h"
#include "support/network_watch.h"

using Tokens = QList<ShellWords::Token>;
// QFETCH and addColumn need a metatype for the column's type, and an optional string list has none
// by itself.
Q_DECLARE_METATYPE(std::optional<QStringList>)

namespace {

// Words a POSIX shell should read back as exactly themselves.
const QStringList kAwkwardWords = {
    QStringLiteral("/Applications/Vantiro VPN.app/zrta"),
    QStringLiteral("/Users/o'brien/zrta"),
    QStringLiteral("say \"hi\""),
    QStringLiteral("C:\\back\\slash"),
    QStringLiteral("$(touch pwned) `touch pwned` $HOME"),
    QStringLiteral("a;b && c | d > e"),
    QStringLiteral("* ? [x] ~ #"),
    QStringLiteral("line\nbreak\ttab"),
    QStringLiteral("''"),
    QString(),
};

}  // namespace

class TestShellWords : public QObject {
    Q_OBJECT

  private slots:
    // A missing result means the line is refused; an empty list is a good answer for a line
    // without words. The two must stay apart, as the rows `nothing` and `unterminated single`
    // show.
    void splitsAsAPosixShellWould_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<std::optional<QStringList>>("words");
        auto row = [](const char* name, const char* line, std::optional<QStringList> words) {
            QTest::newRow(name) << QString::fromUtf8(line) << words;
        };
        row("blanks", "  ls\t-lh   /tmp  ", QStringList{"ls", "-lh", "/tmp"});
        row("single quotes keep everything", "a \'b c\\ $x \"d\"\'",
            QStringList{"a", "b c\\ $x \"d\""});
        row("double quotes unescape four", "\"a \\\" \\\\ \\$ \\` \\n\"",
            QStringList{"a \" \\ $ ` \\n"});
        row("backslash outside quotes", "a\\ b \\\'c\\\"", QStringList{"a b", "\'c\""});
        row("quotes join into one word", "a\'b\'\"c\"d", QStringList{"abcd"});
        // Quotes make a word even with nothing between them, so this gives three words, two of
        // them empty.
        row("empty quoted word", "a '' \"\"", QStringList{"a", "", ""});
        row("line continuation", "a\\\nb", QStringList{"ab"});
        // A hash opens a comment only at the start of a word; the next row keeps it inside `a#b`.
        // The tilde follows the same pattern: plain inside a word, refused in front of one.
        row("comment", "a b # c d", QStringList{"a", "b"});
        row("hash inside a word", "a#b", QStringList{"a#b"});
        row("tilde inside a word", "a~b", QStringList{"a~b"});
        row("nothing", "   ", QStringList{});
        row("unterminated single", "a 'b", std::nullopt);
        row("unterminated double", "a \"b", std::nullopt);
        row("trailing backslash", "a \\", std::nullopt);
        row("expansion", "echo $HOME", std::nullopt);
        // Double quotes do not stop expansion in a shell, so the line is refused here just as it
        // is without them.
        row("expansion in double quotes", "echo \"$(id)\"", std::nullopt);
        row("command substitution", "echo `id`", std::nullopt);
        row("glob", "ls *.dat", std::nullopt);
        row("leading tilde", "ls ~/x", std::nullopt);
        row("operator", "a && b", std::nullopt);
        row("operator without blanks", "a;b", std::nullopt);
    }
    void splitsAsAPosixShellWould() {
        QFETCH(QString, line);
        QFETCH(std::optional<QStringList>, words);
        QCOMPARE(ShellWords::split(line), words);
    }

    // Unlike split, tokenize lets operators through and marks them with `true`. The quoted `'&&'`
    // at the end has the same text but is a word, so the mark and not the text decides. `>>` must
    // come out as one token, not two.
    void operatorsAreTokensOfTheirOwn() {
        const auto tokens = ShellWords::tokenize(QStringLiteral("a&&b || c;d>>e|f '&&'"));
        QVERIFY(tokens);
        const Tokens expected = {{"a", false}, {"&&", true}, {"b", false}, {"||", true},
                                 {"c", false}, {";", true},  {"d", false}, {">>", true},
                                 {"e", false}, {"|", true},  {"f", false}, {"&&", false}};
        QCOMPARE(*tokens, expected);
    }

    // The real shell is the judge: each quoted word comes back whole and nothing in it runs.
    void quotedWordsSurviveARealShell() {
        // The shells run in this folder, so a `touch pwned` that escaped its quotes would leave
        // its file here, where the check after the loop looks.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const QString& word : kAwkwardWords) {
            QProcess sh;
            sh.setWorkingDirectory(dir.path());
            // `printf '%s'` writes its argument without adding a newline or reading backslashes,
            // so the output can be compared with the word byte for byte.
            sh.start(
                QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("printf '%s' ") + ShellWords::quote(word)});
            QVERIFY(sh.waitForFinished());
            QCOMPARE(QString::fromUtf8(sh.readAllStandardOutput()), word);
            QCOMPARE(ShellWords::split(ShellWords::quote(word)), std::optional(QStringList{word}));
        }
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("pwned"))));
        QCOMPARE(ShellWords::split(ShellWords::join(kAwkwardWords)), std::optional(kAwkwardWords));
    }

    void theRunnerRunsEachLineWithoutAShell() {
        QTemporaryDir dir;
        // A blank, an apostrophe and a command substitution in one file name. The file is really
        // created below, because `ls` has to find it to print its path.
        const QString file = dir.filePath(QStringLiteral("it's a $(touch pwned) file"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();

        ProcessShellRunner runner;
        const QStringList lines = {
            QStringLiteral("ls -1 ") + ShellWords::quote(file),
            QStringLiteral("/bin/sh -c 'echo one; echo two; exit 3'"),
            QStringLiteral("ls $(touch pwned)"),     // refused, never run
            QStringLiteral("/nonexistent/program"),  // cannot start
        };
        // Results keep the order of the lines, and a failing line does not stop those after it.
        // Exit code 3 comes through with both output lines, while a refused line and a program
        // that cannot start both give -1 and no output.
        const QList<ShellResult> expected = {{0, {file}}, {3, {"one", "two"}}, {-1, {}}, {-1, {}}};
        QCOMPARE(runner.runNow(lines), expected);

        QList<ShellResult> later;
        bool answered = false;
        runner.run(lines, this, [&](const QList<ShellResult>& r) {
            later = r;
            answered = true;
        });
        QVERIFY(!answered);  // never inside the caller's own call
        QTRY_VERIFY(answered);
        QCOMPARE(later, expected);
        // The path is relative on purpose: a substitution run by the runner would have left its
        // file in the test's own working folder.
        QVERIFY(!QFile::exists(QStringLiteral("pwned")));
    }

    void aRunWhoseContextIsGoneNeverAnswers() {
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(QStringLiteral("pid"));
        ProcessShellRunner runner;
        auto* context = new QObject;
        bool answered = false;
        // The line says its pid, so its end can be seen whoever owns the process.
        runner.run({QStringLiteral("/bin/sh -c 'echo $$ > %1; exec /bin/sleep 0.2'").arg(pidFile)},
                   context, [&](auto&) { answered = true; });
        qint64 pid = 0;
        // The file may be absent or still empty at first. Either way the condition is false and
        // the wait goes on until a whole, non-zero pid can be read; `exec` keeps that pid for the
        // sleep.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QFile f(pidFile);
                return f.open(QIODevice::ReadOnly) && (pid = f.readAll().trimmed().toLongLong());
            }(),
            15000);
        delete context;
        // Reaped means its end has been handled: an answer would have been given by then.
        QTRY_VERIFY_WITH_TIMEOUT(::kill(pid_t(pid), 0) != 0, 15000);
        // Delivers what is still queued, so an answer that was posted but not yet handled would
        // show up before the check.
        QVERIFY(drainPostedEvents());
        QVERIFY(!answered);
    }
};

QTEST_GUILESS_MAIN(TestShellWords)
#include "test_shell_words.moc"
