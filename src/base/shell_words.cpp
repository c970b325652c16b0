/*
 * Turns command-line text into words and back without running a shell. tokenize() walks the line
 * once, building the current word and closing it at a blank, an operator or the end; text it
 * cannot read literally makes the whole result empty. split() accepts its tokens only when none is
 * an operator, while join() quotes each word so that split() gives the same list again.
 */
#include "base/shell_words.h"

namespace ShellWords {

namespace {

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
}

bool isOperatorChar(QChar c) {
    return QStringLiteral("|&;<>()").contains(c);
}

// The operators of the shell grammar, longest first.
const QStringList& operators() {
    static const QStringList ops = {
        QStringLiteral("&&"), QStringLiteral("||"), QStringLiteral(";;"), QStringLiteral(">>"),
        QStringLiteral("<<"), QStringLiteral("|"),  QStringLiteral("&"),  QStringLiteral(";"),
        QStringLiteral("<"),  QStringLiteral(">"),  QStringLiteral("("),  QStringLiteral(")")};
    return ops;
}

}  // namespace

std::optional<QList<Token>> tokenize(const QString& line) {
    QList<Token> tokens;
    QString word;
    bool inWord = false;  // a word has begun, even an empty quoted one
    const qsizetype n = line.size();
    auto endWord = [&] {
        if (inWord) tokens.append({word, false});
        word.clear();
        inWord = false;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line.at(i);
        if (isBlank(c)) {
            endWord();
        } else if (c == QLatin1Char('\'')) {
            const qsizetype close = line.indexOf(QLatin1Char('\''), i + 1);
            if (close < 0) return std::nullopt;
            word += line.mid(i + 1, close - i - 1);
            // Set even when nothing was added, so '' still yields an empty word.
            inWord = true;
            i = close;
        } else if (c == QLatin1Char('"')) {
            inWord = true;
            for (++i;; ++i) {
                if (i >= n) return std::nullopt;
                const QChar d = line.at(i);
                if (d == QLatin1Char('"')) break;
                if (d == QLatin1Char('$') || d == QLatin1Char('`')) return std::nullopt;
                if (d == QLatin1Char('\\') && i + 1 < n) {
                    const QChar e = line.at(i + 1);
                    if (e == QLatin1Char('\n')) {
                        // Skips the backslash here and the line feed by the loop's own step, so
                        // neither reaches the word.
                        ++i;
                        continue;
                    }
                    if (QStringLiteral("\"\\$`").contains(e)) {
                        word += e;
                        ++i;
                        continue;
                    }
                }
                // A backslash before an ordinary character is kept: "a\b" in double quotes stays
                // four characters less the quotes, that is a, backslash, b.
                word += d;
            }
        } else if (c == QLatin1Char('\\')) {
            if (i + 1 >= n) return std::nullopt;
            ++i;
            // inWord is left as it was, so a word broken across two lines goes on as one.
            if (line.at(i) == QLatin1Char('\n')) continue;  // line continuation
            word += line.at(i);
            inWord = true;
        } else if (isOperatorChar(c)) {
            endWord();
            for (const QString& op : operators()) {
                // The first match must be the longest: a&&b gives a, && and b, not two single &
                // tokens. The index then stops on the operator's last character, because the loop
                // adds one more.
                if (line.mid(i, op.size()) == op) {
                    tokens.append({op, true});
                    i += op.size() - 1;
                    break;
                }
            }
        } else if (c == QLatin1Char('#') && !inWord) {
            break;
        } else if (c == QLatin1Char('$') || c == QLatin1Char('`') || c == QLatin1Char('*') ||
                   c == QLatin1Char('?') || c == QLatin1Char('[') ||
                   (c == QLatin1Char('~') && !inWord)) {
            return std::nullopt;
        } else {
            word += c;
            inWord = true;
        }
    }
    endWord();
    return tokens;
}

std::optional<QStringList> split(const QString& line) {
    const auto tokens = tokenize(line);
    if (!tokens) return std::nullopt;
    QStringList words;
    for (const Token& t : *tokens) {
        if (t.isOperator) return std::nullopt;
        words.append(t.text);
    }
    return words;
}

QString quote(const QString& word) {
    // Inside single quotes nothing is special; a quote itself closes, is escaped, and reopens.
    QString out = word;
    // For example it's becomes 'it'\''s', three adjoining pieces that a shell reads as one word.
    out.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

QString join(const QStringList& words) {
    QStringList quoted;
    for (const QString& w : words) quoted.append(quote(w));
    return quoted.join(QLatin1Char(' '));
}

}  // namespace ShellWords
