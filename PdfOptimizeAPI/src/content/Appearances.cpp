/*
 * Walks a page's annotations and hands each appearance stream to a callback together with the
 * annotation's rectangle. Malformed entries are skipped without an error, so one bad annotation
 * does not hide the rest. A false return from the callback ends the whole walk, not just the
 * current annotation.
 */
#include "content/Appearances.h"

namespace pdfopt::content {

void forEachAppearance(QPDFObjectHandle page,
                       const std::function<bool(const Box& rect, QPDFObjectHandle stream)>& visit) {
  auto annots = page.getKey("/Annots");
  if (!annots.isArray()) return;
  for (auto& annot : annots.getArrayAsVector()) {
    if (!annot.isDictionary()) continue;
    Box rect;
    auto ap = annot.getKey("/AP");
    if (!ap.isDictionary() || !boxFrom(annot.getKey("/Rect"), rect)) continue;
    for (const char* which : {"/N", "/R", "/D"}) {
      auto appearance = ap.getKey(which);
      if (appearance.isStream()) {
        if (!visit(rect, appearance)) return;
      } else if (appearance.isDictionary()) {
        for (auto& [state, stream] : appearance.getDictAsMap())
          if (stream.isStream() && !visit(rect, stream)) return;
      }
    }
  }
}

}  // namespace pdfopt::content
