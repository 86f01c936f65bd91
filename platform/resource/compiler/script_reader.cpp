/*
 * Turns a script and its includes into one flat list of tokens with the preprocessor already
 * applied. read() starts readFile(), which strips comments, then takes the text line by line:
 * directives change the macro table or the stack of open conditions, and other lines, unless in a
 * header, pass through tokenizeLine() and expandInto() into tokens_. An #include recurses at its
 * place, so tokens keep script order and macros_ is shared by the files. Conditions are computed
 * by Evaluator in 32-bit arithmetic, which evaluateExpression() and evaluateTerm() also offer to
 * callers. Errors are thrown as CompileError.
 */
#include "platform/resource/compiler/script_reader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace zevo::rc {

namespace {

namespace fs = std::filesystem;

// `where` is "file:line", or the bare path when the error concerns a whole file. The noreturn mark
// is what lets Evaluator::primary() end in a call to fail() without a return statement.
[[noreturn]] void fail(const std::string& where, const std::string& message) {
  throw CompileError(where + ": " + message);
}

// Constants scripts take from the system's headers.
struct Builtin {
  const char* name;
  uint32_t value;
};
// The constructor loads these as ordinary one-token macros, so #ifdef sees them as defined and a
// script may #undef or redefine them. Equal values are intended: WS_GROUP and WS_MINIMIZEBOX share
// a bit whose meaning depends on the kind of window.
const Builtin kBuiltins[] = {
    {"WS_OVERLAPPED", 0x00000000}, {"WS_POPUP", 0x80000000}, {"WS_CHILD", 0x40000000},
    {"WS_MINIMIZE", 0x20000000}, {"WS_VISIBLE", 0x10000000}, {"WS_DISABLED", 0x08000000},
    {"WS_CLIPSIBLINGS", 0x04000000}, {"WS_CLIPCHILDREN", 0x02000000}, {"WS_MAXIMIZE", 0x01000000},
    {"WS_CAPTION", 0x00C00000}, {"WS_BORDER", 0x00800000}, {"WS_DLGFRAME", 0x00400000},
    {"WS_VSCROLL", 0x00200000}, {"WS_HSCROLL", 0x00100000}, {"WS_SYSMENU", 0x00080000},
    {"WS_THICKFRAME", 0x00040000}, {"WS_GROUP", 0x00020000}, {"WS_TABSTOP", 0x00010000},
    {"WS_MINIMIZEBOX", 0x00020000}, {"WS_MAXIMIZEBOX", 0x00010000}, {"WS_OVERLAPPEDWINDOW", 0x00CF0000},
    {"WS_POPUPWINDOW", 0x80880000}, {"WS_EX_DLGMODALFRAME", 0x00000001}, {"WS_EX_TOPMOST", 0x00000008},
    {"WS_EX_TRANSPARENT", 0x00000020}, {"WS_EX_TOOLWINDOW", 0x00000080}, {"WS_EX_WINDOWEDGE", 0x00000100},
    {"WS_EX_CLIENTEDGE", 0x00000200}, {"WS_EX_CONTEXTHELP", 0x00000400}, {"WS_EX_STATICEDGE", 0x00020000},
    {"WS_EX_APPWINDOW", 0x00040000}, {"DS_ABSALIGN", 0x01}, {"DS_SYSMODAL", 0x02}, {"DS_3DLOOK", 0x04},
    {"DS_FIXEDSYS", 0x08}, {"DS_NOFAILCREATE", 0x10}, {"DS_LOCALEDIT", 0x20}, {"DS_SETFONT", 0x40},
    {"DS_MODALFRAME", 0x80}, {"DS_NOIDLEMSG", 0x100}, {"DS_SETFOREGROUND", 0x200}, {"DS_CONTROL", 0x400},
    {"DS_CENTER", 0x800}, {"DS_CENTERMOUSE", 0x1000}, {"DS_CONTEXTHELP", 0x2000}, {"DS_SHELLFONT", 0x48},
    {"SS_LEFT", 0x00}, {"SS_CENTER", 0x01}, {"SS_RIGHT", 0x02}, {"SS_ICON", 0x03}, {"SS_BLACKRECT", 0x04},
    {"SS_GRAYRECT", 0x05}, {"SS_WHITERECT", 0x06}, {"SS_BLACKFRAME", 0x07}, {"SS_GRAYFRAME", 0x08},
    {"SS_WHITEFRAME", 0x09}, {"SS_SIMPLE", 0x0B}, {"SS_LEFTNOWORDWRAP", 0x0C}, {"SS_BITMAP", 0x0E},
    {"SS_ETCHEDHORZ", 0x10}, {"SS_ETCHEDVERT", 0x11}, {"SS_ETCHEDFRAME", 0x12}, {"SS_REALSIZECONTROL", 0x40},
    {"SS_NOPREFIX", 0x80}, {"SS_NOTIFY", 0x100}, {"SS_CENTERIMAGE", 0x200}, {"SS_RIGHTJUST", 0x400},
    {"SS_REALSIZEIMAGE", 0x800}, {"SS_SUNKEN", 0x1000}, {"BS_PUSHBUTTON", 0x00}, {"BS_DEFPUSHBUTTON", 0x01},
    {"BS_CHECKBOX", 0x02}, {"BS_AUTOCHECKBOX", 0x03}, {"BS_RADIOBUTTON", 0x04}, {"BS_3STATE", 0x05},
    {"BS_AUTO3STATE", 0x06}, {"BS_GROUPBOX", 0x07}, {"BS_AUTORADIOBUTTON", 0x09}, {"BS_LEFTTEXT", 0x20},
    {"BS_ICON", 0x40}, {"BS_BITMAP", 0x80}, {"BS_FLAT", 0x8000}, {"ES_LEFT", 0x00}, {"ES_CENTER", 0x01},
    {"ES_RIGHT", 0x02}, {"ES_MULTILINE", 0x04}, {"ES_PASSWORD", 0x20}, {"ES_AUTOVSCROLL", 0x40},
    {"ES_AUTOHSCROLL", 0x80}, {"ES_READONLY", 0x800}, {"ES_NUMBER", 0x2000}, {"IDOK", 1}, {"IDCANCEL", 2},
    {"IDC_STATIC", 0xFFFFFFFF}, {"VS_VERSION_INFO", 1}, {"VS_FFI_SIGNATURE", 0xFEEF04BD},
    {"VS_FFI_STRUCVERSION", 0x00010000}, {"VS_FFI_FILEFLAGSMASK", 0x3F}, {"VS_FF_DEBUG", 0x01},
    {"VS_FF_PRERELEASE", 0x02}, {"VS_FF_PATCHED", 0x04}, {"VS_FF_PRIVATEBUILD", 0x08},
    {"VS_FF_INFOINFERRED", 0x10}, {"VS_FF_SPECIALBUILD", 0x20}, {"VOS_UNKNOWN", 0}, {"VOS_DOS", 0x10000},
    {"VOS_NT", 0x40000}, {"VOS__WINDOWS32", 0x4}, {"VOS_NT_WINDOWS32", 0x40004}, {"VOS_DOS_WINDOWS32", 0x10004},
    {"VFT_UNKNOWN", 0}, {"VFT_APP", 1}, {"VFT_DLL", 2}, {"VFT_DRV", 3}, {"VFT_FONT", 4}, {"VFT_VXD", 5},
    {"VFT_STATIC_LIB", 7}, {"VFT2_UNKNOWN", 0}, {"LANG_NEUTRAL", 0x00}, {"LANG_ENGLISH", 0x09},
    {"LANG_GERMAN", 0x07}, {"LANG_FRENCH", 0x0C}, {"SUBLANG_NEUTRAL", 0x00}, {"SUBLANG_DEFAULT", 0x01},
    {"SUBLANG_SYS_DEFAULT", 0x02}, {"SUBLANG_ENGLISH_US", 0x01}, {"SUBLANG_ENGLISH_UK", 0x02},
    {"FW_DONTCARE", 0}, {"FW_NORMAL", 400}, {"FW_BOLD", 700}, {"DEFAULT_CHARSET", 1}, {"ANSI_CHARSET", 0},
};

// Kept in lower case, since readFile() lowers the file name before it searches here. A listed
// header is skipped when included with <...>; kBuiltins stands in for its constants.
const char* const kSystemHeaders[] = {"windows.h", "winres.h", "winresrc.h", "winuser.h", "winver.h",
                                      "commctrl.h", "afxres.h", "windef.h", "winnt.h", "dlgs.h"};

// readFile() obeys the directives of a header but drops its other lines, so C declarations do not
// end up among the script's tokens.
bool isHeader(const std::string& path) {
  const std::string ext = fs::path(path).extension().string();
  return ext == ".h" || ext == ".hh" || ext == ".hpp" || ext == ".hxx";
}

std::string lower(std::string s) {
  // The cast matters for bytes from 0x80 up, as in UTF-8 text: where char is signed they would be
  // negative, and passing such a value to tolower is undefined.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool isWordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
// Characters that may continue a word into an unquoted file name.
bool isPathChar(char c) { return isWordChar(c) || c == '.' || c == '/' || c == '\\' || c == ':' || c == '-'; }

// Three bytes are enough because the callers pass at most 0xFFFF: a wide \x escape takes up to
// four hex digits and an octal one up to three. For example 0xE9 gives 0xC0 | 3 and 0x80 | 0x29,
// the bytes C3 A9.
void appendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Replaces comments by spaces (keeping the line breaks) and joins continued lines. A block
// comment that is never closed is an error at the line where it opens.
std::string stripComments(const std::string& text, const std::string& path) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  // They are held back until the next real line break, so that text after the comment or
  // continuation stays on the same logical line while later lines keep their numbers for error
  // messages.
  int pendingBreaks = 0;  // line breaks inside a block comment or a continuation
  while (i < text.size()) {
    const char c = text[i];
    // Strings are copied whole, so the slashes in "a//b" do not start a comment. The copy stops at
    // a line break, which keeps an unclosed quote from swallowing the following lines;
    // tokenizeLine() reports it.
    if (c == '"') {
      out.push_back(c);
      ++i;
      while (i < text.size() && text[i] != '\n') {
        out.push_back(text[i]);
        // An escaped pair is copied as a unit, otherwise the quote in \" would be taken for the
        // end of the string.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] != '\n') {
          out.push_back(text[++i]);
        } else if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            out.push_back(text[++i]);  // "" inside a string
          } else {
            ++i;
            break;
          }
        }
        ++i;
      }
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const size_t opened = i;
      i += 2;
      while (i < text.size() && !(text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/')) {
        if (text[i] == '\n') ++pendingBreaks;
        ++i;
      }
      if (i >= text.size()) {
        // The line is one more than the number of breaks before the opening mark; i is already at
        // the end of the text here and would give the wrong place.
        const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(opened), '\n');
        fail(path + ":" + std::to_string(line), "comment /* not closed");
      }
      i += 2;
      out.push_back(' ');
    } else if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == '\r')) {
      // A backslash before CR LF consumes three characters, before a lone LF or CR two. Nothing is
      // written in their place, so the two lines are joined directly.
      i += text[i + 1] == '\r' && i + 2 < text.size() && text[i + 2] == '\n' ? 3 : 2;
      ++pendingBreaks;
    } else if (c == '\n') {
      out.push_back('\n');
      out.append(static_cast<size_t>(pendingBreaks), '\n');
      pendingBreaks = 0;
      ++i;
    } else if (c == '\r') {
      ++i;
    } else {
      out.push_back(c);
      ++i;
    }
  }
  return out;
}

}  // namespace

std::vector<Token> tokenizeLine(const std::string& line, const std::string& file, int lineNumber) {
  std::vector<Token> tokens;
  size_t i = 0;
  auto where = [&] { return file + ":" + std::to_string(lineNumber); };
  while (i < line.size()) {
    const char c = line[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      // The space is recorded on the token before it. readFile() needs it to tell "#define F(x)"
      // from "#define A (1)".
      if (!tokens.empty()) tokens.back().spaceAfter = true;
      ++i;
      continue;
    }
    Token t;
    t.file = file;
    t.line = lineNumber;
    t.spaceAfter = false;
    // Tested before words, or the prefix of L"text" would be read as a word of its own. A lone L
    // not followed by a quote still becomes a word.
    if (c == '"' || ((c == 'L' || c == 'l') && i + 1 < line.size() && line[i + 1] == '"')) {
      t.kind = Token::Kind::String;
      t.wide = c != '"';
      i += t.wide ? 2 : 1;
      bool closed = false;
      while (i < line.size()) {
        const char d = line[i];
        if (d == '"') {
          // A doubled quote stands for one quote and does not close the string: "a""b" has the
          // text a"b.
          if (i + 1 < line.size() && line[i + 1] == '"') {
            t.text.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        if (d == '\\' && i + 1 < line.size()) {
          const char e = line[++i];
          ++i;
          switch (e) {
            case 'n': t.text.push_back('\n'); break;
            case 't': t.text.push_back('\t'); break;
            case 'r': t.text.push_back('\r'); break;
            case 'a': t.text.push_back('\a'); break;
            case 'b': t.text.push_back('\b'); break;
            case 'f': t.text.push_back('\f'); break;
            case 'v': t.text.push_back('\v'); break;
            case 'x': case 'X': {
              uint32_t v = 0;
              int digits = 0;
              // The digit limit decides where the escape ends: "\x41B" is the byte 0x41 followed
              // by the letter B, while L"\x41B" is the single character 0x41B. A narrow escape
              // adds one raw byte, a wide one its UTF-8 form.
              while (i < line.size() && std::isxdigit(static_cast<unsigned char>(line[i])) && digits < (t.wide ? 4 : 2)) {
                v = v * 16 + static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(line[i]))
                                                       ? line[i] - '0'
                                                       : std::tolower(static_cast<unsigned char>(line[i])) - 'a' + 10);
                ++i;
                ++digits;
              }
              if (digits == 0) fail(where(), "\\x without hex digits");
              if (t.wide) appendUtf8(t.text, v); else t.text.push_back(static_cast<char>(v));
              break;
            }
            default:
              if (e >= '0' && e <= '7') {
                uint32_t v = static_cast<uint32_t>(e - '0');
                // The first digit is already in v, so at most two more follow: \101 gives 1, then
                // 8, then 65. The narrow form keeps only the low byte.
                for (int k = 0; k < 2 && i < line.size() && line[i] >= '0' && line[i] <= '7'; ++k)
                  v = v * 8 + static_cast<uint32_t>(line[i++] - '0');
                if (t.wide) appendUtf8(t.text, v); else t.text.push_back(static_cast<char>(v & 0xFF));
              } else {
                t.text.push_back(e);  // \\ \" \' and anything else stand for themselves
              }
          }
          continue;
        }
        t.text.push_back(d);
        ++i;
      }
      if (!closed) fail(where(), "string not closed on its line");
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      t.kind = Token::Kind::Number;
      uint64_t v = 0;
      if (c == '0' && i + 1 < line.size() && (line[i + 1] == 'x' || line[i + 1] == 'X')) {
        i += 2;
        if (i >= line.size() || !std::isxdigit(static_cast<unsigned char>(line[i]))) fail(where(), "bad hex number");
        while (i < line.size() && std::isxdigit(static_cast<unsigned char>(line[i]))) {
          const char d = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i++])));
          v = v * 16 + static_cast<uint64_t>(std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : d - 'a' + 10);
          // Cutting to 32 bits after each digit keeps v from overflowing however long the number
          // is. The decimal branch does the same, so 4294967297 becomes 1.
          v &= 0xFFFFFFFFull;
        }
      } else {
        while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) {
          v = (v * 10 + static_cast<uint64_t>(line[i++] - '0')) & 0xFFFFFFFFull;
        }
      }
      // strchr also matches the terminating zero of its string, so a zero byte in the line has to
      // be excluded first.
      while (i < line.size() && line[i] != '\0' && std::strchr("lLuU", line[i]) != nullptr) {
        if (line[i] == 'l' || line[i] == 'L') t.isLong = true;
        ++i;
      }
      t.value = static_cast<uint32_t>(v);
      // The text is rewritten in decimal, so 0x10 is shown as 16 in messages and compares equal to
      // a plain 16.
      t.text = std::to_string(t.value);
      if (i < line.size() && isWordChar(line[i])) fail(where(), "bad number");
    } else if (isWordStart(c) || ((c == '.' || c == '/' || c == '\\') && i + 1 < line.size() && isPathChar(line[i + 1]) &&
                                  line[i + 1] != '/' && line[i + 1] != '*')) {
      t.kind = Token::Kind::Word;
      const bool leadingPath = !isWordStart(c);
      // A '-' belongs to a word only once a path character has begun a file name: res\app-1.ico is
      // one word, while IDD_A-1 splits into a word, a minus and a number.
      size_t j = i + (leadingPath ? 1 : 0);
      while (j < line.size() && isWordChar(line[j])) ++j;
      // A word that runs on into '.', '/', '\\' or ':' is an unquoted file name.
      const bool pathGoesOn = j + 1 < line.size() && std::strchr("./\\:", line[j]) != nullptr && isPathChar(line[j + 1]);
      if (leadingPath || pathGoesOn) {
        while (j < line.size() && isPathChar(line[j])) ++j;
      }
      t.text = line.substr(i, j - i);
      i = j;
    } else {
      t.kind = Token::Kind::Punct;
      static const char* const two[] = {"==", "!=", "<=", ">=", "&&", "||", "<<", ">>"};
      // The single character is the default, replaced when a two-character operator matches here.
      // Without that, "<<" would arrive as two "<" tokens and shift() would never see it.
      t.text = std::string(1, c);
      for (const char* op : two) {
        if (line.compare(i, 2, op) == 0) {
          t.text = op;
          break;
        }
      }
      if (std::string("{}(),|&+-~*/%!<>=^#").find(c) == std::string::npos) fail(where(), std::string("unexpected character '") + c + "'");
      i += t.text.size();
    }
    tokens.push_back(std::move(t));
  }
  // The end of the line counts as a space, so tokens of two lines are not taken as touching.
  if (!tokens.empty()) tokens.back().spaceAfter = true;
  return tokens;
}

namespace {

// A recursive descent parser with one method for each level of precedence, from primary(), which
// binds tightest, up to logicalOr(). It advances the caller's pos and stops at the first token
// that cannot continue the expression; the caller decides whether that token is allowed. Each
// level returns a value that fits a signed 32-bit integer.
struct Evaluator {
  const std::vector<Token>& t;
  size_t& pos;
  int depth = 0;

  // Nesting of parentheses and unary operators, bounded so that no input exhausts the stack.
  struct Nested {
    Evaluator& e;
    explicit Nested(Evaluator& evaluator) : e(evaluator) {
      // The destructor lowers the depth again, so this counts open levels and not operators in
      // total: a long sum stays shallow, while 201 opening parentheses fail.
      if (++e.depth > 200) fail(e.where(), "expression nested too deeply");
    }
    ~Nested() { --e.depth; }
  };

  bool punct(const char* op) {
    if (pos < t.size() && t[pos].kind == Token::Kind::Punct && t[pos].text == op) {
      ++pos;
      return true;
    }
    return false;
  }
  std::string where() const { return pos < t.size() ? t[pos].where() : std::string("end"); }

  int64_t primary() {
    const Nested nested(*this);
    if (punct("(")) {
      const int64_t v = logicalOr();
      if (!punct(")")) fail(where(), "')' expected");
      return v;
    }
    // Negating as unsigned wraps instead of overflowing, so the smallest 32-bit value gives
    // itself.
    if (punct("-")) return static_cast<int32_t>(0u - static_cast<uint32_t>(primary()));
    if (punct("+")) return primary();
    if (punct("~")) return static_cast<int32_t>(~static_cast<uint32_t>(primary()));
    if (punct("!")) return primary() == 0 ? 1 : 0;
    if (pos < t.size() && t[pos].kind == Token::Kind::Word && lower(t[pos].text) == "not") {
      ++pos;
      return static_cast<int32_t>(~static_cast<uint32_t>(primary()));
    }
    // Read as signed: 0xFFFFFFFF becomes -1, so comparisons treat it as less than 0. Casting a
    // result back to uint32_t restores the same bits.
    if (pos < t.size() && t[pos].kind == Token::Kind::Number) return static_cast<int32_t>(t[pos++].value);
    if (pos < t.size() && t[pos].kind == Token::Kind::Word) fail(where(), "unknown identifier '" + t[pos].text + "'");
    fail(where(), "number expected");
  }
  static int64_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
  int64_t multiplicative() {
    int64_t v = primary();
    for (;;) {
      // Both operands fit 32 bits, so the 64-bit product cannot overflow before wrap() cuts it.
      // The same width lets the smallest value be divided by -1.
      if (punct("*")) v = wrap(v * primary());
      else if (punct("/") || punct("%")) {
        // punct() has already moved past the operator, so it is found at pos - 1; it must be
        // looked up before primary() moves on.
        const bool modulo = t[pos - 1].text == "%";
        const int64_t d = primary();
        if (d == 0) fail(where(), "division by zero");
        v = wrap(modulo ? v % d : v / d);
      } else return v;
    }
  }
  int64_t additive() {
    int64_t v = multiplicative();
    for (;;) {
      if (punct("+")) v = wrap(v + multiplicative());
      else if (punct("-")) v = wrap(v - multiplicative());
      else return v;
    }
  }
  // The left side is shifted as unsigned, so '>>' brings in zeros: -16 >> 28 is 15. The count is
  // taken modulo 32, which keeps the shift defined: 1 << 33 is 2.
  int64_t shift() {
    int64_t v = additive();
    for (;;) {
      // NOLINTNEXTLINE(bugprone-misplaced-widening-cast): the shift is meant to wrap at 32 bits, as the compilers do
      if (punct("<<")) v = wrap(static_cast<int64_t>(static_cast<uint32_t>(v) << (additive() & 31)));
      else if (punct(">>")) v = wrap(static_cast<int64_t>(static_cast<uint32_t>(v) >> (additive() & 31)));
      else return v;
    }
  }
  int64_t relational() {
    int64_t v = shift();
    for (;;) {
      if (punct("<")) v = v < shift();
      else if (punct(">")) v = v > shift();
      else if (punct("<=")) v = v <= shift();
      else if (punct(">=")) v = v >= shift();
      else if (punct("==")) v = v == shift();
      else if (punct("!=")) v = v != shift();
      else return v;
    }
  }
  int64_t bitAnd() {
    int64_t v = relational();
    while (punct("&")) v = wrap(v & relational());
    return v;
  }
  int64_t bitXor() {
    int64_t v = bitAnd();
    while (punct("^")) v = wrap(v ^ bitAnd());
    return v;
  }
  int64_t bitOr() {
    int64_t v = bitXor();
    while (punct("|")) v = wrap(v | bitXor());
    return v;
  }
  // The right side is parsed before v is tested. In the other order "0 && 5" would short-circuit
  // and leave the 5 unread, and evaluateCondition() would report it as unexpected. logicalOr()
  // keeps the same order. So errors on the right, such as a division by zero, count even when the
  // left side settles the result.
  int64_t logicalAnd() {
    int64_t v = bitOr();
    while (punct("&&")) v = (bitOr() != 0) && v != 0;
    return v;
  }
  int64_t logicalOr() {
    int64_t v = logicalAnd();
    while (punct("||")) v = (logicalAnd() != 0) || v != 0;
    return v;
  }
};

}  // namespace

// Reads one expression from pos and leaves pos on the token after it. Tokens beyond that are no
// error here.
int64_t evaluateExpression(const std::vector<Token>& tokens, size_t& pos) {
  Evaluator e{tokens, pos};
  return e.logicalOr();
}

// Starts below '|', so that operator is left for the caller: with "1 ^ 3 | 4" it returns 2 and pos
// rests on the '|'. A '|' inside parentheses is still evaluated, because primary() restarts at
// logicalOr().
int64_t evaluateTerm(const std::vector<Token>& tokens, size_t& pos) {
  Evaluator e{tokens, pos};
  return e.bitXor();
}

ScriptReader::ScriptReader(ReaderOptions options) : options_(std::move(options)) {
  // The built-ins go in first so that a name given in options_.defines replaces the built-in
  // value.
  for (const Builtin& b : kBuiltins) {
    Token t;
    t.kind = Token::Kind::Number;
    t.value = b.value;
    t.text = std::to_string(b.value);
    t.file = "<built-in>";
    macros_[b.name] = Macro{{t}};
  }
  for (const auto& [name, value] : options_.defines) {
    macros_[name] = Macro{tokenizeLine(value.empty() ? "1" : value, "<command line>", 0)};
  }
}

// Returns an empty string when nothing matches. An absolute name is not searched for; it either
// exists or fails. The error_code overload makes an inaccessible path count as not found instead
// of throwing.
std::string ScriptReader::findFile(const std::string& name, const std::string& fromFile) const {
  const fs::path p(name);
  std::error_code ignored;
  if (p.is_absolute()) return fs::is_regular_file(p, ignored) ? name : std::string();
  std::vector<fs::path> places;
  // The directory of the including file comes before the include directories, so a neighbouring
  // file wins over one of the same name elsewhere. An empty fromFile leaves this place out.
  if (!fromFile.empty()) places.push_back(fs::path(fromFile).parent_path());
  for (const std::string& d : options_.includeDirs) places.emplace_back(d);
  for (const fs::path& place : places) {
    const fs::path candidate = place / p;
    if (fs::is_regular_file(candidate, ignored)) return candidate.lexically_normal().string();
  }
  return {};
}

// Appends the word or its full expansion to `out`. `active` holds the macros being expanded, so
// with "#define A A + 1" the inner A stays a plain word instead of recursing for ever.
void ScriptReader::expandInto(const Token& word, std::vector<Token>& out, std::set<std::string>& active, int depth) {
  // Macros that expand into each other several times over could grow without end.
  if (out.size() > 100000) fail(word.where(), "the script expands to more than 100000 tokens");
  const auto it = word.kind == Token::Kind::Word ? macros_.find(word.text) : macros_.end();
  if (it == macros_.end() || active.count(word.text) != 0 || depth > 64) {
    out.push_back(word);
    return;
  }
  active.insert(word.text);
  // The copy takes the place of use, so an error points at the script line and not at the macro's
  // definition or "<built-in>".
  for (Token t : it->second.tokens) {
    t.file = word.file;
    t.line = word.line;
    expandInto(t, out, active, depth + 1);
  }
  // Only nesting is barred: once this expansion is done, a later use of the same macro must expand
  // again.
  active.erase(word.text);
  if (!out.empty()) out.back().spaceAfter = word.spaceAfter;
}

int64_t ScriptReader::evaluateCondition(std::vector<Token> tokens, const std::string& where) {
  // defined(X) and defined X first, then the macros; words left over count as 0.
  std::vector<Token> resolved;
  // With A defined and B unknown, "defined(A) && B > 1" resolves to "1 && 0 > 1" and gives 0.
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind == Token::Kind::Word && tokens[i].text == "defined") {
      size_t j = i + 1;
      const bool paren = j < tokens.size() && tokens[j].text == "(";
      if (paren) ++j;
      if (j >= tokens.size() || tokens[j].kind != Token::Kind::Word) fail(where, "defined needs a name");
      // `defined` is handled on the raw tokens, since expansion would replace the name by its
      // value before it could be looked up.
      Token n = tokens[j];
      n.kind = Token::Kind::Number;
      n.value = macros_.count(tokens[j].text) ? 1 : 0;
      if (paren && (j + 1 >= tokens.size() || tokens[j + 1].text != ")")) fail(where, "')' expected");
      resolved.push_back(n);
      i = paren ? j + 1 : j;
      continue;
    }
    std::set<std::string> active;
    expandInto(tokens[i], resolved, active, 0);
  }
  for (Token& t : resolved) {
    if (t.kind == Token::Kind::Word) {
      t.kind = Token::Kind::Number;
      t.value = 0;
    }
  }
  // Also reached when the condition consists of a macro with an empty body, which expands to no
  // tokens.
  if (resolved.empty()) fail(where, "condition expected");
  size_t pos = 0;
  const int64_t v = evaluateExpression(resolved, pos);
  if (pos != resolved.size()) fail(where, "unexpected '" + resolved[pos].text + "' in condition");
  return v;
}

std::vector<Token> ScriptReader::read(const std::string& path) {
  // Tokens and file list start afresh, but macros_ is kept: definitions from an earlier read()
  // still apply.
  tokens_.clear();
  filesRead_.clear();
  readFile(path, true, 0);
  Token end;
  end.kind = Token::Kind::End;
  end.file = path;
  end.line = tokens_.empty() ? 1 : tokens_.back().line;
  tokens_.push_back(end);
  return tokens_;
}

void ScriptReader::readFile(const std::string& path, bool tokensWanted, int depth) {
  if (depth > 32) fail(path, "#include nested too deeply");
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(path, "cannot be read");
  // Recorded only after the file has opened, and in the order of opening. A file included twice is
  // listed twice.
  filesRead_.push_back(path);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The UTF-8 byte order mark goes first, or a '#' on the first line would not be recognised as
  // its first character.
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
      static_cast<unsigned char>(text[2]) == 0xBF)
    text.erase(0, 3);
  text = stripComments(text, path);
  const bool header = isHeader(path);

  // The state of each open #if: whether its branch is taken, whether one was taken.
  struct Conditional {
    // Conditional lines are followed even inside skipped text, so that each #endif closes its own
    // #if. After "#if 0", "#elif 1" becomes active and sets `taken`, and that keeps each later
    // #elif and the #else inactive.
    bool active;
    bool taken;
    // Whether the text around the #if was active; without it, an #else inside a skipped block
    // would switch output back on.
    bool parentActive;
    bool seenElse;
  };
  // Local to the file, so an #if must be closed in the file that opens it and an #endif cannot
  // close one of the including file.
  std::vector<Conditional> conditions;
  auto active = [&] { return conditions.empty() || conditions.back().active; };

  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    const std::string where = path + ":" + std::to_string(number);
    const size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line[first] == '#') {
      std::vector<Token> d = tokenizeLine(line.substr(first + 1), path, number);
      if (d.empty()) continue;
      const std::string name = d[0].text;
      std::vector<Token> rest(d.begin() + 1, d.end());
      if (name == "if" || name == "ifdef" || name == "ifndef") {
        bool value = false;
        // In skipped text the condition is not evaluated, so a faulty expression there causes no
        // error; value stays false.
        if (active()) {
          if (name == "if") {
            value = evaluateCondition(rest, where) != 0;
          } else {
            if (rest.empty() || rest[0].kind != Token::Kind::Word) fail(where, "#" + name + " needs a name");
            value = (macros_.count(rest[0].text) != 0) == (name == "ifdef");
          }
        }
        // active() still describes the surrounding text here, because the new entry is added only
        // after its fields are computed.
        conditions.push_back({active() && value, value, active(), false});
      } else if (name == "elif") {
        if (conditions.empty() || conditions.back().seenElse) fail(where, "#elif without #if");
        Conditional& c = conditions.back();
        // The order of the tests matters: the expression is evaluated only if this branch could
        // still be taken.
        const bool value = c.parentActive && !c.taken && evaluateCondition(rest, where) != 0;
        c.active = value;
        c.taken = c.taken || value;
      } else if (name == "else") {
        if (conditions.empty() || conditions.back().seenElse) fail(where, "#else without #if");
        Conditional& c = conditions.back();
        c.active = c.parentActive && !c.taken;
        c.taken = true;
        c.seenElse = true;
      } else if (name == "endif") {
        if (conditions.empty()) fail(where, "#endif without #if");
        conditions.pop_back();
      } else if (!active()) {
        // From here on the directives have effects, so skipped text must stop first; an #error or
        // an unknown directive in it is ignored.
        continue;
      } else if (name == "define") {
        // A '(' that touches the name marks a function-like macro. "#define A (1+2)" has a space
        // there and stores a body of five tokens.
        if (rest.empty() || rest[0].kind != Token::Kind::Word) fail(where, "#define needs a name");
        // A function-like macro is not supported; its name stays undefined.
        if (rest.size() > 1 && rest[1].text == "(" && !rest[0].spaceAfter) continue;
        // The body is stored unexpanded, so it may use names that are defined later. "#define A"
        // alone stores an empty body: A counts as defined but expands to nothing.
        macros_[rest[0].text] = Macro{std::vector<Token>(rest.begin() + 1, rest.end())};
      } else if (name == "undef") {
        if (!rest.empty()) macros_.erase(rest[0].text);
      } else if (name == "include") {
        std::string target;
        bool system = false;
        if (!rest.empty() && rest[0].kind == Token::Kind::String) {
          target = rest[0].text;
        } else if (!rest.empty() && rest[0].text == "<") {
          system = true;
          // The name is cut from the raw line, because the tokenizer has split it at the angle
          // brackets.
          const size_t open = line.find('<'), close = line.find('>', open);
          if (close == std::string::npos) fail(where, "#include <...> not closed");
          target = line.substr(open + 1, close - open - 1);
        } else {
          fail(where, "#include needs a file name");
        }
        const std::string lowered = lower(fs::path(target).filename().string());
        if (system && std::find(std::begin(kSystemHeaders), std::end(kSystemHeaders), lowered) != std::end(kSystemHeaders))
          continue;
        // A <...> name is looked up in the include directories only, a quoted one beside the
        // including file first.
        const std::string found = findFile(target, system ? std::string() : path);
        if (found.empty()) {
          if (system) continue;  // another system header: its constants are not needed
          fail(where, "cannot find include file \"" + target + "\"");
        }
        // The recursion finishes before the next line is read, so macros of the included file are
        // known from there on.
        readFile(found, tokensWanted, depth + 1);
      } else if (name == "pragma") {
        if (!rest.empty() && rest[0].text == "code_page") {
          // Scripts are read as UTF-8; say so to other compilers with code_page(65001).
          if (rest.size() < 3 || rest[2].kind != Token::Kind::Number || rest[2].value != 65001)
            fail(where, "only #pragma code_page(65001) is supported");
        }
      } else if (name == "error") {
        // Uses the raw line to keep the message's own spelling and spacing, which tokens would
        // lose.
        fail(where, "#error" + line.substr(line.find("error") + 5));
      } else if (name == "line") {
        continue;
      } else {
        fail(where, "unknown directive #" + name);
      }
      continue;
    }
    if (!active() || header || !tokensWanted) continue;
    std::vector<Token> raw = tokenizeLine(line, path, number);
    for (const Token& t : raw) {
      // Each token starts with an empty set, since the guard against recursion concerns a single
      // expansion only.
      std::set<std::string> activeNames;
      expandInto(t, tokens_, activeNames, 0);
    }
  }
  if (!conditions.empty()) fail(path, "#if without #endif");
}

}  // namespace zevo::rc
