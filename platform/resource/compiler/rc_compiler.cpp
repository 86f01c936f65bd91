#include "platform/resource/compiler/rc_compiler.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "platform/resource/compiler/layouts.h"

namespace zevo::rc {

namespace {

using resources::ResourceEntry;
using resources::ResourceId;
using Kind = Token::Kind;

constexpr uint16_t kRtCursor = 1, kRtBitmap = 2, kRtIcon = 3, kRtDialog = 5, kRtString = 6, kRtRcData = 10,
                   kRtGroupCursor = 12, kRtGroupIcon = 14, kRtVersion = 16;
constexpr uint32_t kWsChild = 0x40000000, kWsVisible = 0x10000000, kWsPopup = 0x80000000, kWsBorder = 0x00800000,
                   kWsSysMenu = 0x00080000, kWsCaption = 0x00C00000, kWsGroup = 0x00020000,
                   kWsTabStop = 0x00010000, kDsSetFont = 0x40;

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Names of the predefined control classes and their atoms.
std::optional<uint16_t> classAtom(const std::string& name) {
  static const std::map<std::string, uint16_t> atoms = {{"BUTTON", 0x80},    {"EDIT", 0x81},
                                                        {"STATIC", 0x82},    {"LISTBOX", 0x83},
                                                        {"SCROLLBAR", 0x84}, {"COMBOBOX", 0x85}};
  const auto it = atoms.find(upper(name));
  if (it == atoms.end()) return std::nullopt;
  return it->second;
}

const char* const kMemoryFlags[] = {"PRELOAD", "LOADONCALL", "FIXED",  "MOVEABLE",
                                    "DISCARDABLE", "PURE",   "IMPURE", "SHARED", "NONSHARED"};

// A control's text or a dialog's class or menu: an ordinal or a string.
struct NameOrOrdinal {
  bool isOrdinal = false;
  uint16_t ordinal = 0;
  std::string text;
};

struct Control {
  NameOrOrdinal text;
  uint32_t id = 0;
  NameOrOrdinal cls;
  uint32_t style = 0, exStyle = 0, helpId = 0;
  int32_t x = 0, y = 0, cx = 0, cy = 0;
};

class Parser {
 public:
  Parser(std::vector<Token> tokens, ScriptReader& reader, CompileResult& result)
      : t_(std::move(tokens)), reader_(reader), result_(result) {}

  void run() {
    while (!at(Kind::End)) statement();
    flushStrings();
  }

 private:
  // ---- Tokens --------------------------------------------------------------------------
  const Token& peek(size_t ahead = 0) const { return t_[std::min(pos_ + ahead, t_.size() - 1)]; }
  bool at(Kind k) const { return peek().kind == k; }
  bool isKeyword(const char* word, size_t ahead = 0) const {
    return peek(ahead).kind == Kind::Word && upper(peek(ahead).text) == word;
  }
  bool isPunct(const char* p) const { return peek().kind == Kind::Punct && peek().text == p; }
  [[noreturn]] void fail(const std::string& message) const { throw CompileError(peek().where() + ": " + message); }
  const Token& next() {
    const Token& t = peek();
    if (pos_ < t_.size() - 1) ++pos_;
    return t;
  }
  void skipComma() {
    if (isPunct(",")) next();
  }
  void expectComma() {
    if (!isPunct(",")) fail("',' expected");
    next();
  }
  bool atBegin() const { return isKeyword("BEGIN") || isPunct("{"); }
  bool atEnd() const { return isKeyword("END") || isPunct("}"); }
  void expectBegin() {
    if (!atBegin()) fail("BEGIN expected");
    next();
  }
  void expectEnd() {
    if (!atEnd()) fail("END expected");
    next();
  }
  // Could the current token start a number expression?
  bool atExpression() const {
    return at(Kind::Number) || isPunct("(") || isPunct("-") || isPunct("~") || isPunct("+") || isKeyword("NOT");
  }
  int64_t expression() {
    if (!atExpression()) {
      if (at(Kind::Word)) fail("unknown identifier '" + peek().text + "'");
      fail("number expected");
    }
    size_t p = pos_;
    const int64_t v = evaluateExpression(t_, p);
    pos_ = p;
    return v;
  }
  uint32_t number() { return static_cast<uint32_t>(expression()); }
  // A resource type, resource id or string id: a number from 0 to 65535.
  uint16_t identifier(const char* what) {
    const int64_t v = expression();
    if (v < 0) fail(std::string(what) + " is negative");
    if (v > 0xFFFF) fail(std::string(what) + " above 65535");
    return static_cast<uint16_t>(v);
  }
  std::string string() {
    if (!at(Kind::String)) fail("string expected");
    return next().text;
  }
  // A style: terms joined by '|', where NOT x removes bits from what is there so far
  // (defaults included).
  uint32_t style(uint32_t value) {
    for (;;) {
      const bool clear = isKeyword("NOT");
      if (clear) next();
      if (!atExpression()) fail(at(Kind::Word) ? "unknown identifier '" + peek().text + "'" : "style expected");
      size_t p = pos_;
      const uint32_t bits = static_cast<uint32_t>(evaluateTerm(t_, p));
      pos_ = p;
      value = clear ? value & ~bits : value | bits;
      if (!isPunct("|")) return value;
      next();
    }
  }

  // A resource name: a number, a string, or a word that is no macro (a name).
  ResourceId resourceName() {
    if (at(Kind::String)) return ResourceId::of(next().text);
    if (at(Kind::Word) && !isKeyword("NOT")) return ResourceId::of(next().text);
    return ResourceId::of(identifier("resource id"));
  }
  NameOrOrdinal nameOrOrdinal() {
    NameOrOrdinal n;
    if (at(Kind::String)) {
      n.text = next().text;
    } else if (at(Kind::Word)) {
      n.text = next().text;
    } else {
      n.isOrdinal = true;
      n.ordinal = static_cast<uint16_t>(number());
    }
    return n;
  }
  std::vector<uint8_t> fileContents(const std::string& name) {
    const std::string found = reader_.findFile(name, peek().file);
    if (found.empty()) fail("cannot find file \"" + name + "\"");
    std::ifstream in(found, std::ios::binary);
    if (!in) fail("cannot read \"" + found + "\"");
    result_.dependencies.push_back(found);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::string fileName() {
    if (at(Kind::String) || at(Kind::Word)) return next().text;
    fail("file name expected");
  }
  void skipMemoryFlags() {
    while (at(Kind::Word) &&
           std::find(std::begin(kMemoryFlags), std::end(kMemoryFlags), upper(peek().text)) != std::end(kMemoryFlags))
      next();
  }
  void add(uint16_t type, const ResourceId& name, std::vector<uint8_t> data) {
    add(ResourceId::of(type), name, std::move(data));
  }
  void add(const ResourceId& type, const ResourceId& name, std::vector<uint8_t> data) {
    for (const ResourceEntry& e : result_.entries)
      if (e.type == type && e.name == name && e.language == language_) fail("resource defined twice");
    result_.entries.push_back(ResourceEntry{type, name, language_, std::move(data)});
  }
  void utf16(ByteWriter& w, const std::string& text) {
    try {
      w.utf16(text);
    } catch (const std::invalid_argument& e) {
      fail(e.what());
    }
  }
  void wideString(ByteWriter& w, const std::string& text) {
    utf16(w, text);
    w.u16(0);
  }
  void nameOrOrdinalOut(ByteWriter& w, const NameOrOrdinal& n) {
    if (n.isOrdinal) {
      w.u16(0xFFFF);
      w.u16(n.ordinal);
    } else {
      wideString(w, n.text);
    }
  }

  // ---- Statements -----------------------------------------------------------------------
  void statement() {
    if (isKeyword("LANGUAGE")) {
      next();
      language_ = languageValue();
      return;
    }
    if (isKeyword("STRINGTABLE")) {
      next();
      stringTable();
      return;
    }
    const ResourceId name = resourceName();
    if (isKeyword("ICON") || isKeyword("CURSOR")) {
      const bool cursor = isKeyword("CURSOR");
      next();
      skipMemoryFlags();
      const std::vector<uint8_t> file = fileContents(fileName());
      uint16_t& nextId = cursor ? nextCursorId_ : nextIconId_;
      IconGroup group;
      try {
        group = buildIconGroup(file, cursor, nextId);
      } catch (const std::invalid_argument& e) {
        fail(e.what());
      }
      for (std::vector<uint8_t>& image : group.images)
        add(cursor ? kRtCursor : kRtIcon, ResourceId::of(nextId++), std::move(image));
      add(cursor ? kRtGroupCursor : kRtGroupIcon, name, std::move(group.directory));
    } else if (isKeyword("BITMAP")) {
      next();
      skipMemoryFlags();
      const std::vector<uint8_t> file = fileContents(fileName());
      try {
        add(kRtBitmap, name, buildBitmap(file));
      } catch (const std::invalid_argument& e) {
        fail(e.what());
      }
    } else if (isKeyword("DIALOG") || isKeyword("DIALOGEX")) {
      const bool extended = isKeyword("DIALOGEX");
      next();
      skipMemoryFlags();
      dialog(name, extended);
    } else if (isKeyword("VERSIONINFO")) {
      next();
      versionInfo(name);
    } else if (isKeyword("RCDATA")) {
      next();
      userData(ResourceId::of(kRtRcData), name);
    } else if (isKeyword("MENU") || isKeyword("MENUEX") || isKeyword("ACCELERATORS") || isKeyword("MESSAGETABLE") ||
               isKeyword("FONT") || isKeyword("HTML") || isKeyword("TOOLBAR")) {
      fail(upper(peek().text) + " resources are not supported");
    } else if (at(Kind::Word) || at(Kind::String)) {
      userData(ResourceId::of(next().text), name);
    } else if (atExpression()) {
      userData(ResourceId::of(identifier("resource type")), name);
    } else {
      fail("resource type expected");
    }
  }

  uint16_t languageValue() {
    const uint32_t primary = number();
    expectComma();
    const uint32_t sub = number();
    return static_cast<uint16_t>((sub << 10) | primary);
  }

  // Optional statements between a resource's header and its BEGIN.
  void resourceOptions() {
    while (isKeyword("LANGUAGE") || isKeyword("CHARACTERISTICS") || isKeyword("VERSION")) {
      if (isKeyword("LANGUAGE")) {
        next();
        language_ = languageValue();
      } else {
        next();
        number();
      }
    }
  }

  void stringTable() {
    skipMemoryFlags();
    const uint16_t saved = language_;
    resourceOptions();
    expectBegin();
    while (!atEnd()) {
      if (at(Kind::End)) fail("END expected");
      const uint16_t id = identifier("string id");
      skipComma();
      const std::string text = string();
      auto& table = strings_[language_];
      if (table.count(static_cast<uint16_t>(id))) fail("string " + std::to_string(id) + " defined twice");
      table[static_cast<uint16_t>(id)] = text;
    }
    expectEnd();
    language_ = saved;
  }

  // RT_STRING: block n (ids 16(n-1) ... 16(n-1)+15); each of its 16 strings is a WORD
  // count of UTF-16 units and the units.
  void flushStrings() {
    for (const auto& [language, table] : strings_) {
      std::map<uint16_t, std::vector<const std::string*>> blocks;
      for (const auto& [id, text] : table) {
        auto& block = blocks[static_cast<uint16_t>((id >> 4) + 1)];
        block.resize(16, nullptr);
        block[id & 15] = &text;
      }
      for (const auto& [blockId, texts] : blocks) {
        ByteWriter w;
        for (const std::string* text : texts) {
          if (text == nullptr) {
            w.u16(0);
            continue;
          }
          std::u16string units;
          try {
            units = toUtf16(*text);
          } catch (const std::invalid_argument& e) {
            throw CompileError("string table: " + std::string(e.what()));
          }
          w.u16(static_cast<uint32_t>(units.size()));
          for (char16_t c : units) w.u16(c);
        }
        result_.entries.push_back(ResourceEntry{ResourceId::of(blockId), ResourceId::of(blockId), language, w.bytes});
        result_.entries.back().type = ResourceId::of(kRtString);
      }
    }
  }

  void userData(const ResourceId& type, const ResourceId& name) {
    skipMemoryFlags();
    const uint16_t saved = language_;
    resourceOptions();
    if (!atBegin()) {
      add(type, name, fileContents(fileName()));
      language_ = saved;
      return;
    }
    next();
    ByteWriter w;
    while (!atEnd()) {
      if (at(Kind::End)) fail("END expected");
      if (at(Kind::String)) {
        const Token& s = next();
        if (s.wide) utf16(w, s.text); else w.raw(reinterpret_cast<const uint8_t*>(s.text.data()), s.text.size());
      } else {
        // A number is a WORD, or a DWORD with an L suffix.
        const bool isLong = peek().kind == Kind::Number && peek().isLong;
        const uint32_t v = number();
        if (isLong) w.u32(v); else w.u16(v);
      }
      skipComma();
    }
    expectEnd();
    add(type, name, std::move(w.bytes));
    language_ = saved;
  }

  // ---- Dialogs --------------------------------------------------------------------------
  void dialog(const ResourceId& name, bool extended) {
    const int32_t x = static_cast<int32_t>(number());
    expectComma();
    const int32_t y = static_cast<int32_t>(number());
    expectComma();
    const int32_t cx = static_cast<int32_t>(number());
    expectComma();
    const int32_t cy = static_cast<int32_t>(number());
    uint32_t helpId = 0;
    if (extended && isPunct(",")) {
      next();
      helpId = number();
    }
    bool styleGiven = false;
    uint32_t dialogStyle = kWsPopup | kWsBorder | kWsSysMenu, exStyle = 0;
    bool hasCaption = false, hasFont = false;
    std::string caption, face;
    uint32_t pointSize = 0, weight = 0, italic = 0, charset = 1;
    NameOrOrdinal menu, cls;
    bool hasMenu = false, hasClass = false;
    const uint16_t saved = language_;
    for (;;) {
      if (isKeyword("STYLE")) {
        next();
        dialogStyle = style(0);
        styleGiven = true;
      } else if (isKeyword("EXSTYLE")) {
        next();
        exStyle = style(0);
      } else if (isKeyword("CAPTION")) {
        next();
        caption = string();
        hasCaption = true;
      } else if (isKeyword("FONT")) {
        next();
        pointSize = number();
        expectComma();
        face = string();
        hasFont = true;
        if (extended && isPunct(",")) {
          next();
          weight = number();
          if (isPunct(",")) {
            next();
            italic = number();
            if (isPunct(",")) {
              next();
              charset = number();
            }
          }
        }
      } else if (isKeyword("MENU")) {
        next();
        menu = nameOrOrdinal();
        hasMenu = true;
      } else if (isKeyword("CLASS")) {
        next();
        cls = nameOrOrdinal();
        hasClass = true;
      } else if (isKeyword("LANGUAGE")) {
        next();
        language_ = languageValue();
      } else if (isKeyword("CHARACTERISTICS") || isKeyword("VERSION")) {
        next();
        number();
      } else {
        break;
      }
    }
    (void)styleGiven;
    if (hasCaption) dialogStyle |= kWsCaption;
    if (hasFont) dialogStyle |= kDsSetFont;

    std::vector<Control> controls;
    expectBegin();
    while (!atEnd()) {
      if (at(Kind::End)) fail("END expected");
      controls.push_back(control(extended));
    }
    expectEnd();

    ByteWriter w;
    if (extended) {
      w.u16(1);
      w.u16(0xFFFF);
      w.u32(helpId);
      w.u32(exStyle);
      w.u32(dialogStyle);
    } else {
      w.u32(dialogStyle);
      w.u32(exStyle);
    }
    w.u16(static_cast<uint32_t>(controls.size()));
    w.u16(static_cast<uint32_t>(x));
    w.u16(static_cast<uint32_t>(y));
    w.u16(static_cast<uint32_t>(cx));
    w.u16(static_cast<uint32_t>(cy));
    if (hasMenu) nameOrOrdinalOut(w, menu); else w.u16(0);
    if (hasClass) nameOrOrdinalOut(w, cls); else w.u16(0);
    wideString(w, caption);
    if (dialogStyle & kDsSetFont) {
      w.u16(pointSize);
      if (extended) {
        w.u16(weight);
        w.u8(italic);
        w.u8(charset);
      }
      wideString(w, face);
    }
    for (const Control& c : controls) {
      w.align4();
      if (extended) {
        w.u32(c.helpId);
        w.u32(c.exStyle);
        w.u32(c.style);
      } else {
        w.u32(c.style);
        w.u32(c.exStyle);
      }
      w.u16(static_cast<uint32_t>(c.x));
      w.u16(static_cast<uint32_t>(c.y));
      w.u16(static_cast<uint32_t>(c.cx));
      w.u16(static_cast<uint32_t>(c.cy));
      if (extended) w.u32(c.id); else w.u16(c.id);
      nameOrOrdinalOut(w, c.cls);
      nameOrOrdinalOut(w, c.text);
      w.u16(0);  // no creation data
    }
    add(kRtDialog, name, std::move(w.bytes));
    language_ = saved;
  }

  Control control(bool extended) {
    if (!at(Kind::Word)) fail("control statement expected");
    const std::string kind = upper(next().text);
    struct Kind_ {
      const char* name;
      uint16_t atom;
      uint32_t style;
      bool hasText;
    };
    static const Kind_ kinds[] = {
        {"LTEXT", 0x82, 0x0 | kWsGroup, true},
        {"CTEXT", 0x82, 0x1 | kWsGroup, true},
        {"RTEXT", 0x82, 0x2 | kWsGroup, true},
        {"ICON", 0x82, 0x3, true},
        {"PUSHBUTTON", 0x80, 0x0 | kWsTabStop, true},
        {"DEFPUSHBUTTON", 0x80, 0x1 | kWsTabStop, true},
        {"GROUPBOX", 0x80, 0x7, true},
        {"EDITTEXT", 0x81, 0x0 | kWsBorder | kWsTabStop, false},
    };
    Control c;
    if (kind == "CONTROL") {
      c.text = nameOrOrdinal();
      expectComma();
      c.id = number();
      expectComma();
      if (at(Kind::String) || at(Kind::Word)) {
        const std::string name = next().text;
        if (const auto atom = classAtom(name)) {
          c.cls.isOrdinal = true;
          c.cls.ordinal = *atom;
        } else {
          c.cls.text = name;
        }
      } else {
        c.cls.isOrdinal = true;
        c.cls.ordinal = static_cast<uint16_t>(number());
      }
      expectComma();
      c.style = style(kWsChild | kWsVisible);
      expectComma();
      position(c);
    } else {
      const Kind_* k = nullptr;
      for (const Kind_& candidate : kinds)
        if (kind == candidate.name) k = &candidate;
      if (k == nullptr) fail("control '" + kind + "' is not supported");
      c.cls.isOrdinal = true;
      c.cls.ordinal = k->atom;
      if (k->hasText) {
        c.text = nameOrOrdinal();
        expectComma();
      }
      c.id = number();
      expectComma();
      c.x = static_cast<int32_t>(number());
      expectComma();
      c.y = static_cast<int32_t>(number());
      c.style = kWsChild | kWsVisible | k->style;
      if (kind == "ICON") {
        // ICON text, id, x, y [, cx, cy [, style [, exstyle]]]
        if (isPunct(",")) {
          next();
          c.cx = static_cast<int32_t>(number());
          expectComma();
          c.cy = static_cast<int32_t>(number());
          optionalStyles(c);
        }
      } else {
        expectComma();
        c.cx = static_cast<int32_t>(number());
        expectComma();
        c.cy = static_cast<int32_t>(number());
        optionalStyles(c);
      }
    }
    if (!extended) c.id &= 0xFFFF;
    (void)extended;
    return c;
  }
  void position(Control& c) {
    c.x = static_cast<int32_t>(number());
    expectComma();
    c.y = static_cast<int32_t>(number());
    expectComma();
    c.cx = static_cast<int32_t>(number());
    expectComma();
    c.cy = static_cast<int32_t>(number());
    if (isPunct(",")) {
      next();
      c.exStyle = style(0);
      if (isPunct(",")) {
        next();
        c.helpId = number();
      }
    }
  }
  void optionalStyles(Control& c) {
    if (!isPunct(",")) return;
    next();
    c.style = style(c.style);
    if (!isPunct(",")) return;
    next();
    c.exStyle = style(0);
    if (!isPunct(",")) return;
    next();
    c.helpId = number();
  }

  // ---- Version information -----------------------------------------------------------------
  // RT_VERSION: nodes of WORD wLength, WORD wValueLength, WORD wType, the UTF-16 key with
  // terminator, padding to 4, the value, padding to 4, the children. wLength covers the
  // node and its children without the padding after it; text lengths count characters
  // with the terminator.
  void versionInfo(const ResourceId& name) {
    uint32_t fixed[13] = {0xFEEF04BD, 0x00010000, 0, 0, 0, 0, 0x3F, 0, 0x40004, 1, 0, 0, 0};
    const uint16_t saved = language_;
    for (;;) {
      auto version = [&](int at) {
        uint32_t parts[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
          parts[i] = number() & 0xFFFF;
          if (!isPunct(",")) break;
          next();
        }
        fixed[at] = parts[0] << 16 | parts[1];
        fixed[at + 1] = parts[2] << 16 | parts[3];
      };
      if (isKeyword("FILEVERSION")) { next(); version(2); }
      else if (isKeyword("PRODUCTVERSION")) { next(); version(4); }
      else if (isKeyword("FILEFLAGSMASK")) { next(); fixed[6] = number(); }
      else if (isKeyword("FILEFLAGS")) { next(); fixed[7] = number(); }
      else if (isKeyword("FILEOS")) { next(); fixed[8] = number(); }
      else if (isKeyword("FILETYPE")) { next(); fixed[9] = number(); }
      else if (isKeyword("FILESUBTYPE")) { next(); fixed[10] = number(); }
      else if (isKeyword("LANGUAGE")) { next(); language_ = languageValue(); }
      else break;
    }
    ByteWriter w;
    const size_t root = beginNode(w, "VS_VERSION_INFO", 52, 0);
    for (uint32_t v : fixed) w.u32(v);
    blockBody(w);
    endNode(w, root);
    add(kRtVersion, name, std::move(w.bytes));
    language_ = saved;
  }
  size_t beginNode(ByteWriter& w, const std::string& key, uint32_t valueLength, uint32_t type) {
    w.align4();
    const size_t at = w.size();
    w.u16(0);
    w.u16(valueLength);
    w.u16(type);
    wideString(w, key);
    w.align4();
    return at;
  }
  void endNode(ByteWriter& w, size_t at) {
    const size_t length = w.size() - at;
    if (length > 0xFFFF) fail("version block larger than 65535 bytes");
    w.set16(at, static_cast<uint32_t>(length));
  }
  // BEGIN (BLOCK "key" body | VALUE "key", items)* END
  void blockBody(ByteWriter& w, int depth = 0) {
    if (depth > 16) fail("BLOCK nested too deeply");
    expectBegin();
    while (!atEnd()) {
      if (at(Kind::End)) fail("END expected");
      if (isKeyword("BLOCK")) {
        next();
        const std::string key = string();
        const size_t at = beginNode(w, key, 0, 1);
        blockBody(w, depth + 1);
        endNode(w, at);
      } else if (isKeyword("VALUE")) {
        next();
        const std::string key = string();
        // Items: texts (a text value) or numbers (WORDs, DWORDs with L: a binary value).
        ByteWriter value;
        bool text = false, binary = false;
        size_t characters = 0;
        while (isPunct(",")) {
          next();
          if (at(Kind::String)) {
            const std::string s = next().text;
            std::u16string units;
            try {
              units = toUtf16(s);
            } catch (const std::invalid_argument& e) {
              fail(e.what());
            }
            for (char16_t c : units) value.u16(c);
            characters += units.size();
            text = true;
          } else {
            const bool isLong = peek().kind == Kind::Number && peek().isLong;
            const uint32_t v = number();
            if (isLong) value.u32(v); else value.u16(v);
            binary = true;
          }
        }
        if (text && binary) fail("a VALUE mixes text and numbers");
        if (text) {
          // The terminator, unless the text already ends in one.
          if (value.bytes.size() < 2 || value.bytes[value.size() - 2] != 0 || value.bytes[value.size() - 1] != 0) {
            value.u16(0);
            ++characters;
          }
        }
        const size_t at = beginNode(w, key, text ? static_cast<uint32_t>(characters) : static_cast<uint32_t>(value.size()),
                                    text ? 1 : 0);
        w.raw(value.bytes);
        endNode(w, at);
      } else {
        fail("BLOCK or VALUE expected");
      }
    }
    expectEnd();
  }

  std::vector<Token> t_;
  size_t pos_ = 0;
  ScriptReader& reader_;
  CompileResult& result_;
  uint16_t language_ = 0x0409;
  uint16_t nextIconId_ = 1, nextCursorId_ = 1;
  std::map<uint16_t, std::map<uint16_t, std::string>> strings_;  // language -> id -> text
};

}  // namespace

CompileResult compileScript(const std::string& path, const ReaderOptions& options) {
  ScriptReader reader(options);
  CompileResult result;
  std::vector<Token> tokens = reader.read(path);
  Parser parser(std::move(tokens), reader, result);
  parser.run();
  std::vector<std::string> files = reader.filesRead();
  files.insert(files.end(), result.dependencies.begin(), result.dependencies.end());
  result.dependencies = std::move(files);
  return result;
}

std::string generateSource(const std::vector<uint8_t>& archive, const std::string& origin) {
  std::ostringstream out;
  out << "// Generated by zevo_rc from " << origin << "; do not edit.\n"
      << "#include \"platform/resource/linked_archive.h\"\n\n"
      << "namespace {\n\nalignas(16) const unsigned char kArchive[] = {";
  for (size_t i = 0; i < archive.size(); ++i) {
    if (i % 20 == 0) out << "\n   ";
    out << ' ' << static_cast<unsigned>(archive[i]) << ',';
  }
  out << "\n};\n\nconst platform::LinkedResourceArchive registration(kArchive, sizeof(kArchive));\n\n}  // namespace\n";
  return out.str();
}

}  // namespace zevo::rc
