/*
 * Judges from resource dictionaries alone, without reading any content, whether a walk could meet
 * an image. The tests are coarse: one entry under /XObject or /Pattern is enough, whatever it is.
 * The costlier scans of fonts and graphics states run when those two are absent or empty.
 */
#include "content/ImageReach.h"

namespace pdfopt::content {

bool hasType3Font(QPDFObjectHandle resources) {
  if (!resources.isDictionary()) return false;
  auto fonts = resources.getKey("/Font");
  if (!fonts.isDictionary()) return false;
  for (auto& [name, font] : fonts.getDictAsMap())
    if (font.isDictionary() && font.getKey("/Subtype").isNameAndEquals("/Type3")) return true;
  return false;
}

bool ImageReach::canDrawImages(QPDFObjectHandle resources) {
  if (!resources.isDictionary()) return false;
  QPDFObjGen og = resources.getObjGen();
  if (og.isIndirect()) {
    auto it = m_known.find(og);
    if (it != m_known.end()) return it->second;
  }
  bool result = false;
  for (const char* key : {"/XObject", "/Pattern"}) {
    auto dict = resources.getKey(key);
    if (dict.isDictionary() && !dict.getKeys().empty()) result = true;
  }
  if (!result) result = hasType3Font(resources);
  if (!result) {
    auto states = resources.getKey("/ExtGState");
    if (states.isDictionary())
      for (auto& [name, gs] : states.getDictAsMap())
        if (gs.isDictionary() && gs.getKey("/SMask").isDictionary()) result = true;
  }
  // Direct dictionaries share the object id 0 0, so remembering one would answer for all the
  // others.
  if (og.isIndirect()) m_known[og] = result;
  return result;
}

}  // namespace pdfopt::content
