// Equal objects stored once, merged round by round.
#include "ObjectMerging.h"

#include "StreamBasics.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace pdfopt {
namespace {

// Points every reference to a key of replacements at its value, through direct containers.
void redirect(QPDFObjectHandle h, const std::map<QPDFObjGen, QPDFObjectHandle>& replacements, int depth) {
  if (depth > 64) return;
  if (h.isArray()) {
    int n = h.getArrayNItems();
    for (int i = 0; i < n; ++i) {
      auto item = h.getArrayItem(i);
      if (item.isIndirect()) {
        auto it = replacements.find(item.getObjGen());
        if (it != replacements.end()) h.setArrayItem(i, it->second);
      } else {
        redirect(item, replacements, depth + 1);
      }
    }
  } else if (h.isDictionary()) {
    for (const std::string& key : h.getKeys()) {
      auto item = h.getKey(key);
      if (item.isIndirect()) {
        auto it = replacements.find(item.getObjGen());
        if (it != replacements.end()) h.replaceKey(key, it->second);
      } else {
        redirect(item, replacements, depth + 1);
      }
    }
  }
}

// Merges equal objects a round at a time: an object's text names each object it refers to by
// the object that now stands for it, so objects that differ only by referring to equal objects
// become equal in the next round. Merging only what is equal under merges already made never
// joins objects that differ.
class ObjectMerger {
 public:
  explicit ObjectMerger(QPDF& pdf) : m_pdf(pdf) {}

  void run() {
    auto objects = m_pdf.getAllObjects();
    std::set<QPDFObjGen> fixed;  // the trailer's own objects are one of a kind
    auto trailer = m_pdf.getTrailer();
    for (const char* key : {"/Root", "/Info", "/Encrypt"})
      if (trailer.getKey(key).isIndirect()) fixed.insert(trailer.getKey(key).getObjGen());
    std::vector<QPDFObjectHandle> candidates;
    for (auto& object : objects)
      if (!fixed.count(object.getObjGen()) && mergeable(object)) candidates.push_back(object);

    for (int round = 0; round < 16; ++round) {
      bool merged = false;
      std::unordered_map<std::string, std::vector<QPDFObjectHandle>> seen;
      for (auto& object : candidates) {
        if (m_rep.count(object.getObjGen())) continue;
        std::string key;
        try {
          if (!keyOf(object, key)) continue;
        } catch (std::exception&) {
          continue;
        }
        auto& same = seen[key];
        bool found = false;
        for (auto& other : same) {
          if (object.isStream() && !sameData(object, other)) continue;
          m_rep[object.getObjGen()] = other.getObjGen();
          found = merged = true;
          break;
        }
        if (!found) same.push_back(object);
      }
      if (!merged) break;
    }
    if (m_rep.empty()) return;

    std::map<QPDFObjGen, QPDFObjectHandle> replacements;
    for (auto& [og, rep] : m_rep) replacements[og] = m_pdf.getObject(representative(og));
    for (auto& object : objects) {
      if (replacements.count(object.getObjGen())) continue;
      redirect(object.isStream() ? object.getDict() : object, replacements, 0);
    }
    redirect(trailer, replacements, 0);
  }

 private:
  // Objects whose identity matters are never merged: pages and page-tree nodes, annotations and
  // fields (each belongs to one place), outline items, structure elements, optional content
  // groups (each is switched on its own), signatures.
  static bool mergeable(QPDFObjectHandle object) {
    if (object.isStream()) return !isStructuralStream(object.getDict());
    if (object.isArray()) return true;
    if (!object.isDictionary()) return false;
    static const std::set<std::string> kOwnIdentity = {
        "/Page",       "/Pages",          "/Catalog", "/Annot",  "/OCG",         "/OCMD",
        "/StructElem", "/StructTreeRoot", "/MCR",     "/OBJR",   "/Sig",         "/Bead",
        "/Thread",     "/Outlines",       "/XRef",    "/ObjStm", "/DocTimeStamp"};
    auto type = object.getKey("/Type");
    if (type.isName() && kOwnIdentity.count(type.getName())) return false;
    for (const char* key : {"/Parent", "/P", "/Rect", "/FT", "/Kids", "/First", "/ByteRange"})
      if (object.hasKey(key)) return false;
    return true;
  }

  QPDFObjGen representative(QPDFObjGen og) const {
    for (auto it = m_rep.find(og); it != m_rep.end(); it = m_rep.find(og)) og = it->second;
    return og;
  }

  // The object's text with every reference given as its representative; false when too deep to
  // compare.
  bool keyOf(QPDFObjectHandle object, std::string& key) {
    if (object.isStream()) {
      auto dict = object.getDict().shallowCopy();
      dict.removeKey("/Length");
      key = "S";
      if (!text(dict, key, 0)) return false;
      key += "#" + std::to_string(rawSize(object));
      return true;
    }
    key = "O";
    return text(object, key, 0);
  }

  bool text(QPDFObjectHandle h, std::string& out, int depth) {
    if (depth > 64) return false;
    if (depth > 0 && h.isIndirect()) {
      QPDFObjGen og = representative(h.getObjGen());
      out += " " + std::to_string(og.getObj()) + " " + std::to_string(og.getGen()) + " R";
      return true;
    }
    if (h.isArray()) {
      out += "[";
      for (auto& item : h.getArrayAsVector())
        if (!text(item, out, depth + 1)) return false;
      out += "]";
    } else if (h.isDictionary()) {
      out += "<<";
      for (const std::string& key : h.getKeys()) {  // sorted
        out += key;
        if (!text(h.getKey(key), out, depth + 1)) return false;
      }
      out += ">>";
    } else {
      out += " " + h.unparseBinary();
    }
    return true;
  }

  size_t rawSize(QPDFObjectHandle stream) {
    auto [it, inserted] = m_data.try_emplace(stream.getObjGen());
    if (inserted) {
      std::string data = rawData(stream);
      it->second = {data.size(), std::hash<std::string>{}(data)};
    }
    return it->second.first;
  }

  bool sameData(QPDFObjectHandle a, QPDFObjectHandle b) {
    try {
      if (m_data.at(a.getObjGen()).second != m_data.at(b.getObjGen()).second) return false;
      return rawData(a) == rawData(b);
    } catch (std::exception&) {
      return false;
    }
  }

  QPDF& m_pdf;
  std::map<QPDFObjGen, QPDFObjGen> m_rep;                  // merged → the object kept
  std::map<QPDFObjGen, std::pair<size_t, size_t>> m_data;  // stream → raw size, hash
};

}  // namespace

void mergeIdenticalObjects(QPDF& pdf) {
  ObjectMerger(pdf).run();
}

}  // namespace pdfopt
