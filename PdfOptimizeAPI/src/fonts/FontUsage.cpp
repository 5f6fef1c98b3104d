// Collection of the character codes shown per font over every content stream.
#include "fonts/FontUsage.h"

#include "common/WorkerPool.h"
#include "content/ContentData.h"
#include "content/ContentResources.h"
#include "content/ContentTokens.h"

#include <algorithm>
#include <optional>

namespace pdfopt {

namespace {

constexpr int kMaxFormDepth = 32;
// Roots whose content is read together before they are walked: enough for every thread to have
// work, few enough that their operations take little memory.
constexpr size_t kRootsPerBatch = 64;
constexpr const char* kProgramKeys[] = {"/FontFile", "/FontFile2", "/FontFile3"};

bool isFontDictionary(QPDFObjectHandle d) {
  if (!d.isDictionary()) return false;
  if (d.getKey("/Type").isNameAndEquals("/Font")) return true;
  return d.hasKey("/FontDescriptor") || d.hasKey("/DescendantFonts");
}

// Leaves only the operations the walk looks at, with the operands it reads: a page's content is
// mostly paths and positioning, which would otherwise be held, walked and freed for nothing.
void keepFontOperations(ContentTokens& tokens) {
  size_t kept = 0;
  for (ContentOp& op : tokens.ops) {
    const std::string& name = op.op;
    const bool show = name == "Tj" || name == "TJ" || name == "'" || name == "\"";
    if (show) {
      auto& v = op.operands;
      v.erase(std::remove_if(
                  v.begin(), v.end(),
                  [](const QPDFTokenizer::Token& t) { return t.getType() != QPDFTokenizer::tt_string; }),
              v.end());
    } else if (name == "q" || name == "Q") {
      op.operands.clear();
    } else if (name != "Tf" && name != "gs" && name != "Do") {
      continue;
    }
    if (&tokens.ops[kept] != &op) tokens.ops[kept] = std::move(op);
    ++kept;
  }
  tokens.ops.resize(kept);
  tokens.ops.shrink_to_fit();
  tokens.trailingOperands.clear();
}

class UsageWalker {
 public:
  explicit UsageWalker(FontUsage& usage) : m_usage(usage) {}

  // A root's content, read and tokenized ahead of its walk.
  struct ReadRoot {
    bool read = false;       // every stream decoded
    bool tokenized = false;  // and its operations read
    ContentTokens tokens;
  };

  // What walkRoot reads, as it reads it: each stream decoded, with a newline after each.
  static bool readRoot(const ContentRoot& root, std::string& data) {
    for (auto& s : root.streams) {
      std::string part;
      if (!streamData(s, part)) return false;
      data += part;
      data += '\n';  // streams of one page join at token boundaries
    }
    return true;
  }

  static void tokenizeRoot(const std::string& data, bool read, ReadRoot& out) {
    out.read = read;
    out.tokenized = read && tokenizeContent(data, out.tokens);
    if (out.tokenized) keepFontOperations(out.tokens);
  }

  void walkRoot(const ContentRoot& root, const ReadRoot& content) {
    if (!content.read) {
      m_usage.complete = false;
      return;
    }
    walkTokens(content.tokenized ? &content.tokens : nullptr, root.resources, QPDFObjectHandle::newNull(), 0,
               nullptr);
  }

 private:
  struct State {
    QPDFObjectHandle font;
    bool inherited = false;  // the font came from the caller of a form
  };

  // Walks one content stream; sets *usedInherited when text was shown with the caller's font.
  void walk(const std::string& data, QPDFObjectHandle resources, QPDFObjectHandle inheritedFont, int depth,
            bool* usedInherited) {
    ContentTokens tokens;
    const bool tokenized = depth <= kMaxFormDepth && tokenizeContent(data, tokens);
    if (tokenized) keepFontOperations(tokens);
    walkTokens(tokenized ? &tokens : nullptr, resources, inheritedFont, depth, usedInherited);
  }

  // The same on operations already read; null when they could not be.
  void walkTokens(const ContentTokens* tokens, QPDFObjectHandle resources, QPDFObjectHandle inheritedFont,
                  int depth, bool* usedInherited) {
    if (depth > kMaxFormDepth) {
      m_usage.complete = false;
      return;
    }
    noteResources(resources, depth);
    if (!tokens) {
      m_usage.complete = false;
      return;
    }
    std::vector<State> stack;
    State state{inheritedFont, !inheritedFont.isNull()};
    for (const ContentOp& op : tokens->ops) {
      const auto& v = op.operands;
      if (op.op == "q") {
        stack.push_back(state);
      } else if (op.op == "Q") {
        if (!stack.empty()) {
          state = stack.back();
          stack.pop_back();
        }
      } else if (op.op == "Tf") {
        if (v.size() >= 2 && v[v.size() - 2].getType() == QPDFTokenizer::tt_name)
          state = State{resourceEntry(resources, "/Font", v[v.size() - 2].getValue()), false};
      } else if (op.op == "gs") {
        if (!v.empty() && v.back().getType() == QPDFTokenizer::tt_name) {
          QPDFObjectHandle gs = resourceEntry(resources, "/ExtGState", v.back().getValue());
          if (gs.isDictionary() && gs.getKey("/Font").isArray() && gs.getKey("/Font").getArrayNItems() >= 1) {
            state = State{gs.getKey("/Font").getArrayItem(0), false};
            noteFont(state.font);
          }
        }
      } else if (op.op == "Tj" || op.op == "'" || op.op == "\"" || op.op == "TJ") {
        if (state.inherited && usedInherited) *usedInherited = true;
        for (const auto& t : v)
          if (t.getType() == QPDFTokenizer::tt_string) show(state.font, t.getValue());
      } else if (op.op == "Do") {
        if (!v.empty() && v.back().getType() == QPDFTokenizer::tt_name) {
          QPDFObjectHandle xobject = resourceEntry(resources, "/XObject", v.back().getValue());
          if (xobject.isStream() && xobject.getDict().getKey("/Subtype").isNameAndEquals("/Form"))
            walkForm(xobject, resources, state.font, depth);
        }
      }
    }
  }

  void walkForm(QPDFObjectHandle form, QPDFObjectHandle callerResources, QPDFObjectHandle font, int depth) {
    const QPDFObjGen og = form.getObjGen();
    // A form whose text sets its own font reads the same from every caller; walk it once.
    if (m_formsIndependent.count(og)) return;
    const auto key = std::make_pair(og, font.isIndirect() ? font.getObjGen() : QPDFObjGen());
    if (m_formsWalked.count(key)) return;
    m_formsWalked.insert(key);
    QPDFObjectHandle resources = form.getDict().getKey("/Resources");
    if (!resources.isDictionary()) resources = callerResources;
    std::string data;
    if (!streamData(form, data)) {
      m_usage.complete = false;
      return;
    }
    bool usedInherited = false;
    walk(data, resources, font, depth + 1, &usedInherited);
    if (!usedInherited) m_formsIndependent.insert(og);
  }

  void walkStandalone(QPDFObjectHandle stream, QPDFObjectHandle fallbackResources, int depth) {
    if (!stream.isStream() || !m_standaloneWalked.insert(stream.getObjGen()).second) return;
    QPDFObjectHandle resources = stream.getDict().getKey("/Resources");
    if (!resources.isDictionary()) resources = fallbackResources;
    std::string data;
    if (!streamData(stream, data)) {
      m_usage.complete = false;
      return;
    }
    walk(data, resources, QPDFObjectHandle::newNull(), depth + 1, nullptr);
  }

  // Records the fonts a resource dictionary offers and walks what it holds besides forms
  // called with Do: tiling patterns, soft-mask groups and Type 3 glyph procedures.
  void noteResources(QPDFObjectHandle resources, int depth) {
    if (!resources.isDictionary()) return;
    if (resources.isIndirect() && !m_resourcesSeen.insert(resources.getObjGen()).second) return;
    QPDFObjectHandle fonts = resources.getKey("/Font");
    if (fonts.isDictionary()) {
      for (auto& [name, font] : fonts.ditems()) {
        noteFont(font);
        if (font.isDictionary() && font.getKey("/Subtype").isNameAndEquals("/Type3")) {
          QPDFObjectHandle procs = font.getKey("/CharProcs");
          QPDFObjectHandle own = font.getKey("/Resources");
          if (procs.isDictionary())
            for (auto& [glyph, proc] : procs.ditems())
              walkStandalone(proc, own.isDictionary() ? own : resources, depth);
        }
      }
    }
    QPDFObjectHandle patterns = resources.getKey("/Pattern");
    if (patterns.isDictionary())
      for (auto& [name, pattern] : patterns.ditems())
        if (pattern.isStream()) walkStandalone(pattern, resources, depth);
    QPDFObjectHandle states = resources.getKey("/ExtGState");
    if (states.isDictionary())
      for (auto& [name, gs] : states.ditems())
        if (gs.isDictionary() && gs.getKey("/SMask").isDictionary())
          walkStandalone(gs.getKey("/SMask").getKey("/G"), resources, depth);
  }

  void noteFont(QPDFObjectHandle font) {
    if (!font.isDictionary()) return;
    if (!font.isIndirect()) {
      for (auto& p : fontPrograms(font)) m_usage.blockedPrograms.insert(p.getObjGen());
      return;
    }
    auto [it, inserted] = m_usage.fonts.try_emplace(font.getObjGen());
    if (inserted) it->second.font = font;
  }

  const std::optional<CodeMap>& codeMap(QPDFObjectHandle font) {
    const QPDFObjGen og = font.getObjGen();
    auto it = m_codeMaps.find(og);
    if (it == m_codeMaps.end()) {
      std::optional<CodeMap> map;
      if (font.getKey("/Subtype").isNameAndEquals("/Type0"))
        map = CodeMap::forType0(font.getKey("/Encoding"));
      else
        map = CodeMap::singleByte();
      it = m_codeMaps.emplace(og, std::move(map)).first;
    }
    return it->second;
  }

  void show(QPDFObjectHandle font, const std::string& bytes) {
    if (!font.isDictionary()) return;  // no font set: readers show nothing we could keep
    noteFont(font);
    if (!font.isIndirect()) return;
    FontUse& use = m_usage.fonts[font.getObjGen()];
    if (!use.understood) return;
    const auto& map = codeMap(font);
    std::vector<CharCode> codes;
    if (!map || !map->split(bytes, codes)) {
      use.understood = false;
      return;
    }
    use.codes.insert(codes.begin(), codes.end());
  }

  FontUsage& m_usage;
  std::set<QPDFObjGen> m_formsIndependent;
  std::set<std::pair<QPDFObjGen, QPDFObjGen>> m_formsWalked;
  std::set<QPDFObjGen> m_standaloneWalked;
  std::set<QPDFObjGen> m_resourcesSeen;
  std::map<QPDFObjGen, std::optional<CodeMap>> m_codeMaps;
};

// Every font dictionary reachable from the trailer that the walk did not meet keeps its
// programs: something we do not read may draw with it.
void blockUnwalkedFonts(QPDF& pdf, FontUsage& usage) {
  std::set<QPDFObjGen> known;
  for (auto& [og, use] : usage.fonts) {
    known.insert(og);
    QPDFObjectHandle cid = glyphFont(use.font);
    if (cid.isIndirect()) known.insert(cid.getObjGen());
  }
  std::set<QPDFObjGen> visited;
  std::vector<QPDFObjectHandle> todo{pdf.getTrailer()};
  // Containers only, each indirect one once (most objects are met many times over).
  auto follow = [&](QPDFObjectHandle& value) {
    const qpdf_object_type_e type = value.getTypeCode();
    if (type != ::ot_dictionary && type != ::ot_array && type != ::ot_stream) return;
    if (value.isIndirect() && visited.count(value.getObjGen())) return;
    todo.push_back(value);
  };
  while (!todo.empty()) {
    QPDFObjectHandle h = todo.back();
    todo.pop_back();
    if (h.isIndirect() && !visited.insert(h.getObjGen()).second) continue;
    QPDFObjectHandle dict = h.isStream() ? h.getDict() : h;
    if (dict.isDictionary()) {
      if (!h.isStream() && isFontDictionary(dict) && !(h.isIndirect() && known.count(h.getObjGen())))
        for (auto& p : fontPrograms(dict)) usage.blockedPrograms.insert(p.getObjGen());
      for (auto& [key, value] : dict.ditems()) follow(value);
    } else if (h.isArray()) {
      for (auto& item : h.aitems()) follow(item);
    }
  }
  // Fields edited later draw with their default resources' fonts and need every glyph.
  QPDFObjectHandle dr = pdf.getRoot().getKey("/AcroForm");
  for (const char* key : {"/DR", "/Font"}) dr = dr.isDictionary() ? dr.getKey(key) : dr;
  if (dr.isDictionary())
    for (auto& [name, font] : dr.ditems())
      for (auto& p : fontPrograms(font)) usage.blockedPrograms.insert(p.getObjGen());
}

}  // namespace

QPDFObjectHandle glyphFont(QPDFObjectHandle font) {
  if (font.isDictionary() && font.getKey("/Subtype").isNameAndEquals("/Type0")) {
    QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
    if (descendants.isArray() && descendants.getArrayNItems() >= 1) return descendants.getArrayItem(0);
    return QPDFObjectHandle::newNull();
  }
  return font;
}

std::vector<QPDFObjectHandle> fontPrograms(QPDFObjectHandle font) {
  std::vector<QPDFObjectHandle> out;
  QPDFObjectHandle target = glyphFont(font);
  if (!target.isDictionary()) return out;
  QPDFObjectHandle descriptor = target.getKey("/FontDescriptor");
  if (!descriptor.isDictionary()) return out;
  for (const char* key : kProgramKeys)
    if (descriptor.getKey(key).isStream()) out.push_back(descriptor.getKey(key));
  return out;
}

FontUsage collectFontUsage(QPDF& pdf) {
  FontUsage usage;
  try {
    UsageWalker walker(usage);
    const std::vector<ContentRoot> roots = contentRoots(pdf);
    const int threads = WorkerPool::defaultThreadCount();
    // Roots a batch at a time: decoded and tokenized on several threads, then walked in order.
    for (size_t first = 0; first < roots.size(); first += kRootsPerBatch) {
      const size_t count = std::min(roots.size() - first, kRootsPerBatch);
      std::vector<ContentPiece> pieces(count);
      for (size_t i = 0; i < count; ++i) pieces[i] = ContentPiece{roots[first + i].streams, true, false};
      std::vector<UsageWalker::ReadRoot> read(count);
      readContentsInParallel(
          pieces, threads,
          [&](size_t i, std::string& data) { return UsageWalker::readRoot(roots[first + i], data); },
          [&](size_t i, const std::string& data, bool complete) {
            UsageWalker::tokenizeRoot(data, complete, read[i]);
          });
      for (size_t i = 0; i < count; ++i) {
        walker.walkRoot(roots[first + i], read[i]);
        read[i] = {};
      }
    }
    blockUnwalkedFonts(pdf, usage);
  } catch (std::exception&) {
    usage.complete = false;
  }
  return usage;
}

}  // namespace pdfopt
