/*
 * Writes and reads a flat JSON object by hand. write() walks the map and escapes each text; read()
 * makes one pass with a Reader, whose methods share the position m_at and move it past what they
 * accept. A failure anywhere is handed up through object() at once, so the caller gets a whole
 * object or nothing, not a partly filled one.
 */
#include "platform/flat_json.h"

namespace FlatJson {

namespace {

// Encodes one code point as one to four UTF-8 bytes: the lead byte tells the length and each later
// byte carries six bits. U+20AC, for instance, becomes E2 82 AC. Surrogates are not checked here;
// string() has already combined or refused them.
void appendUtf8(std::string& out, unsigned long cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void writeString(std::string& out, const std::string& s) {
    static const char* digits = "0123456789abcdef";
    out += '"';
    for (const char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += "\\u00";
                    out += digits[(c >> 4) & 0xF];
                    out += digits[c & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

class Reader {
  public:
    explicit Reader(const std::string& text) : m_text(text) {}

    std::optional<Object> object() {
        Object out;
        if (!take('{')) return std::nullopt;
        if (take('}')) return end(out);
        // After a comma the loop asks for another name, so a trailing comma fails in string().
        do {
            auto name = string();
            if (!name || !take(':')) return std::nullopt;
            std::optional<std::string> value;
            if (takeWord("null")) {
                value.reset();
            } else {
                value = string();
                if (!value) return std::nullopt;
            }
            // emplace() leaves an existing name alone and reports false, which is how a repeated
            // name ends the reading.
            if (!out.emplace(std::move(*name), std::move(value)).second) return std::nullopt;
        } while (take(','));
        if (!take('}')) return std::nullopt;
        return end(out);
    }

  private:
    void skipSpace() {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' ||
                                        m_text[m_at] == '\n' || m_text[m_at] == '\r')) {
            ++m_at;
        }
    }
    bool take(char c) {
        skipSpace();
        if (m_at >= m_text.size() || m_text[m_at] != c) return false;
        ++m_at;
        return true;
    }
    bool takeWord(const std::string& word) {
        skipSpace();
        // m_at never passes the end of the text, so compare() does not throw; a rest shorter than
        // the word simply differs from it.
        if (m_text.compare(m_at, word.size(), word) != 0) return false;
        m_at += word.size();
        return true;
    }
    std::optional<Object> end(Object& out) {
        skipSpace();
        if (m_at != m_text.size()) return std::nullopt;
        return std::move(out);
    }
    // Reads exactly four hex digits of either case, the most significant first: 20ac gives 0x20AC.
    std::optional<unsigned long> hex4() {
        // The subtraction is unsigned but cannot wrap, because m_at is at most the size.
        if (m_text.size() - m_at < 4) return std::nullopt;
        unsigned long v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_at++];
            v <<= 4;
            if (c >= '0' && c <= '9') {
                v |= c - '0';
            } else if (c >= 'a' && c <= 'f') {
                v |= c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                v |= c - 'A' + 10;
            } else {
                return std::nullopt;
            }
        }
        return v;
    }
    // Reads one quoted text and undoes its escapes. Raw control characters, unknown escapes and a
    // text that ends before its closing quote are refused; other bytes are copied without checking
    // that they form valid UTF-8.
    std::optional<std::string> string() {
        if (!take('"')) return std::nullopt;
        std::string out;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c == '"') return out;
            if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_at >= m_text.size()) return std::nullopt;
            const char e = m_text[m_at++];
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    out += e;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    auto cp = hex4();
                    // A low surrogate with no high one before it stands for no character.
                    if (!cp || (*cp >= 0xDC00 && *cp < 0xE000)) return std::nullopt;
                    if (*cp >= 0xD800 && *cp < 0xDC00) {  // a high surrogate: its low one follows
                        if (m_text.compare(m_at, 2, "\\u") != 0) return std::nullopt;
                        m_at += 2;
                        const auto low = hex4();
                        if (!low || *low < 0xDC00 || *low >= 0xE000) return std::nullopt;
                        // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) +
                        // 0x200 = 0x1F600.
                        cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
                    }
                    appendUtf8(out, *cp);
                    break;
                }
                default:
                    return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // A reference, so the text must outlive the Reader; read() finishes with it inside one
    // expression.
    const std::string& m_text;
    std::size_t m_at = 0;
};

}  // namespace

std::string write(const Object& object) {
    std::string out = "{";
    for (const auto& [name, value] : object) {
        // Anything beyond the opening brace means an entry is already written, so a comma has to
        // come first.
        if (out.size() > 1) out += ',';
        writeString(out, name);
        out += ':';
        if (value) {
            writeString(out, *value);
        } else {
            out += "null";
        }
    }
    out += '}';
    return out;
}

std::optional<Object> read(const std::string& text) {
    return Reader(text).object();
}

}  // namespace FlatJson
