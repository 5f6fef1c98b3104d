// Content streams read with qpdf's tokenizer in pull mode, so every token comes with its place.
#include "content/ContentTokens.h"

#include <qpdf/BufferInputSource.hh>

#include <cstdlib>
#include <memory>

namespace pdfopt {

namespace {

using Token = QPDFTokenizer::Token;

// Tokens with their byte ranges. After BI ... ID the data of the inline image comes as one
// token, read the way qpdf's tokenizer asks: from after the character that follows ID.
class Lexer {
 public:
  explicit Lexer(const std::string& data)
      : m_input(std::make_shared<BufferInputSource>("content stream", data)) {
    // Makes the end of the data a tt_eof token, which the reading loops stop on, instead of an
    // error.
    m_tokenizer.allowEOF();
  }

  Token next(size_t& start, size_t& end) {
    // Acts on the call after the one that returned ID: one character is dropped, then the
    // tokenizer is told to read up to EI as a single token. The EI itself comes as an ordinary
    // word on the following call.
    if (m_imageFollows) {
      m_imageFollows = false;
      char skipped = 0;
      m_input->read(&skipped, 1);
      m_tokenizer.expectInlineImage(m_input);
    }
    const size_t before = position();
    Token token = m_tokenizer.readToken(m_input, m_context, true);
    // readToken skips white space before a token; the token itself ends where reading stopped.
    end = position();
    // Counted back from the end because before may lie ahead of white space: with before 10, two
    // spaces and "Tf", end is 14 and start is 14 - 2 = 12. The comparison keeps the unsigned
    // subtraction from wrapping.
    start = end >= token.getRawValue().size() ? end - token.getRawValue().size() : before;
    if (token.getType() == QPDFTokenizer::tt_word) {
      if (token.getValue() == "BI") {
        m_inImageDictionary = true;
      } else if (m_inImageDictionary && token.getValue() == "ID") {
        m_inImageDictionary = false;
        m_imageFollows = true;
      }
    }
    return token;
  }

 private:
  size_t position() const { return static_cast<size_t>(m_input->tell()); }

  std::shared_ptr<BufferInputSource> m_input;
  QPDFTokenizer m_tokenizer;
  const std::string m_context = "content";
  bool m_inImageDictionary = false;
  bool m_imageFollows = false;
};

bool isOperandWord(const std::string& word) {
  return word == "true" || word == "false" || word == "null";
}

}  // namespace

// Gathers operands in one ContentOp until an operator word arrives, then hands it to visit. The
// object is reused, and visit may move from it; clearing the operands after each call brings it
// back to a known state.
ContentReading readContentOps(const std::string& data, BadTokens bad,
                              const std::function<void(ContentOp&)>& visit) {
  ContentReading reading;
  Lexer lexer(data);
  ContentOp op;
  size_t firstOperand = 0;
  bool inInlineImage = false;
  size_t inlineBegin = 0;
  for (;;) {
    size_t start = 0, end = 0;
    Token token = lexer.next(start, end);
    const auto type = token.getType();
    if (type == QPDFTokenizer::tt_eof) break;
    if (type == QPDFTokenizer::tt_bad) {
      reading.badToken = true;
      if (bad == BadTokens::Stop) return reading;
      // The bad token is dropped, but operands gathered before it stay and go to the next
      // operator.
      continue;
    }
    if (inInlineImage) {
      // A whole inline image is reported as one BI operation without operands; the tokens between
      // BI and EI are passed over. In "q BI /W 1 ID x EI Q" it runs from begin 2 to end 17, just
      // past EI.
      if (type == QPDFTokenizer::tt_word && token.getValue() == "EI") {
        op.op = "BI";
        op.begin = inlineBegin;
        op.end = end;
        visit(op);
        op.operands.clear();
        inInlineImage = false;
      }
      continue;
    }
    if (type == QPDFTokenizer::tt_word && !isOperandWord(token.getValue())) {
      // The range covers the operands too: "1 0 0 rg" at offset 20 gives begin 20 and end 28,
      // while an operator without operands begins at its own first byte.
      const size_t begin = op.operands.empty() ? start : firstOperand;
      if (token.getValue() == "BI") {
        inInlineImage = true;
        inlineBegin = begin;
        // Operands standing before BI are dropped, though inlineBegin still includes them in the
        // range.
        op.operands.clear();
        continue;
      }
      op.op = token.getValue();
      op.begin = begin;
      op.end = end;
      visit(op);
      op.operands.clear();
      continue;
    }
    if (op.operands.empty()) firstOperand = start;
    op.operands.push_back(std::move(token));
  }
  reading.unfinishedInlineImage = inInlineImage;
  // Operands left at the end with no operator to take them.
  reading.trailingOperands = std::move(op.operands);
  return reading;
}

void forEachContentToken(const std::string& data,
                         const std::function<bool(const Token&, size_t end)>& visit) {
  Lexer lexer(data);
  for (;;) {
    size_t start = 0, end = 0;
    Token token = lexer.next(start, end);
    // Bad tokens and the parts of inline images reach visit as well; a false return from it ends
    // the reading early.
    if (token.getType() == QPDFTokenizer::tt_eof || !visit(token, end)) return;
  }
}

bool tokenizeContent(const std::string& data, ContentTokens& out) {
  out = {};
  ContentReading reading =
      readContentOps(data, BadTokens::Stop, [&](ContentOp& op) { out.ops.push_back(std::move(op)); });
  // On failure out.ops keeps the operations read up to then and trailingOperands stays empty, so
  // the result is usable only after true.
  if (reading.badToken || reading.unfinishedInlineImage) return false;
  out.trailingOperands = std::move(reading.trailingOperands);
  return true;
}

bool tokenNumber(const Token& token, double& value) {
  if (token.getType() != QPDFTokenizer::tt_integer && token.getType() != QPDFTokenizer::tt_real) return false;
  char* endp = nullptr;
  const std::string& s = token.getValue();
  value = std::strtod(s.c_str(), &endp);
  // Accepts the number only if strtod used the whole text. A token of another type returns earlier
  // and leaves value untouched.
  return endp && *endp == '\0';
}

}  // namespace pdfopt
