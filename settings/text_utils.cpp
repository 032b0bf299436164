/*
 * Turns text into the forms the settings file and the log need. EscapeIniValue wraps a value in
 * single quotes with backslash escapes, and UnescapeIniValue undoes it. PrintableString runs
 * Compress and then PrintableChar to show raw port traffic as short readable text. DisplayableText
 * decodes UTF-8 through Utf8Sequence, replaces control characters and invalid bytes, and caps the
 * length. The functions share no state; each works on its argument alone.
 */
#include "settings/text_utils.h"

#include <cstdlib>

std::string EscapeIniValue(const std::string& text) {
  std::string result = "'";
  for (char c : text) {
    switch (c) {
      case '\0':
        result += "\\0";
        break;
      case '\n':
        result += "\\n";
        break;
      case '\r':
        result += "\\r";
        break;
      case '\t':
        result += "\\t";
        break;
      case '\'':
      case '"':
      case '\\':
        result += '\\';
        result += c;
        break;
      default:
        result += c;
    }
  }
  return result + "'";
}

std::string UnescapeIniValue(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  // A leading quote makes the loop skip the first and last characters; a text of just one quote
  // gives begin 1 and end 0, so the result is empty.
  if (!text.empty() && text.front() == '\'') {
    begin = 1;
    end = text.size() - 1;
  }
  std::string result;
  for (std::size_t i = begin; i < end; ++i) {
    if (text[i] != '\\') {
      result += text[i];
      continue;
    }
    if (++i >= end) break;  // a lone backslash at the end stands for nothing
    switch (text[i]) {
      case '0':
        result += '\0';
        break;
      case 'n':
        result += '\n';
        break;
      case 'r':
        result += '\r';
        break;
      case 't':
        result += '\t';
        break;
      // Any other escaped character stands for itself, which is how the quote and backslash pairs
      // written by EscapeIniValue decode.
      default:
        result += text[i];
    }
  }
  return result;
}

std::string PrintableChar(char c) {
  const unsigned code = static_cast<unsigned char>(c);
  if (code >= 32 && code <= 126) return std::string(1, c);
  return "\"#" + std::to_string(code) + "\"";
}

std::string Compress(const std::string& text) {
  if (text.size() <= 1) return text;
  std::string result;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = start + 1;
    while (end < text.size() && text[end] == text[start]) ++end;
    const std::size_t run = end - start;
    // Example: "aaaab" gives " 4*ab", while "aaab" is copied as it is.
    if (run >= 4) {
      result += " " + std::to_string(run) + "*" + text[start];
    } else {
      result.append(text, start, run);
    }
    start = end;
  }
  return result;
}

std::string PrintableString(const std::string& text) {
  std::string result;
  // Compressing first keeps the count digits printable; a run of five NUL bytes ends as " 5*"
  // followed by #0 in double quotes.
  for (char c : Compress(text)) result += PrintableChar(c);
  return result;
}

std::string ToLower(const std::string& text) {
  std::string result = text;
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

std::string ExpandEnvironmentVariables(const std::string& text) {
  std::string result = text;
  // Scanning goes on after each inserted value, so a value that itself holds
  // "%NAME%" is kept as it is instead of being expanded again (and again).
  std::size_t from = 0;
  for (;;) {
    const std::size_t open = result.find('%', from);
    if (open == std::string::npos) break;
    const std::size_t close = result.find('%', open + 1);
    if (close == std::string::npos) break;
    const char* value = std::getenv(result.substr(open + 1, close - open - 1).c_str());
    const std::string replacement = value ? value : "";
    result.replace(open, close - open + 1, replacement);
    // Example: "%HOME%/x" with HOME set to /h gives "/h/x", and scanning resumes at index 2, just
    // past the inserted value.
    from = open + replacement.size();
  }
  return result;
}

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// The length of the valid UTF-8 sequence at text[i] and its code point; 0
// when none starts there (a stray or overlong form, a surrogate, beyond U+10FFFF).
std::size_t Utf8Sequence(const std::string& text, std::size_t i, char32_t& code) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  // Leads 0xC0 and 0xC1 fall to the rejecting branch, since any two-byte form they start decodes
  // below 0x80.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    // Example: C3 A9 starts with code 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9, which passes the
    // 0x80 minimum.
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

bool IsControl(char32_t code) {
  return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

}  // namespace

std::string DisplayableText(const std::string& text, std::size_t maxCharacters) {
  std::string out;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++characters) {
    // The cap is checked before each new character, so a text of exactly maxCharacters characters
    // ends without "...". With a cap of 2, "abc" gives "ab...", and a cap of 0 gives "..." for any
    // non-empty text.
    if (characters == maxCharacters) return out + "...";
    char32_t code = 0;
    const std::size_t length = Utf8Sequence(text, i, code);
    if (length == 0 || IsControl(code)) {
      out += kReplacement;
      // An invalid byte is replaced on its own and decoding restarts at the next byte, while a
      // valid control sequence is replaced as one character.
      i += length == 0 ? 1 : length;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out;
}
