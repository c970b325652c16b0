#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Command lines in the words of a POSIX shell, for the places that hand text to a shell or take
// command lines the way one would. Nothing here ever runs a shell.
namespace ShellWords {

// One token of a command line: a word (quotes removed) or an unquoted control operator such as
// "&&", "||", ";", "|", "&", "<", ">", ">>", "(", ")".
struct Token {
    QString text;
    bool isOperator = false;
    bool operator==(const Token&) const = default;
};

// Splits a line as a POSIX shell does before it expands anything: blanks separate words,
// single quotes keep everything, double quotes keep everything but \" \\ \$ \` and a
// backslash-newline, a backslash outside quotes keeps the next character, an unquoted '#' at the
// start of a word begins a comment. Gives nothing for an unterminated quote or a trailing
// backslash, and for any text that a shell would expand (an unquoted or double-quoted '$' or
// '`', an unquoted '*', '?', '[' or a leading '~'), because its meaning would differ here.
std::optional<QList<Token>> tokenize(const QString& line);

// The words of a simple command: as tokenize(), and nothing when the line holds an operator.
std::optional<QStringList> split(const QString& line);

// `word` quoted so that a POSIX shell reads it back as exactly one word, whatever it holds.
QString quote(const QString& word);

// Quoted words joined by spaces: a line that split() turns back into `words`.
QString join(const QStringList& words);

}  // namespace ShellWords
