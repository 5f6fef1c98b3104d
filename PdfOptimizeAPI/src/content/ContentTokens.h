// The one reader of content-stream syntax: qpdf's tokenizer, operation by operation, with where
// each operation lies in the stream's bytes. Every pass over content (the walks, the font and
// colour passes, the image cut) reads through it.
#pragma once

#include <qpdf/QPDFTokenizer.hh>

#include <functional>
#include <string>
#include <vector>

namespace pdfopt {

// One operator with the operands before it. begin..end spans the bytes from the first operand
// (or the operator when there is none) to the end of the operator, so a rewrite can replace
// exactly this range and copy every other byte unchanged. An inline image (BI ... ID data EI)
// is one operation named "BI" without operands. true, false and null are operands.
struct ContentOp {
  std::vector<QPDFTokenizer::Token> operands;
  std::string op;
  size_t begin = 0;
  size_t end = 0;
};

// How a reading went.
struct ContentReading {
  bool badToken = false;               // qpdf reported a token as bad
  bool unfinishedInlineImage = false;  // the data ends inside BI ... EI
  // Operands left after the last operator (a stream of a page's /Contents array may end in the
  // middle of an operation; the next stream then holds its operator).
  std::vector<QPDFTokenizer::Token> trailingOperands;
};

// What a reading does at a token qpdf reports as bad: stop there, or leave the token out and
// read on as readers do.
enum class BadTokens { Stop, Skip };

// Calls visit with each operation of data in order. The operation is reused for the next one
// once visit returns: visit may move from it.
ContentReading readContentOps(const std::string& data, BadTokens bad,
                              const std::function<void(ContentOp&)>& visit);

// Calls visit with every token of data but spaces and comments, and with the offset just past it,
// until visit returns false: those of inline image dictionaries included, the data of each inline
// image as one tt_inline_image token, and bad tokens too.
void forEachContentToken(const std::string& data,
                         const std::function<bool(const QPDFTokenizer::Token&, size_t end)>& visit);

// Every operation of data. False when the data holds a token qpdf reports as bad or ends inside
// an inline image; the caller then treats the stream as not understood.
struct ContentTokens {
  std::vector<ContentOp> ops;
  std::vector<QPDFTokenizer::Token> trailingOperands;  // as in ContentReading
};
bool tokenizeContent(const std::string& data, ContentTokens& out);

// The value of a numeric operand token; false for any other token.
bool tokenNumber(const QPDFTokenizer::Token& token, double& value);

}  // namespace pdfopt
