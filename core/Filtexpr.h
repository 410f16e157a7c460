#pragma once
// Category expressions: small Boolean expressions whose variables are single
// characters (the category codes A-Z and 0-5), joined by And ("AND", "&",
// "*"), Or ("OR", "+") and Not ("NOT", "\", "!") with parentheses. A
// compiled expression is evaluated against a text; a variable holds exactly
// when its character occurs in that text.
//
// The scan gives no precedence to And over Or: every operator joins the
// operand before it with the whole rest of its group, so A*B+G reads as
// A*(B+G); parentheses are the only grouping. The filters use the same
// compiler for the combination of their criteria (letters A-J standing for
// criteria 1-10).
#include <QString>

#include <array>
#include <string>

namespace filtexpr {

// Messages of a failed compilation.
inline constexpr const char* kUnexpected = "%1 was unexpected in %2";
inline constexpr const char* kSyntaxError = "Syntax error, check expression";
inline constexpr const char* kOpenOutOfPlace = "( out of place";
inline constexpr const char* kCloseOutOfPlace = ") out of place";
inline constexpr const char* kComplementOutOfPlace = "Complement out of place";
inline constexpr const char* kNotValid = "Expression variable %1 is not valid";
inline constexpr const char* kMissingFinal = "Missing final variable";
inline constexpr const char* kNotBalanced = "Parenthesis are not balanced";
inline constexpr const char* kTooManyGroups = "The expression has too many parenthesised groups (at most 14)";

// The groups a compiled expression may hold: the whole expression and 14
// parenthesised groups, named "a" to "o".
inline constexpr int kMaxNodes = 15;

// "A" to "Z" and "0" to "5".
bool isCategoryCode(char ch);

class CategoryExpr {
 public:
  // True when the text is a valid expression, which then replaces the
  // compiled one. False for an invalid text (error() says why; the compiled
  // expression stays as it was) and for a text that is blank (error() empty).
  bool compile(const QString& text);
  const QString& error() const { return error_; }
  // Whether anything was compiled.
  bool compiled() const { return used_ > 0; }
  // Evaluates the compiled expression against the text (false when nothing
  // was compiled).
  bool eval(const char* text, int length) const;
  bool eval(const std::string& text) const { return eval(text.data(), int(text.size())); }
  bool eval(const QString& text) const;
  // The group named by the letter ('a' ...), for tests; empty when unused.
  std::string node(char letter) const;

 private:
  bool evalNode(int index, const char* text, int length) const;
  std::array<std::string, kMaxNodes> nodes_;
  int used_ = 0;
  QString error_;
};

}  // namespace filtexpr
