#pragma once

#include <QString>

// The one filter between the program's diagnostics and anything a person or a file sees: the
// debug log, the log view and the diagnostics bundle all pass their text through it.
namespace LogFilter {

// `text` with secrets replaced by a marker: the values of names that hold secrets (token,
// password, Authorization, cookie, keys) in "name=value", "name: value" and JSON forms, bearer
// values, e-mail addresses (plain or URL-encoded), UUIDs, every secret remembered below, and a
// core configuration (JSON naming outbounds, inbounds or routing) as a whole. A text past 16 K
// characters is cut first, so one call costs little whatever it is given.
QString clean(const QString& text);

// True for a core's access line: it names an address the user visits, so it is dropped whole.
// "2026/12/15 10:00:00 127.0.0.1:39644 accepted tcp:example.com:443 [proxy]", also after a
// prefix such as "core: ".
bool isAccessLine(const QString& line);

// A value that must never show whatever its surroundings (the stored sign-in token, the
// deployment's keys). Values shorter than 8 characters are ignored, as they would mask ordinary
// words; the latest few are kept.
void rememberSecret(const QString& value);
// Forgets every remembered value (tests).
void forgetSecretsForTesting();

// What stands in for a hidden value.
inline constexpr QLatin1String kHidden{"[hidden]"};

}  // namespace LogFilter
