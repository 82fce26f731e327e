// Names in message lines.

#include "libtresk/shown_names.h"

#include <algorithm>

namespace {

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

bool isContinuation(unsigned char c) { return (c & 0xc0) == 0x80; }

// The length of the well-formed UTF-8 character that begins TEXT at AT
// (the shortest form of a code point up to U+10FFFF that is no surrogate),
// 0 when the bytes there are no such character.
std::size_t characterLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;  // the range of the second byte
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;   // no overlong form
        if (lead == 0xed) high = 0x9f;  // no surrogate
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;   // no overlong form
        if (lead == 0xf4) high = 0x8f;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (text.size() - at < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (!isContinuation(byte(k))) return 0;
    return length;
}

// True for a C1 control character (U+0080 to U+009F) in UTF-8.
bool isControlCharacter(std::string_view character) {
    return character.size() == 2 && static_cast<unsigned char>(character[0]) == 0xc2 &&
           static_cast<unsigned char>(character[1]) <= 0x9f;
}

void appendEscaped(std::string& shown, unsigned char c) {
    static const char hex[] = "0123456789abcdef";
    shown += "\\x";
    shown += hex[c >> 4];
    shown += hex[c & 15];
}

}  // namespace

bool holdsControl(std::string_view name) {
    for (const char ch : name)
        if (isControl(static_cast<unsigned char>(ch))) return true;
    return false;
}

std::string shownName(std::string_view name) {
    std::string shown;
    shown.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[at]);
        if (c < 0x80) {
            if (!isControl(c)) shown += name[at];
            else if (c == '\t') shown += "\\t";
            else if (c == '\n') shown += "\\n";
            else if (c == '\r') shown += "\\r";
            else appendEscaped(shown, c);
            ++at;
            continue;
        }
        // A byte that begins no well-formed character, and each byte of a
        // C1 control character, is shown as its value.
        const std::size_t length = characterLength(name, at);
        const std::string_view character = name.substr(at, length == 0 ? 1 : length);
        if (length == 0 || isControlCharacter(character)) {
            for (const char b : character) appendEscaped(shown, static_cast<unsigned char>(b));
        } else {
            shown += character;
        }
        at += character.size();
    }
    return shown;
}

std::string_view shownPrefix(std::string_view shown, std::size_t limit) {
    const auto isHex = [&](std::size_t k) {
        return k < shown.size() && ((shown[k] >= '0' && shown[k] <= '9') || (shown[k] >= 'a' && shown[k] <= 'f'));
    };
    std::size_t at = 0;
    while (at < shown.size()) {
        std::size_t length = 1;
        if (shown[at] == '\\' && at + 1 < shown.size()) {
            const char kind = shown[at + 1];
            if (kind == 't' || kind == 'n' || kind == 'r') length = 2;
            else if (kind == 'x' && isHex(at + 2) && isHex(at + 3)) length = 4;
        } else if (static_cast<unsigned char>(shown[at]) >= 0x80) {
            length = std::max<std::size_t>(characterLength(shown, at), 1);
        }
        if (at + length > limit) break;
        at += length;
    }
    return shown.substr(0, at);
}

std::string shownLines(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1)
        shown += shownName(text.substr(start, end - start)) + '\n';
    return shown + shownName(text.substr(start));
}
