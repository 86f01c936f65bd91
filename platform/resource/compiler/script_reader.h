// Reading a resource script: the preprocessor (comments, #include, #define, #undef,
// #if/#ifdef/#ifndef/#elif/#else/#endif, #pragma) and the tokens of what remains.
//
// Object-like macros are expanded token by token. Headers (.h, .hh, .hpp) contribute
// only their directives, so a header of identifiers may hold other declarations too.
// System headers (<windows.h>, <winres.h> ...) are not read: the constants scripts take
// from them are built in.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace zevo::rc {

// A script error: "file:line: message".
struct CompileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Token {
  enum class Kind { Word, Number, String, Punct, End };
  Kind kind = Kind::End;
  std::string text;     // the word, the punctuator, or the string's bytes (UTF-8)
  bool wide = false;    // L"..."
  uint32_t value = 0;   // numbers
  bool isLong = false;  // numbers with an L suffix
  std::string file;
  int line = 0;
  bool spaceAfter = true;  // whitespace followed it in the source

  std::string where() const { return file + ":" + std::to_string(line); }
};

struct ReaderOptions {
  std::vector<std::string> includeDirs;
  std::vector<std::pair<std::string, std::string>> defines;  // NAME, value
};

class ScriptReader {
 public:
  explicit ScriptReader(ReaderOptions options);

  // Preprocesses the script and returns its tokens, ending with an End token.
  std::vector<Token> read(const std::string& path);

  // Every file read (the script and its headers), for dependency lists.
  const std::vector<std::string>& filesRead() const { return filesRead_; }
  // Finds a file the script names: beside the including file, then in the include
  // directories. Empty when not found.
  std::string findFile(const std::string& name, const std::string& fromFile) const;
  const std::vector<std::string>& includeDirs() const { return options_.includeDirs; }

 private:
  struct Macro {
    std::vector<Token> tokens;
  };
  void readFile(const std::string& path, bool tokensWanted, int depth);
  void expandInto(const Token& word, std::vector<Token>& out, std::set<std::string>& active, int depth);
  int64_t evaluateCondition(std::vector<Token> tokens, const std::string& where);

  ReaderOptions options_;
  std::map<std::string, Macro> macros_;
  std::vector<Token> tokens_;
  std::vector<std::string> filesRead_;
};

// Splits one line of source into tokens (no macro expansion).
std::vector<Token> tokenizeLine(const std::string& line, const std::string& file, int lineNumber);

// Evaluates a constant expression (C operators, integers wrapping at 32 bits) over
// tokens from `pos`; words must already be replaced by numbers. Advances pos.
int64_t evaluateExpression(const std::vector<Token>& tokens, size_t& pos);
// The same, stopping before a '|' that is not inside parentheses (one operand of '|').
int64_t evaluateTerm(const std::vector<Token>& tokens, size_t& pos);

}  // namespace zevo::rc
