// Unused resource entries, identical objects and Flate recompression.
#include "Structure.h"

#include "DocumentInfo.h"
#include "StreamBasics.h"
#include "StreamRepair.h"
#include "Xmp.h"
#include "content/ContentNames.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

namespace pdfopt {
namespace {

// ---- Unused resources ------------------------------------------------------------------------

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
  struct ResourceUse {
    QPDFObjectHandle dict;
    std::set<std::string> names;
    bool trusted = true;
  };

  static ResourceKey keyOf(QPDFObjectHandle resources, QPDFObjGen owner) {
    if (resources.isIndirect()) return {resources.getObjGen(), false};
    return {owner, true};
  }

  // The page's resources, found up the page tree, and the object that holds them.
  QPDFObjectHandle inheritedResources(QPDFObjectHandle node, QPDFObjGen& owner) {
    for (int depth = 0; node.isDictionary() && depth < 64; ++depth) {
      m_known.insert(node.getObjGen());
      auto resources = node.getKey("/Resources");
      if (resources.isDictionary()) {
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
      m_known.insert(stream.getObjGen());
    }
  }

  void visitUser(QPDFObjectHandle user, bool isPage, QPDFObjectHandle resources, const ResourceKey& key,
                 int depth) {
    if (depth > 32) {
      m_uses[key].dict = resources;
      m_uses[key].trusted = false;
      return;
    }
    m_known.insert(user.getObjGen());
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
      if (dr.isIndirect()) m_foreign.insert(dr.getObjGen());
      for (auto& [k, item] : dr.getDictAsMap())
        if (item.isIndirect()) m_foreign.insert(item.getObjGen());
    }
  }

  void note(QPDFObjGen target, QPDFObjGen referrer, const std::set<QPDFObjGen>& candidates) {
    if (!candidates.count(target)) return;
    if (m_known.count(referrer)) return;
    for (auto& [key, use] : m_uses)  // a resource dictionary pointing at its category dictionary
      if (use.dict.isIndirect() && use.dict.getObjGen() == referrer) return;
    m_foreign.insert(target);
  }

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
    for (const std::string& name : dict.getKeys())
      if (!used.count(name) && !implicitlyUsed(category, name)) dict.removeKey(name);
  }

  QPDF& m_pdf;
  std::map<ResourceKey, ResourceUse> m_uses;
  std::set<std::pair<QPDFObjGen, ResourceKey>> m_visited;
  std::set<QPDFObjGen> m_known;    // pages, page-tree nodes, content streams, Type 3 fonts
  std::set<QPDFObjGen> m_foreign;  // referred to from elsewhere: left whole
};

// ---- Identical objects -----------------------------------------------------------------------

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

// ---- Recompression ---------------------------------------------------------------------------

// Decoded data up to this size is held whole and compressed with several settings; larger data
// (huge images) is recompressed piece by piece with one.
constexpr size_t kWholeInflateLimit = size_t(64) << 20;

// Whether zlib data says in its header that it was compressed at one of the highest levels.
bool compressedAtBestLevel(const std::string& data) {
  if (data.size() < 2) return false;
  unsigned cmf = static_cast<unsigned char>(data[0]), flg = static_cast<unsigned char>(data[1]);
  bool zlibHeader = (cmf & 0x0f) == 8 && (cmf * 256 + flg) % 31 == 0;
  return zlibHeader && (flg >> 6) == 3;
}

bool deflateWith(const std::string& in, int memLevel, int strategy, std::string& out, size_t limit) {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, 15, memLevel, strategy) != Z_OK) return false;
  std::string buffer(deflateBound(&z, static_cast<uLong>(in.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(buffer.data());
  z.avail_out = static_cast<uInt>(buffer.size());
  int rc = deflate(&z, Z_FINISH);
  size_t produced = buffer.size() - z.avail_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END || produced >= limit) return false;
  buffer.resize(produced);
  out = std::move(buffer);
  return true;
}

// Below this size the settings differ by a few bytes at most: one trial does.
constexpr size_t kTrialThreshold = 2048;

// The smallest of level 9 with both memory levels and both strategies (memory level 8 with the
// default strategy is what other writers use, so no stream comes out larger than theirs; the
// filtered strategy wins on font programs and other binary data). out is set only when a trial
// gives fewer than limit bytes.
bool deflateBest(const std::string& in, std::string& out, size_t limit) {
  struct Setting {
    int memLevel, strategy;
  };
  static constexpr Setting kSettings[] = {
      {8, Z_DEFAULT_STRATEGY}, {8, Z_FILTERED}, {9, Z_DEFAULT_STRATEGY}, {9, Z_FILTERED}};
  size_t trials = in.size() < kTrialThreshold ? 1 : std::size(kSettings);
  bool found = false;
  std::string candidate;
  for (size_t i = 0; i < trials; ++i) {
    size_t bound = found ? out.size() : limit;
    if (deflateWith(in, kSettings[i].memLevel, kSettings[i].strategy, candidate, bound)) {
      out = std::move(candidate);
      found = true;
    }
  }
  return found;
}

// Inflates and deflates again piece by piece, for data too large to hold decoded: memory stays
// bounded by limit (the compressed output kept). False when the data is damaged or the result is
// not smaller than limit.
bool redeflateStreaming(const std::string& in, std::string& out, size_t limit) {
  z_stream inf{};
  z_stream def{};
  if (inflateInit(&inf) != Z_OK) return false;
  if (deflateInit2(&def, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    inflateEnd(&inf);
    return false;
  }
  constexpr size_t kChunk = size_t(1) << 18;
  std::string decoded(kChunk, '\0');
  std::string encoded(kChunk, '\0');
  std::string result;
  inf.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  inf.avail_in = static_cast<uInt>(in.size());
  bool ok = true;
  bool ended = false;
  auto drain = [&](int flush) {
    int rc = Z_OK;
    do {
      def.next_out = reinterpret_cast<Bytef*>(encoded.data());
      def.avail_out = static_cast<uInt>(encoded.size());
      rc = deflate(&def, flush);
      if (rc == Z_STREAM_ERROR) return false;
      result.append(encoded.data(), encoded.size() - def.avail_out);
      if (result.size() >= limit) return false;
    } while (def.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    return true;
  };
  while (ok && !ended) {
    inf.next_out = reinterpret_cast<Bytef*>(decoded.data());
    inf.avail_out = static_cast<uInt>(decoded.size());
    int rc = inflate(&inf, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) {
      ended = true;
    } else if (rc != Z_OK) {
      ok = false;  // damaged, or truncated (no progress possible)
      break;
    }
    def.next_in = reinterpret_cast<Bytef*>(decoded.data());
    def.avail_in = static_cast<uInt>(decoded.size() - inf.avail_out);
    ok = drain(Z_NO_FLUSH);
  }
  if (ok) ok = drain(Z_FINISH);
  inflateEnd(&inf);
  deflateEnd(&def);
  if (!ok) return false;
  out = std::move(result);
  return true;
}

struct RecompressTask {
  QPDFObjectHandle stream;
  std::string input;    // compressed (inflate first) or decoded data
  bool inflateFirst;    // input is Flate data whose decoded form is recompressed
  bool keepParms;       // the stream keeps its /DecodeParms (Flate with predictors)
  size_t originalSize;  // bytes the stream takes now
  std::string output;
  bool improved = false;
};

void runTasks(std::vector<RecompressTask>& tasks) {
  auto work = [&](RecompressTask& t) {
    std::string decoded;
    const std::string* data = &t.input;
    if (t.inflateFirst) {
      // Damaged data stays as stored (content streams were repaired before this).
      InflateStatus status = inflateData(t.input, decoded, kWholeInflateLimit);
      if (status == InflateStatus::TooLarge) {
        decoded.clear();
        decoded.shrink_to_fit();
        t.improved = redeflateStreaming(t.input, t.output, t.originalSize);
        t.input.clear();
        t.input.shrink_to_fit();
        return;
      }
      if (status != InflateStatus::Complete) return;
      data = &decoded;
    }
    t.improved = deflateBest(*data, t.output, t.originalSize);
    t.input.clear();
    t.input.shrink_to_fit();
  };
  size_t total = 0;
  for (auto& t : tasks) total += t.input.size();
  // Compressing at the best level takes some milliseconds per 100 KB of input, starting a thread
  // some microseconds: threads pay off for all but the smallest batches.
  unsigned threads = std::clamp(std::thread::hardware_concurrency() / 4, 1u, 4u);
  threads = std::min<size_t>(threads, tasks.size());
  if (total < (size_t(128) << 10)) threads = 1;
  std::atomic<size_t> next{0};
  auto loop = [&] {
    for (size_t i = next++; i < tasks.size(); i = next++) work(tasks[i]);
  };
  std::vector<std::thread> pool;
  for (unsigned i = 1; i < threads; ++i) pool.emplace_back(loop);
  loop();
  for (auto& t : pool) t.join();
}

void applyTasks(std::vector<RecompressTask>& tasks) {
  runTasks(tasks);
  for (auto& t : tasks) {
    if (t.improved) {
      QPDFObjectHandle parms =
          t.keepParms ? t.stream.getDict().getKey("/DecodeParms") : QPDFObjectHandle::newNull();
      if (parms.isArray() && parms.getArrayNItems() == 1) parms = parms.getArrayItem(0);
      t.stream.replaceStreamData(t.output, QPDFObjectHandle::newName("/FlateDecode"),
                                 parms.isDictionary() ? parms : QPDFObjectHandle::newNull());
    }
    // Either way the stream is now as small as it gets; the writer must not change it.
    t.stream.setFilterOnWrite(false);
  }
  tasks.clear();
}

// XMP packets are padded with whitespace to be edited in place; an unfiltered packet loses it.
void trimMetadataPadding(QPDFObjectHandle stream) {
  try {
    if (!filterNames(stream.getDict().getKey("/Filter")).empty()) return;
    std::string xml = rawData(stream);
    if (trimXmpPadding(xml))
      stream.replaceStreamData(xml, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
  } catch (std::exception&) {
    // unreadable: written as it is
  }
}

}  // namespace

void pruneUnusedResources(QPDF& pdf) {
  ResourcePruner(pdf).run();
}

void mergeIdenticalObjects(QPDF& pdf) {
  ObjectMerger(pdf).run();
}

void recompressStreams(QPDF& pdf) {
  std::vector<RecompressTask> tasks;
  size_t pending = 0;
  // PDF/A allows no filter on metadata streams.
  const bool metadataStays = claimsPdfA(pdf);
  for (auto& object : pdf.getAllObjects()) {
    if (!object.isStream()) continue;
    auto dict = object.getDict();
    if (isStructuralStream(dict)) continue;
    const bool metadata = dict.getKey("/Type").isNameAndEquals("/Metadata");
    if (metadata) trimMetadataPadding(object);
    if (metadataStays && metadata) {
      object.setFilterOnWrite(false);  // nor may the writer filter it
      continue;
    }
    // Images the image pipeline encoded keep the encoding it chose. Those it left as they were
    // have their Flate data compressed again like any other stream (same filter and predictor);
    // other encodings are not touched.
    bool image = dict.getKey("/Subtype").isNameAndEquals("/Image");
    if (image && !object.getFilterOnWrite()) continue;
    try {
      auto filters = filterNames(dict.getKey("/Filter"));
      if (image && !(filters.size() == 1 && filters[0] == "/FlateDecode")) continue;
      auto parms = dict.getKey("/DecodeParms");
      bool hasParms = parms.isDictionary() ||
                      (parms.isArray() && parms.getArrayNItems() > 0 && !parms.getArrayItem(0).isNull());
      RecompressTask task{object, {}, false, false, 0, {}, false};
      if (filters.size() == 1 && filters[0] == "/FlateDecode") {
        task.input = rawData(object);
        // Data compressed at the highest levels (as earlier passes of the job compress too)
        // comes out of a recompression smaller by some hundredths of a percent at most: not
        // worth decoding it.
        if (compressedAtBestLevel(task.input)) continue;
        task.inflateFirst = true;
        task.keepParms = hasParms;
        task.originalSize = task.input.size();
      } else {
        bool general = !filters.empty() && !hasParms;
        for (auto& f : filters)
          general = general && (f == "/FlateDecode" || f == "/LZWDecode" || f == "/ASCII85Decode" ||
                                f == "/ASCIIHexDecode");
        if (!general && !filters.empty()) continue;
        task.originalSize = rawData(object).size();
        auto decoded = object.getStreamData(qpdf_dl_generalized);
        task.input.assign(reinterpret_cast<const char*>(decoded->getBuffer()), decoded->getSize());
        if (filters.empty()) task.originalSize = task.input.size();
      }
      pending += task.input.size();
      tasks.push_back(std::move(task));
    } catch (std::exception&) {
      continue;  // streams that cannot be read are written as they are
    }
    // Bounded memory: work through the streams in batches.
    if (pending > (size_t(64) << 20)) {
      applyTasks(tasks);
      pending = 0;
    }
  }
  applyTasks(tasks);
}

}  // namespace pdfopt
