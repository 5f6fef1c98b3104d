// Unused resource entries: which names each resource dictionary's content uses, who else refers
// to the dictionaries, and the removal.
#include "ResourcePruning.h"

#include "content/ContentNames.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <functional>
#include <map>
#include <set>
#include <string>

namespace pdfopt {
namespace {

// Only these entries are pruned; others in a resource dictionary, such as /ProcSet, are not looked
// at.
const char* const kCategories[] = {"/Font",    "/XObject", "/ExtGState", "/ColorSpace",
                                   "/Pattern", "/Shading", "/Properties"};

// Colour spaces a reader applies by their name alone, never named in content.
bool implicitlyUsed(const std::string& category, const std::string& name) {
  return category == "/ColorSpace" &&
         (name == "/DefaultGray" || name == "/DefaultRGB" || name == "/DefaultCMYK");
}

// A resource dictionary: indirect ones by their own number, direct ones by their owner's.
using ResourceKey = std::pair<QPDFObjGen, bool>;  // (object, isDirectInOwner)

class ResourcePruner {
 public:
  explicit ResourcePruner(QPDF& pdf) : m_pdf(pdf) {}

  // Works in three steps whose order matters: collect the names used with each dictionary, find
  // outside references, then remove. If page 1 uses /F1 and page 2 uses /F2 of one shared
  // dictionary, both must be recorded before /F3 can be seen as unused.
  void run() {
    for (auto& page : QPDFPageDocumentHelper(m_pdf).getAllPages()) {
      QPDFObjectHandle pageObject = page.getObjectHandle();
      QPDFObjGen owner;
      QPDFObjectHandle resources = inheritedResources(pageObject, owner);
      ResourceKey key = keyOf(resources, owner);
      if (resources.isDictionary()) visitUser(pageObject, true, resources, key, 0);
      auto annots = pageObject.getKey("/Annots");
      if (!annots.isArray()) continue;
      for (auto& annot : annots.getArrayAsVector()) {
        if (!annot.isDictionary()) continue;
        auto ap = annot.getKey("/AP");
        if (!ap.isDictionary()) continue;
        for (auto& [which, appearance] : ap.getDictAsMap()) {
          if (appearance.isStream()) {
            visitStream(appearance, resources, key, 0);
          } else if (appearance.isDictionary()) {
            for (auto& [state, stream] : appearance.getDictAsMap()) visitStream(stream, resources, key, 0);
          }
        }
      }
    }
    findForeignReferences();
    prune();
  }

 private:
  // What all users of one resource dictionary need together. Once trusted is false the dictionary
  // is not pruned, because some content using it was not read in full.
  struct ResourceUse {
    QPDFObjectHandle dict;
    std::set<std::string> names;
    bool trusted = true;
  };

  // An indirect dictionary 7 0 gets the key (7 0, false), a direct one inside page 12 0 gets (12
  // 0, true). The flag keeps object 7 as a dictionary apart from object 7 as an owner.
  static ResourceKey keyOf(QPDFObjectHandle resources, QPDFObjGen owner) {
    if (resources.isIndirect()) return {resources.getObjGen(), false};
    return {owner, true};
  }

  // The page's resources, found up the page tree, and the object that holds them.
  QPDFObjectHandle inheritedResources(QPDFObjectHandle node, QPDFObjGen& owner) {
    // The limit ends a /Parent chain that runs in a circle. Nodes passed on the way become known,
    // so their own references to the dictionary do not count as foreign.
    for (int depth = 0; node.isDictionary() && depth < 64; ++depth) {
      m_known.insert(node.getObjGen());
      auto resources = node.getKey("/Resources");
      if (resources.isDictionary()) {
        // The owner is the node holding the dictionary, not the page, so pages that inherit the
        // same direct dictionary share one key and their names add up.
        owner = node.getObjGen();
        return resources;
      }
      node = node.getKey("/Parent");
    }
    return QPDFObjectHandle::newNull();
  }

  // A stream whose content uses resources: its own, or its parent's when it has none.
  void visitStream(QPDFObjectHandle stream, QPDFObjectHandle parentResources, const ResourceKey& parentKey,
                   int depth) {
    if (!stream.isStream()) return;
    QPDFObjectHandle resources = stream.getDict().getKey("/Resources");
    if (resources.isDictionary()) {
      visitUser(stream, false, resources, keyOf(resources, stream.getObjGen()), depth);
    } else if (parentResources.isDictionary()) {
      visitUser(stream, false, parentResources, parentKey, depth);
    } else {
      // There is nothing to prune for this stream, but references from it must not count as
      // foreign.
      m_known.insert(stream.getObjGen());
    }
  }

  void visitUser(QPDFObjectHandle user, bool isPage, QPDFObjectHandle resources, const ResourceKey& key,
                 int depth) {
    // Content this deep is not read, so its names are unknown and the dictionary has to stay
    // whole.
    if (depth > 32) {
      m_uses[key].dict = resources;
      m_uses[key].trusted = false;
      return;
    }
    m_known.insert(user.getObjGen());
    // The pair is remembered, not the stream alone: a form without resources of its own, drawn
    // from two pages, must add its names to both pages' dictionaries. This also ends circles of
    // forms.
    if (!m_visited.insert({user.getObjGen(), key}).second) return;
    bool ok = true;
    std::set<std::string> names = content::contentNames(user, isPage, &ok);
    ResourceUse& use = m_uses[key];
    use.dict = resources;
    if (!ok) use.trusted = false;
    use.names.insert(names.begin(), names.end());
    if (resources.isIndirect()) m_known.insert(resources.getObjGen());

    // Follow what the used names draw with content of its own.
    auto xobjects = resources.getKey("/XObject");
    auto patterns = resources.getKey("/Pattern");
    auto fonts = resources.getKey("/Font");
    auto states = resources.getKey("/ExtGState");
    // The names come without their category, so each is looked up in all four dictionaries. A font
    // and a form that share a name are both followed; a missing key yields null and fails the type
    // tests.
    for (const std::string& name : names) {
      if (xobjects.isDictionary()) {
        auto x = xobjects.getKey(name);
        if (x.isStream() && x.getDict().getKey("/Subtype").isNameAndEquals("/Form"))
          visitStream(x, resources, key, depth + 1);
      }
      if (patterns.isDictionary()) {
        auto p = patterns.getKey(name);
        if (p.isStream()) visitStream(p, resources, key, depth + 1);
      }
      if (fonts.isDictionary()) {
        auto font = fonts.getKey(name);
        if (font.isDictionary() && font.getKey("/Subtype").isNameAndEquals("/Type3")) {
          m_known.insert(font.getObjGen());
          QPDFObjectHandle fontResources = font.getKey("/Resources");
          // Without /Resources in the font, the names its glyphs use count towards the dictionary
          // the font was found in.
          ResourceKey fontKey = key;
          if (fontResources.isDictionary())
            fontKey = keyOf(fontResources, font.getObjGen());
          else
            fontResources = resources;
          auto procs = font.getKey("/CharProcs");
          if (procs.isDictionary())
            for (auto& [glyph, proc] : procs.getDictAsMap())
              if (proc.isStream()) visitUser(proc, false, fontResources, fontKey, depth + 1);
        }
      }
      if (states.isDictionary()) {
        auto gs = states.getKey(name);
        if (gs.isDictionary() && gs.getKey("/SMask").isDictionary())
          visitStream(gs.getKey("/SMask").getKey("/G"), resources, key, depth + 1);
      }
    }
  }

  // Any indirect resource dictionary (or category dictionary) that something outside the known
  // users refers to must stay whole: that something may use entries no content names.
  void findForeignReferences() {
    std::set<QPDFObjGen> candidates;
    for (auto& [key, use] : m_uses) {
      if (use.dict.isIndirect()) candidates.insert(use.dict.getObjGen());
      for (const char* category : kCategories) {
        auto sub = use.dict.getKey(category);
        if (sub.isIndirect()) candidates.insert(sub.getObjGen());
      }
    }
    if (candidates.empty()) return;
    // Walks the direct values inside one object, with that object as the referrer. Indirect items
    // are noted but not entered, because the loop over all objects scans them in their own right.
    std::function<void(QPDFObjectHandle, QPDFObjGen, int)> scan = [&](QPDFObjectHandle h, QPDFObjGen referrer,
                                                                      int depth) {
      if (depth > 64) return;
      if (h.isArray()) {
        for (auto& item : h.getArrayAsVector()) {
          if (item.isIndirect())
            note(item.getObjGen(), referrer, candidates);
          else
            scan(item, referrer, depth + 1);
        }
      } else if (h.isDictionary()) {
        for (auto& [k, item] : h.getDictAsMap()) {
          if (item.isIndirect())
            note(item.getObjGen(), referrer, candidates);
          else
            scan(item, referrer, depth + 1);
        }
      }
    };
    for (auto& object : m_pdf.getAllObjects())
      scan(object.isStream() ? object.getDict() : object, object.getObjGen(), 0);
    auto root = m_pdf.getRoot();
    // Field defaults are used by readers when a field is edited, never by names in content.
    auto dr = root.getKey("/AcroForm").isDictionary() ? root.getKey("/AcroForm").getKey("/DR")
                                                      : QPDFObjectHandle::newNull();
    if (dr.isDictionary()) {
      // Marked without asking who refers to it, since pages may share these dictionaries and would
      // otherwise pass as known users.
      if (dr.isIndirect()) m_foreign.insert(dr.getObjGen());
      for (auto& [k, item] : dr.getDictAsMap())
        if (item.isIndirect()) m_foreign.insert(item.getObjGen());
    }
  }

  void note(QPDFObjGen target, QPDFObjGen referrer, const std::set<QPDFObjGen>& candidates) {
    if (!candidates.count(target)) return;
    if (m_known.count(referrer)) return;
    // This also covers dictionaries recorded at the depth limit, which visitUser does not add to
    // m_known.
    for (auto& [key, use] : m_uses)  // a resource dictionary pointing at its category dictionary
      if (use.dict.isIndirect() && use.dict.getObjGen() == referrer) return;
    m_foreign.insert(target);
  }

  // Direct category dictionaries are pruned at once. Indirect ones may hang in several resource
  // dictionaries, so their names are pooled first: if one user needs /F1 and another /F2 of the
  // same /Font dictionary, both stay.
  void prune() {
    struct SharedCategory {
      QPDFObjectHandle dict;
      std::string category;
      std::set<std::string> names;
      bool trusted = true;
    };
    std::map<QPDFObjGen, SharedCategory> shared;
    for (auto& [key, use] : m_uses) {
      bool dictTouchable = use.trusted && !(use.dict.isIndirect() && m_foreign.count(use.dict.getObjGen()));
      for (const char* category : kCategories) {
        auto sub = use.dict.getKey(category);
        if (!sub.isDictionary()) continue;
        if (sub.isIndirect()) {
          SharedCategory& s = shared[sub.getObjGen()];
          s.dict = sub;
          s.category = category;
          s.names.insert(use.names.begin(), use.names.end());
          // One user that must stay whole is enough to keep the shared category dictionary whole
          // as well.
          if (!dictTouchable) s.trusted = false;
        } else if (dictTouchable) {
          pruneCategory(sub, category, use.names);
        }
      }
    }
    for (auto& [og, s] : shared)
      if (s.trusted && !m_foreign.count(og)) pruneCategory(s.dict, s.category, s.names);
  }

  static void pruneCategory(QPDFObjectHandle dict, const std::string& category,
                            const std::set<std::string>& used) {
    // getKeys returns its own set, so removing keys does not disturb the loop. With only /F1 used,
    // /F2 goes; /DefaultRGB stays in /ColorSpace even when unused.
    for (const std::string& name : dict.getKeys())
      if (!used.count(name) && !implicitlyUsed(category, name)) dict.removeKey(name);
  }

  QPDF& m_pdf;
  std::map<ResourceKey, ResourceUse> m_uses;
  // Pairs of content user and resource key already read.
  std::set<std::pair<QPDFObjGen, ResourceKey>> m_visited;
  std::set<QPDFObjGen> m_known;    // pages, page-tree nodes, content streams, Type 3 fonts
  std::set<QPDFObjGen> m_foreign;  // referred to from elsewhere: left whole
};

}  // namespace

void pruneUnusedResources(QPDF& pdf) {
  ResourcePruner(pdf).run();
}

}  // namespace pdfopt
