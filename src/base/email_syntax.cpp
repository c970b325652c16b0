#include "base/email_syntax.h"

#include <QList>

// A hand-written scanner rather than a regular expression: every step moves forward, so no
// input can make it backtrack.

namespace {

constexpr qsizetype kMaxTotal = 254;  // "fewer than 255"
constexpr qsizetype kMaxLocal = 64;
constexpr qsizetype kMaxLabel = 63;  // "shorter than 64"

// The text as code points; nothing when it holds a lone surrogate.
bool toCodePoints(const QString& text, QList<char32_t>* out) {
    out->reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= text.size() || !QChar::isLowSurrogate(text.at(i + 1).unicode())) {
                return false;
            }
            out->append(QChar::surrogateToUcs4(c, text.at(i + 1).unicode()));
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        } else {
            out->append(c);
        }
    }
    return true;
}

bool isAsciiLetter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char32_t c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(char32_t c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isAtomChar(char32_t c) {
    if (isAsciiLetter(c) || isDigit(c) || c > 0xFF) return true;
    switch (c) {
        case '!':
        case '#':
        case '$':
        case '%':
        case '&':
        case '\'':
        case '*':
        case '+':
        case '-':
        case '/':
        case '=':
        case '?':
        case '^':
        case '_':
        case '`':
        case '{':
        case '|':
        case '}':
        case '~':
            return true;
        default:
            return false;
    }
}

bool isLabelChar(char32_t c) {
    return isAsciiLetter(c) || isDigit(c) || c > 0xFF;
}

using Span = QList<char32_t>;

// Length of the local part at the start of `s`, or -1 when there is none.
qsizetype scanLocalPart(const Span& s) {
    qsizetype i = 0;
    if (!s.isEmpty() && s.at(0) == '"') {
        for (i = 1; i < s.size(); ++i) {
            if (s.at(i) == '\\') {
                ++i;  // the escaped character, whatever it is
            } else if (s.at(i) == '"') {
                return i + 1;
            }
        }
        return -1;  // never closed
    }
    // Atoms joined by single dots: no leading, trailing or doubled dot.
    bool atomStarted = false;
    for (; i < s.size(); ++i) {
        const char32_t c = s.at(i);
        if (isAtomChar(c)) {
            atomStarted = true;
        } else if (c == '.' && atomStarted) {
            atomStarted = false;
        } else {
            break;
        }
    }
    return atomStarted ? i : -1;
}

bool isDomain(const Span& s, qsizetype from) {
    int labels = 0;
    qsizetype start = from;
    while (true) {
        qsizetype end = start;
        while (end < s.size() && s.at(end) != '.') ++end;
        const qsizetype length = end - start;
        if (length == 0 || length > kMaxLabel) return false;
        if (!isLabelChar(s.at(start)) || s.at(end - 1) == '-') return false;
        for (qsizetype i = start + 1; i < end; ++i) {
            if (!isLabelChar(s.at(i)) && s.at(i) != '-') return false;
        }
        ++labels;
        if (end == s.size()) return labels >= 2 && !isDigit(s.at(end - 1));
        start = end + 1;  // past the dot; a trailing dot gives an empty label above
    }
}

// Four dot-joined decimal numbers of one to three digits, each at most 255, exactly [from, to).
bool isIpv4(const Span& s, qsizetype from, qsizetype to) {
    int parts = 0;
    qsizetype i = from;
    while (true) {
        int value = 0;
        int digits = 0;
        while (i < to && isDigit(s.at(i)) && digits < 4) {
            value = value * 10 + int(s.at(i) - '0');
            ++digits;
            ++i;
        }
        if (digits == 0 || digits > 3 || value > 255) return false;
        ++parts;
        if (parts == 4) return i == to;
        if (i >= to || s.at(i) != '.') return false;
        ++i;
    }
}

// A colon-separated run of groups in [from, to), each one to four hex digits; the last may be
// a dotted IPv4 address when `ipv4Tail` allows it (it counts as two groups). Gives the number
// of groups, or -1.
int ipv6Groups(const Span& s, qsizetype from, qsizetype to, bool ipv4Tail) {
    if (from == to) return 0;
    int groups = 0;
    qsizetype start = from;
    while (true) {
        qsizetype end = start;
        while (end < to && s.at(end) != ':') ++end;
        bool hasDot = false;
        for (qsizetype i = start; i < end; ++i) hasDot = hasDot || s.at(i) == '.';
        if (hasDot) {
            if (!ipv4Tail || end != to || !isIpv4(s, start, end)) return -1;
            return groups + 2;
        }
        const qsizetype length = end - start;
        if (length < 1 || length > 4) return -1;
        for (qsizetype i = start; i < end; ++i) {
            if (!isHexDigit(s.at(i))) return -1;
        }
        ++groups;
        if (groups > 8) return -1;
        if (end == to) return groups;
        start = end + 1;
    }
}

bool isIpv6(const Span& s, qsizetype from, qsizetype to) {
    qsizetype gap = -1;  // position of "::"
    for (qsizetype i = from; i + 1 < to; ++i) {
        if (s.at(i) == ':' && s.at(i + 1) == ':') {
            if (gap >= 0) return false;  // at most one "::"
            gap = i;
            ++i;
        }
    }
    if (gap < 0) return ipv6Groups(s, from, to, true) == 8;
    // ":::" would leave an empty group beside the gap.
    if (gap + 2 < to && s.at(gap + 2) == ':') return false;
    const int head = ipv6Groups(s, from, gap, false);
    const int tail = ipv6Groups(s, gap + 2, to, true);
    return head >= 0 && tail >= 0 && head + tail <= 7;
}

bool isAddressLiteral(const Span& s, qsizetype from) {
    if (from >= s.size() || s.at(from) != '[' || s.last() != ']') return false;
    const qsizetype begin = from + 1;
    const qsizetype end = s.size() - 1;
    if (begin > end) return false;
    static const char kTag[] = "ipv6:";
    const qsizetype tagLength = 5;
    if (end - begin >= tagLength) {
        bool tagged = true;
        for (qsizetype k = 0; k < tagLength; ++k) {
            char32_t c = s.at(begin + k);
            if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
            tagged = tagged && c == char32_t(kTag[k]);
        }
        if (tagged) return isIpv6(s, begin + tagLength, end);
    }
    return isIpv4(s, begin, end);
}

}  // namespace

bool EmailSyntax::isValid(const QString& address) {
    // Cheap bound first, so a huge text is never decoded.
    if (address.isEmpty() || address.size() > 2 * kMaxTotal) return false;
    Span s;
    if (!toCodePoints(address, &s) || s.size() > kMaxTotal) return false;
    const qsizetype local = scanLocalPart(s);
    if (local <= 0 || local > kMaxLocal) return false;
    if (local >= s.size() || s.at(local) != '@') return false;
    const qsizetype rest = local + 1;
    if (rest >= s.size()) return false;
    if (s.at(rest) == '[') return isAddressLiteral(s, rest);
    return isDomain(s, rest);
}
