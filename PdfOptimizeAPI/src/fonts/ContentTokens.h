// Splits a content stream into operations, keeping where each one lies in the stream's bytes.
#pragma once

#include <qpdf/QPDFTokenizer.hh>

#include <string>
#include <vector>

namespace pdfopt {

// One operator with the operands before it. begin..end spans the bytes from the first operand
// (or the operator when there is none) to the end of the operator, so a rewrite can replace
// exactly this range and copy every other byte unchanged. An inline image (BI ... ID data EI)
// is one operation named "BI" without operands.
struct ContentOp {
  std::vector<QPDFTokenizer::Token> operands;
  std::string op;
  size_t begin = 0;
  size_t end = 0;
};

struct ContentTokens {
  std::vector<ContentOp> ops;
  // Operands left after the last operator (a stream of a page's /Contents array may end in
  // the middle of an operation; the next stream then holds its operator).
  std::vector<QPDFTokenizer::Token> trailingOperands;
};

// Tokenizes data with qpdf's tokenizer. Returns false when the stream holds a token qpdf
// reports as bad; the caller then treats the stream as not understood.
bool tokenizeContent(const std::string& data, ContentTokens& out);

// Helpers for operand tokens.
bool tokenNumber(const QPDFTokenizer::Token& token, double& value);

}  // namespace pdfopt
