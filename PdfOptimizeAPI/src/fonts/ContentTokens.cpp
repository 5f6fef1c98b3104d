// Tokenizing of content streams into operations with byte ranges.
#include "fonts/ContentTokens.h"

#include <qpdf/BufferInputSource.hh>

#include <cstdlib>
#include <memory>

namespace pdfopt {

// Cuts a content stream into operations and reads numbers from their operands. tokenizeContent
// gathers tokens until an operator word arrives, then stores both with their byte range; what
// remains at the end becomes trailingOperands. An inline image is handled apart, since its data is
// not made of tokens.
bool tokenNumber(const QPDFTokenizer::Token& token, double& value) {
  if (token.getType() != QPDFTokenizer::tt_integer && token.getType() != QPDFTokenizer::tt_real) return false;
  char* endp = nullptr;
  const std::string& s = token.getValue();
  value = std::strtod(s.c_str(), &endp);
  return endp && *endp == '\0';
}

bool tokenizeContent(const std::string& data, ContentTokens& out) {
  out = {};
  auto input = std::make_shared<BufferInputSource>("content stream", data);
  QPDFTokenizer tokenizer;
  tokenizer.allowEOF();
  std::vector<QPDFTokenizer::Token> operands;
  size_t firstOperand = 0;
  bool inInlineImage = false;
  size_t inlineBegin = 0;
  while (true) {
    const size_t before = size_t(input->tell());
    QPDFTokenizer::Token token = tokenizer.readToken(input, "content", true);
    const auto type = token.getType();
    if (type == QPDFTokenizer::tt_eof) break;
    if (type == QPDFTokenizer::tt_bad) return false;
    // readToken skips white space before a token; find where the token itself starts.
    const size_t end = size_t(input->tell());
    // The raw token ends where the input now stands: a three-byte token ending at 10 starts at 7.
    const size_t start = end >= token.getRawValue().size() ? end - token.getRawValue().size() : before;
    if (inInlineImage) {
      if (type == QPDFTokenizer::tt_word && token.getValue() == "ID") {
        // Makes the tokenizer take the binary data as one token; read normally, it would break
        // into meaningless ones. EI follows as a word of its own.
        tokenizer.expectInlineImage(input);
        QPDFTokenizer::Token image = tokenizer.readToken(input, "content", true);
        if (image.getType() != QPDFTokenizer::tt_inline_image) return false;
      } else if (type == QPDFTokenizer::tt_word && token.getValue() == "EI") {
        ContentOp op;
        op.op = "BI";
        op.begin = inlineBegin;
        op.end = end;
        out.ops.push_back(std::move(op));
        inInlineImage = false;
      }
      continue;
    }
    if (type == QPDFTokenizer::tt_word) {
      const std::string& word = token.getValue();
      if (word == "BI") {
        inInlineImage = true;
        // Stray operands before BI fall inside the image's range.
        inlineBegin = operands.empty() ? start : firstOperand;
        operands.clear();
        continue;
      }
      if (word == "true" || word == "false" || word == "null") {
        if (operands.empty()) firstOperand = start;
        operands.push_back(token);
        continue;
      }
      ContentOp op;
      op.op = word;
      op.begin = operands.empty() ? start : firstOperand;
      op.end = end;
      op.operands = std::move(operands);
      // A moved-from vector has no guaranteed content, so it is emptied before the next operation.
      operands.clear();
      out.ops.push_back(std::move(op));
      continue;
    }
    // Brackets count as operands too: [(A) 20] TJ has four.
    if (operands.empty()) firstOperand = start;
    operands.push_back(std::move(token));
  }
  // BI without its EI leaves the image's extent unknown.
  if (inInlineImage) return false;
  out.trailingOperands = std::move(operands);
  return true;
}

}  // namespace pdfopt
