// Image drawings taken out of content streams with a token filter, so everything else in the
// stream stays byte for byte.
#include "RemoveImages.h"

#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <set>
#include <vector>

namespace pdfopt {
namespace {

bool isImage(QPDFObjectHandle xobject) {
  return xobject.isStream() && xobject.getDict().getKey("/Subtype").isNameAndEquals("/Image");
}

// Drops "/Name Do" where Name is an image of the stream's resources, and BI ... EI.
class ImageDrawingFilter : public QPDFObjectHandle::TokenFilter {
 public:
  // With no usable /XObject dictionary the set stays empty, and the filter then drops inline
  // images alone.
  explicit ImageDrawingFilter(QPDFObjectHandle resources) {
    if (!resources.isDictionary()) return;
    auto xobjects = resources.getKey("/XObject");
    if (!xobjects.isDictionary()) return;
    for (auto& [name, x] : xobjects.getDictAsMap())
      if (isImage(x)) m_images.insert(name);
  }

  bool changed() const { return m_changed; }

  // A name cannot be judged until its operator is known, so it is held back with the spaces and
  // comments after it. In "/Im0 Do" the Do clears the held tokens and nothing is written. In "/F1
  // 12 Tf" the 12 flushes "/F1 " first and is then written itself.
  void handleToken(QPDFTokenizer::Token const& token) override {
    using T = QPDFTokenizer;
    const auto type = token.getType();
    if (m_inInlineImage) {
      if (type == T::tt_inline_image) m_sawImageData = true;
      // EI ends the image only after the data token has been seen. Everything from BI up to and
      // including this EI is swallowed.
      if (type == T::tt_word && token.getValue() == "EI" && m_sawImageData) {
        m_inInlineImage = false;
        m_sawImageData = false;
      }
      return;
    }
    // Names inside arrays and dictionaries, as in a marked-content property list, are never
    // operands of Do. A stray closing token must not take the depth below zero, or later names and
    // BI would no longer match depth 0.
    if (type == T::tt_array_open || type == T::tt_dict_open) ++m_depth;
    if ((type == T::tt_array_close || type == T::tt_dict_close) && m_depth > 0) --m_depth;

    if (!m_held.empty()) {
      if (type == T::tt_space || type == T::tt_comment) {
        m_held.push_back(token);
        return;
      }
      // m_held[0] is the name itself: only a name starts the hold, and the hold is emptied before
      // another one starts.
      if (type == T::tt_word && token.getValue() == "Do" && m_images.count(m_held[0].getValue())) {
        m_held.clear();
        m_changed = true;
        return;
      }
      // The held tokens belong to some other operator and have to go out before the current token,
      // or the operands would change order.
      flush();
    }
    if (type == T::tt_name && m_depth == 0) {
      m_held.push_back(token);
      return;
    }
    if (type == T::tt_word && token.getValue() == "BI" && m_depth == 0) {
      m_inInlineImage = true;
      m_changed = true;
      return;
    }
    writeToken(token);
  }

  // A name at the very end of the content is still held here and would be lost without this.
  void handleEOF() override { flush(); }

 private:
  void flush() {
    for (auto& t : m_held) writeToken(t);
    m_held.clear();
  }

  std::set<std::string> m_images;
  std::vector<QPDFTokenizer::Token> m_held;
  int m_depth = 0;
  bool m_inInlineImage = false;
  bool m_sawImageData = false;
  bool m_changed = false;
};

class Remover {
 public:
  explicit Remover(QPDF& pdf) : m_pdf(pdf) {}

  // Filters all content first and removes the image entries last. The filter recognises an image
  // by its /XObject entry, so removing entries from a shared dictionary early would leave later
  // streams with a Do that names nothing.
  void run() {
    for (auto& page : QPDFPageDocumentHelper(m_pdf).getAllPages()) {
      // Passing false returns a shared or inherited dictionary itself, not a copy made for this
      // page.
      QPDFObjectHandle resources = page.getAttribute("/Resources", false);
      try {
        ImageDrawingFilter filter(resources);
        std::string out;
        Pl_String sink("content", nullptr, out);
        page.filterContents(&filter, &sink);
        // The page gets one new stream in place of its old content, even if that was an array. The
        // old streams are not altered, as other pages may use them too.
        if (filter.changed()) page.getObjectHandle().replaceKey("/Contents", m_pdf.newStream(out));
      } catch (std::exception&) {
        // Unreadable page content stays as it is.
      }
      visitResources(resources, 0);
      for (auto& annot : page.getAnnotations()) {
        auto ap = annot.getAppearanceDictionary();
        if (!ap.isDictionary()) continue;
        for (auto& [which, appearance] : ap.getDictAsMap()) {
          if (appearance.isStream()) {
            contentStream(appearance, resources, 0);
          } else if (appearance.isDictionary()) {
            for (auto& [state, stream] : appearance.getDictAsMap()) contentStream(stream, resources, 0);
          }
        }
      }
    }
    for (auto& xobjects : m_xobjectDicts) {
      // getDictAsMap returns a copy, so keys can be removed during the walk. A dictionary
      // collected twice has no images left the second time.
      for (auto& [name, x] : xobjects.getDictAsMap())
        if (isImage(x)) xobjects.removeKey(name);
    }
  }

 private:
  // A stream holding content: filtered once, then the resources it uses are visited.
  void contentStream(QPDFObjectHandle stream, QPDFObjectHandle parentResources, int depth) {
    if (!stream.isStream() || depth > 32) return;
    // Stops forms that draw each other in a circle. Direct objects all share one empty number, so
    // a repeat counts only for indirect ones.
    if (!m_done.insert(stream.getObjGen()).second && stream.getObjGen().isIndirect()) return;
    QPDFObjectHandle resources = stream.getDict().getKey("/Resources");
    if (!resources.isDictionary()) resources = parentResources;
    try {
      ImageDrawingFilter filter(resources);
      std::string out;
      Pl_String sink("content", nullptr, out);
      stream.filterAsContents(&filter, &sink);
      if (filter.changed())
        stream.replaceStreamData(out, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    } catch (std::exception&) {
    }
    visitResources(resources, depth + 1);
  }

  // Follows each form, pattern, Type 3 glyph and soft-mask group listed, whether or not content
  // names it. The depth grows only in contentStream.
  void visitResources(QPDFObjectHandle resources, int depth) {
    if (!resources.isDictionary() || depth > 32) return;
    if (resources.isIndirect() && !m_resourcesDone.insert(resources.getObjGen()).second) return;
    auto xobjects = resources.getKey("/XObject");
    if (xobjects.isDictionary()) {
      m_xobjectDicts.push_back(xobjects);
      for (auto& [name, x] : xobjects.getDictAsMap())
        if (x.isStream() && x.getDict().getKey("/Subtype").isNameAndEquals("/Form"))
          contentStream(x, resources, depth);
    }
    auto patterns = resources.getKey("/Pattern");
    if (patterns.isDictionary())
      for (auto& [name, p] : patterns.getDictAsMap())
        if (p.isStream()) contentStream(p, resources, depth);
    auto fonts = resources.getKey("/Font");
    if (fonts.isDictionary()) {
      for (auto& [name, font] : fonts.getDictAsMap()) {
        if (!font.isDictionary() || !font.getKey("/Subtype").isNameAndEquals("/Type3")) continue;
        QPDFObjectHandle fontResources = font.getKey("/Resources");
        if (!fontResources.isDictionary()) fontResources = resources;
        auto procs = font.getKey("/CharProcs");
        if (procs.isDictionary())
          for (auto& [glyph, proc] : procs.getDictAsMap()) contentStream(proc, fontResources, depth);
      }
    }
    auto states = resources.getKey("/ExtGState");
    if (states.isDictionary())
      for (auto& [name, gs] : states.getDictAsMap())
        if (gs.isDictionary() && gs.getKey("/SMask").isDictionary())
          contentStream(gs.getKey("/SMask").getKey("/G"), resources, depth);
  }

  QPDF& m_pdf;
  std::set<QPDFObjGen> m_done;
  std::set<QPDFObjGen> m_resourcesDone;
  std::vector<QPDFObjectHandle> m_xobjectDicts;
};

}  // namespace

void removeImageDrawings(QPDF& pdf) {
  Remover(pdf).run();
}

}  // namespace pdfopt
