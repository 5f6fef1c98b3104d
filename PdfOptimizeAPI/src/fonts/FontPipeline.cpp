// The font steps of a save: merging, standard-font removal, subsetting and bare CFF.
#include "fonts/FontPipeline.h"

#include "codecs/FlateStreams.h"
#include "common/WorkerPool.h"
#include "content/ContentData.h"
#include "content/ContentResources.h"
#include "fonts/EncodingTables.h"
#include "fonts/FontGlyphs.h"
#include "fonts/FontProgram.h"
#include "fonts/FontSubsetter.h"
#include "fonts/FontUsage.h"
#include "fonts/Type1Font.h"
#include "fonts/Type1ToCff.h"

#include <qpdf/QPDF.hh>

#include <map>
#include <regex>
#include <set>

namespace pdfopt {

namespace {

constexpr const char* kProgramKeys[] = {"/FontFile", "/FontFile2", "/FontFile3"};
constexpr const char* kStandardLatinFonts[] = {
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique"};
constexpr int kFlagSymbolic = 1 << 2;
// Font programs read at a time to be cut on worker threads.
constexpr size_t kProgramBatchBytes = size_t(32) << 20;

std::string compressFlate(const std::string& data) {
  return deflateData(data, 9);
}

size_t storedSize(QPDFObjectHandle stream) {
  try {
    return stream.getRawStreamData()->getSize();
  } catch (std::exception&) {
    return 0;
  }
}

bool hasSubsetTag(const std::string& name) {
  // "/ABCDEF+Name"
  if (name.size() < 9 || name[7] != '+') return false;
  for (size_t i = 1; i < 7; ++i)
    if (name[i] < 'A' || name[i] > 'Z') return false;
  return true;
}

std::string withoutSubsetTag(const std::string& name) {
  return hasSubsetTag(name) ? "/" + name.substr(8) : name;
}

std::string nameOf(QPDFObjectHandle dict, const char* key) {
  if (!dict.isDictionary()) return {};
  QPDFObjectHandle v = dict.getKey(key);
  return v.isName() ? v.getName() : std::string();
}

// A tag made from the kept glyphs, so the same cut of the same program is named the same.
std::string subsetTag(const std::set<uint32_t>& glyphs, const std::string& program) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  for (uint32_t g : glyphs) mix(g);
  mix(program.size());
  std::string tag;
  for (int i = 0; i < 6; ++i) {
    tag += char('A' + h % 26);
    h /= 26;
  }
  return tag;
}

void replaceProgram(QPDFObjectHandle stream, const std::string& bytes, const std::string& compressed,
                    bool trueType) {
  stream.replaceStreamData(compressed, QPDFObjectHandle::newName("/FlateDecode"),
                           QPDFObjectHandle::newNull());
  QPDFObjectHandle dict = stream.getDict();
  if (trueType)
    dict.replaceKey("/Length1", QPDFObjectHandle::newInteger(int64_t(bytes.size())));
  else if (dict.hasKey("/Length1"))
    dict.removeKey("/Length1");
}

// --- merging -------------------------------------------------------------------------------

int mergeIdenticalPrograms(QPDF& pdf) {
  // Identity of a program: which key holds it, its FontFile3 subtype, the Type 1 segment
  // lengths, and the decoded bytes.
  std::map<std::string, QPDFObjectHandle> canonical;
  std::set<QPDFObjGen> replaced;
  int merged = 0;
  for (QPDFObjectHandle obj : pdf.getAllObjects()) {
    if (!obj.isDictionary() || !obj.getKey("/Type").isNameAndEquals("/FontDescriptor")) continue;
    for (const char* key : kProgramKeys) {
      QPDFObjectHandle program = obj.getKey(key);
      if (!program.isStream() || !program.isIndirect()) continue;
      std::string data;
      if (!streamData(program, data)) continue;
      QPDFObjectHandle d = program.getDict();
      std::string identity = std::string(key) + '|' + nameOf(d, "/Subtype");
      for (const char* len : {"/Length1", "/Length2", "/Length3"})
        identity += '|' + (d.getKey(len).isInteger() ? std::to_string(d.getKey(len).getIntValue()) : "");
      identity += '|' + data;
      auto [it, inserted] = canonical.emplace(std::move(identity), program);
      if (inserted || it->second.getObjGen() == program.getObjGen()) continue;
      obj.replaceKey(key, it->second);
      if (replaced.insert(program.getObjGen()).second) ++merged;
    }
  }
  return merged;
}

// --- standard fonts ------------------------------------------------------------------------

bool isStandardLatinFont(const std::string& baseFont) {
  const std::string name = withoutSubsetTag(baseFont);
  for (const char* f : kStandardLatinFonts)
    if (name == std::string("/") + f) return true;
  return false;
}

// A reader's own copy of the font draws the same text only when every shown code has a name
// from the PDF's encoding that is in the standard Latin set, and the widths are given.
bool standardCopyDrawsSame(const FontUse& use) {
  QPDFObjectHandle f = use.font;
  const std::string subtype = nameOf(f, "/Subtype");
  if (subtype != "/Type1" && subtype != "/TrueType") return false;
  if (!isStandardLatinFont(nameOf(f, "/BaseFont")) || !use.understood) return false;
  QPDFObjectHandle descriptor = f.getKey("/FontDescriptor");
  if (!descriptor.isDictionary() || !descriptor.getKey("/Flags").isInteger()) return false;
  if (descriptor.getKey("/Flags").getIntValue() & kFlagSymbolic) return false;
  const auto encoding = simpleEncoding(f);
  if (!encoding) return false;
  QPDFObjectHandle widths = f.getKey("/Widths");
  if (!widths.isArray() || !f.getKey("/FirstChar").isInteger()) return false;
  const long long first = f.getKey("/FirstChar").getIntValue();
  for (const CharCode& code : use.codes) {
    if (code.length != 1) return false;
    const auto& name = encoding->names[code.value];
    if (!name || !encodings::isStandardLatinName(*name)) return false;
    const long long index = static_cast<long long>(code.value) - first;
    if (index < 0 || index >= widths.getArrayNItems()) return false;
  }
  return true;
}

int removeStandardFonts(const FontUsage& usage) {
  // Descriptors are decided together with every font that uses them.
  std::map<QPDFObjGen, std::vector<const FontUse*>> byDescriptor;
  std::set<QPDFObjGen> refused;
  for (const auto& [og, use] : usage.fonts) {
    QPDFObjectHandle d = use.font.getKey("/FontDescriptor");
    if (!d.isIndirect()) continue;
    byDescriptor[d.getObjGen()].push_back(&use);
    if (!standardCopyDrawsSame(use)) refused.insert(d.getObjGen());
    for (auto& p : fontPrograms(use.font))
      if (usage.blockedPrograms.count(p.getObjGen())) refused.insert(d.getObjGen());
  }
  int removed = 0;
  for (auto& [og, uses] : byDescriptor) {
    if (refused.count(og)) continue;
    QPDFObjectHandle descriptor = uses.front()->font.getKey("/FontDescriptor");
    bool any = false;
    for (const char* key : kProgramKeys)
      if (descriptor.hasKey(key)) {
        descriptor.removeKey(key);
        any = true;
      }
    if (!any) continue;
    ++removed;
    for (const FontUse* use : uses)
      use->font.replaceKey("/BaseFont",
                           QPDFObjectHandle::newName(withoutSubsetTag(nameOf(use->font, "/BaseFont"))));
    if (descriptor.getKey("/FontName").isName())
      descriptor.replaceKey("/FontName",
                            QPDFObjectHandle::newName(withoutSubsetTag(nameOf(descriptor, "/FontName"))));
  }
  return removed;
}

// --- subsetting and bare CFF ---------------------------------------------------------------

struct ProgramGroup {
  mutable QPDFObjectHandle program;  // qpdf reads through non-const calls
  std::set<std::string> keys;        // descriptor key plus FontFile3 subtype, one expected
  std::vector<const FontUse*> uses;
};

std::optional<ProgramFormat> formatOf(const std::string& key) {
  if (key == "/FontFile2|") return ProgramFormat::TrueType;
  if (key == "/FontFile3|/OpenType") return ProgramFormat::OpenType;
  if (key == "/FontFile3|/Type1C") return ProgramFormat::Type1C;
  if (key == "/FontFile3|/CIDFontType0C") return ProgramFormat::CidFontType0C;
  return std::nullopt;
}

// Whether the font dictionary's kind may draw with a program of this format at all.
bool fitsFormat(QPDFObjectHandle font, ProgramFormat format) {
  const std::string subtype = nameOf(font, "/Subtype");
  if (subtype == "/TrueType") return format == ProgramFormat::TrueType || format == ProgramFormat::OpenType;
  if (subtype == "/Type1") return format == ProgramFormat::Type1C || format == ProgramFormat::OpenType;
  if (subtype == "/Type0") {
    const std::string cid = nameOf(glyphFont(font), "/Subtype");
    if (cid == "/CIDFontType2") return format == ProgramFormat::TrueType || format == ProgramFormat::OpenType;
    if (cid == "/CIDFontType0")
      return format == ProgramFormat::CidFontType0C || format == ProgramFormat::OpenType ||
             format == ProgramFormat::Type1C;
  }
  return false;
}

// Choices of every font of the group, and the union of their glyphs.
struct GroupChoices {
  std::vector<GlyphChoices> perFont;
  std::set<uint32_t> glyphs{0};
};

std::optional<GroupChoices> groupChoices(const ProgramGroup& group, const FontProgram& program) {
  GroupChoices out;
  for (const FontUse* use : group.uses) {
    auto choices = glyphChoices(use->font, program, use->codes);
    if (!choices) return std::nullopt;
    for (auto& [code, glyphs] : *choices) out.glyphs.insert(glyphs.begin(), glyphs.end());
    out.perFont.push_back(std::move(*choices));
  }
  return out;
}

bool oneGlyphPerCode(const GroupChoices& choices) {
  for (const auto& font : choices.perFont)
    for (const auto& [code, glyphs] : font)
      if (glyphs.size() > 2 || (glyphs.size() == 2 && !glyphs.count(0))) return false;
  return true;
}

// A new program may replace the old only if each code selects the same glyphs in every way
// readers select them, and those glyphs draw the same.
bool drawsSame(const ProgramGroup& group, const FontProgram& before, const GroupChoices& choices,
               const FontProgram& after) {
  auto now = groupChoices(group, after);
  if (!now || now->perFont != choices.perFont) return false;
  for (uint32_t g : choices.glyphs) {
    if (g >= after.glyphCount()) return false;
    if (before.glyphFingerprint(g) != after.glyphFingerprint(g)) return false;
  }
  return true;
}

void tagNames(const ProgramGroup& group, const std::string& tag) {
  // A cut of a subset gets the new tag in place of the old: it is another subset.
  auto prefix = [&](QPDFObjectHandle dict, const char* key) {
    const std::string name = withoutSubsetTag(nameOf(dict, key));
    if (!name.empty()) dict.replaceKey(key, QPDFObjectHandle::newName("/" + tag + "+" + name.substr(1)));
  };
  for (const FontUse* use : group.uses) {
    prefix(use->font, "/BaseFont");
    QPDFObjectHandle target = glyphFont(use->font);
    if (!target.isSameObjectAs(use->font)) prefix(target, "/BaseFont");
    QPDFObjectHandle descriptor = target.getKey("/FontDescriptor");
    if (descriptor.isDictionary()) prefix(descriptor, "/FontName");
  }
}

bool anyTagged(const ProgramGroup& group) {
  for (const FontUse* use : group.uses) {
    QPDFObjectHandle target = glyphFont(use->font);
    if (hasSubsetTag(nameOf(use->font, "/BaseFont")) || hasSubsetTag(nameOf(target, "/BaseFont")))
      return true;
    if (hasSubsetTag(nameOf(target.getKey("/FontDescriptor"), "/FontName"))) return true;
  }
  return false;
}

void processGroup(const ProgramGroup& group, ProgramFormat format, const Options& options,
                  FontPipelineStats& stats) {
  std::string bytes;
  if (!streamData(group.program, bytes)) return;
  auto program = FontProgram::open(std::move(bytes), format);
  if (!program) return;
  auto choices = groupChoices(group, *program);
  if (!choices) return;
  const bool composite = nameOf(group.uses.front()->font, "/Subtype") == "/Type0";
  for (const FontUse* use : group.uses)
    if ((nameOf(use->font, "/Subtype") == "/Type0") != composite) return;

  // A TrueType subset often keeps far more than its document shows (whole loca, hmtx and
  // cmap, glyphs of other pages), so it is cut again like a whole program.
  const bool mayCut = !anyTagged(group) || format == ProgramFormat::TrueType;
  if (options.subsetFonts && mayCut && choices->glyphs.size() < program->glyphCount()) {
    // Cut cmap and post tables are enough when each code selects one glyph whichever way a
    // reader looks; otherwise they stay whole so that every way still selects what it did.
    std::vector<CmapUse> attempts{CmapUse::Unused};
    if (!composite)
      attempts = oneGlyphPerCode(*choices) ? std::vector<CmapUse>{CmapUse::Cut, CmapUse::Selects}
                                           : std::vector<CmapUse>{CmapUse::Selects};
    for (CmapUse use : attempts) {
      auto cut = subsetProgram(*program, choices->glyphs, use);
      auto reopened = cut ? FontProgram::open(*cut, format) : std::nullopt;
      if (!reopened || !drawsSame(group, *program, *choices, *reopened)) continue;
      const std::string compressed = compressFlate(*cut);
      if (!compressed.empty() && compressed.size() < storedSize(group.program)) {
        replaceProgram(group.program, *cut, compressed, format == ProgramFormat::TrueType);
        tagNames(group, subsetTag(choices->glyphs, *cut));
        program = std::move(reopened);
        ++stats.fontsSubset;
      }
      break;
    }
  }

  if (options.convertToCFF && program->format() == ProgramFormat::OpenType && program->cff()) {
    // Bare CFF of a simple font must be name-keyed, of a CIDFont CID-keyed.
    const bool cidKeyed = program->cff()->isCidKeyed();
    bool fits = cidKeyed == composite;
    for (const FontUse* use : group.uses) {
      const std::string kind =
          composite ? nameOf(glyphFont(use->font), "/Subtype") : nameOf(use->font, "/Subtype");
      fits = fits && kind == (composite ? "/CIDFontType0" : "/Type1");
    }
    auto cff = fits ? bareCff(*program) : std::nullopt;
    if (cff) {
      const ProgramFormat bare = composite ? ProgramFormat::CidFontType0C : ProgramFormat::Type1C;
      auto converted = FontProgram::open(*cff, bare);
      auto now = groupChoices(group, *program);
      if (converted && now && drawsSame(group, *program, *now, *converted)) {
        const std::string compressed = compressFlate(*cff);
        if (!compressed.empty() && compressed.size() < storedSize(group.program)) {
          replaceProgram(group.program, *cff, compressed, false);
          group.program.getDict().replaceKey(
              "/Subtype", QPDFObjectHandle::newName(composite ? "/CIDFontType0C" : "/Type1C"));
          ++stats.fontsConverted;
        }
      }
    }
  }
}

// --- Type 1 to CFF -------------------------------------------------------------------------

// The glyph names any reader may select for the shown codes: the /Encoding's name, the
// encodings readers fall back on, and the program's built-in encoding. nullopt when a name
// the /Encoding gives is not in the program, so that a reader might look further.
std::optional<std::set<std::string>> type1GlyphsShown(const ProgramGroup& group, const Type1Font& font) {
  std::set<std::string> names;
  for (const FontUse* use : group.uses) {
    const auto encoding = simpleEncoding(use->font);
    if (!encoding) return std::nullopt;
    for (const CharCode& code : use->codes) {
      if (code.length != 1 || code.value > 255) return std::nullopt;
      const uint8_t c = uint8_t(code.value);
      const bool explicitName = encoding->names[c].has_value();
      if (explicitName) {
        if (!font.hasGlyph(*encoding->names[c])) return std::nullopt;
        names.insert(*encoding->names[c]);
      }
      if (!encoding->hasBase || !explicitName)
        for (const auto* table : {&encodings::kStandard, &encodings::kWinAnsi, &encodings::kMacRoman})
          if ((*table)[c]) names.insert((*table)[c]);
      if (font.standardEncoding()) {
        if (encodings::kStandard[c]) names.insert(encodings::kStandard[c]);
      } else if (auto it = font.encoding().find(c); it != font.encoding().end()) {
        names.insert(it->second);
      }
    }
  }
  return names;
}

void convertType1Group(const ProgramGroup& group, const Options& options, FontPipelineStats& stats) {
  for (const FontUse* use : group.uses) {
    if (nameOf(use->font, "/Subtype") != "/Type1") return;
    QPDFObjectHandle descriptor = use->font.getKey("/FontDescriptor");
    if (descriptor.hasKey("/FontFile2") || descriptor.hasKey("/FontFile3")) return;
  }
  std::string bytes;
  if (!streamData(group.program, bytes)) return;
  QPDFObjectHandle dict = group.program.getDict();
  auto length = [&](const char* key) {
    QPDFObjectHandle v = dict.getKey(key);
    return v.isInteger() ? v.getIntValue() : 0;
  };
  auto font = Type1Font::parse(bytes, length("/Length1"), length("/Length2"));
  if (!font) return;

  std::optional<std::set<std::string>> keep;
  if (options.subsetFonts && !anyTagged(group)) {
    keep = type1GlyphsShown(group, *font);
    if (keep && closedGlyphSet(*font, *keep).size() >= font->glyphNames().size()) keep.reset();
  }
  auto cff = convertType1ToCff(*font, keep ? &*keep : nullptr);
  if (!cff || !cffDrawsLikeType1(*font, *cff)) return;
  const std::string compressed = compressFlate(*cff);
  if (compressed.empty() || compressed.size() >= storedSize(group.program)) return;

  replaceProgram(group.program, *cff, compressed, false);
  for (const char* key : {"/Length2", "/Length3"})
    if (dict.hasKey(key)) dict.removeKey(key);
  dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1C"));
  std::string charSet;
  if (keep)
    for (const std::string& name : closedGlyphSet(*font, *keep))
      if (name != ".notdef") charSet += "/" + name;
  for (const FontUse* use : group.uses) {
    QPDFObjectHandle descriptor = use->font.getKey("/FontDescriptor");
    if (descriptor.hasKey("/FontFile")) descriptor.removeKey("/FontFile");
    descriptor.replaceKey("/FontFile3", group.program);
    // A glyph list that names removed glyphs would be wrong.
    if (keep && descriptor.getKey("/CharSet").isString())
      descriptor.replaceKey("/CharSet", QPDFObjectHandle::newString(charSet));
  }
  if (keep) {
    tagNames(group, subsetTag({uint32_t(keep->size())}, *cff));
    ++stats.fontsSubset;
  }
  ++stats.fontsConverted;
}

void subsetAndConvert(const FontUsage& usage, const Options& options, FontPipelineStats& stats) {
  std::map<QPDFObjGen, ProgramGroup> groups;
  for (const auto& [og, use] : usage.fonts) {
    QPDFObjectHandle target = glyphFont(use.font);
    if (!target.isDictionary()) continue;
    QPDFObjectHandle descriptor = target.getKey("/FontDescriptor");
    if (!descriptor.isDictionary()) continue;
    for (const char* key : kProgramKeys) {
      QPDFObjectHandle program = descriptor.getKey(key);
      if (!program.isStream()) continue;
      ProgramGroup& g = groups[program.getObjGen()];
      g.program = program;
      g.keys.insert(std::string(key) + '|' +
                    (std::string(key) == "/FontFile3" ? nameOf(program.getDict(), "/Subtype") : ""));
      g.uses.push_back(&use);
    }
  }
  for (auto& [og, group] : groups) {
    if (usage.blockedPrograms.count(og) || group.keys.size() != 1) continue;
    if (*group.keys.begin() == "/FontFile|") {
      bool understood = true;
      for (const FontUse* use : group.uses) understood = understood && use->understood;
      if (!options.convertToCFF || !understood) continue;
      try {
        convertType1Group(group, options, stats);
      } catch (std::exception&) {
        // qpdf could not read something of this font; it stays as it was.
      }
      continue;
    }
    const auto format = formatOf(*group.keys.begin());
    if (!format) continue;
    bool ok = true;
    for (const FontUse* use : group.uses) ok = ok && use->understood && fitsFormat(use->font, *format);
    if (!ok) continue;
    try {
      processGroup(group, *format, options, stats);
    } catch (std::exception&) {
      // qpdf could not read something of this font; it stays as it was.
    }
  }
}

// --- unused tables ------------------------------------------------------------------------

// Every embedded TrueType program loses the tables no reader consults, whole programs that
// must keep all their glyphs (form default resources) included: no glyph changes. The programs
// are read here and cut on worker threads.
void dropUnusedTables(QPDF& pdf) {
  struct Program {
    QPDFObjectHandle stream;
    std::string bytes;       // the program, then the cut one
    std::string compressed;  // empty when the cut does not do
  };
  std::vector<Program> programs;
  size_t pending = 0;
  auto cutAll = [&] {
    WorkerPool::runAll(programs.size(), WorkerPool::defaultThreadCount(), [&](size_t i) {
      Program& p = programs[i];
      try {
        auto trimmed = withoutReaderUnusedTables(p.bytes);
        if (!trimmed) return;
        auto before = FontProgram::open(std::move(p.bytes), ProgramFormat::TrueType);
        auto after = FontProgram::open(*trimmed, ProgramFormat::TrueType);
        if (!before || !after || !after->hasGlyf() || after->glyphCount() != before->glyphCount()) return;
        p.compressed = compressFlate(*trimmed);
        p.bytes = std::move(*trimmed);
      } catch (std::exception&) {
        p.compressed.clear();  // out of memory, say: the program stays as it was
      }
    });
    for (Program& p : programs) {
      try {
        if (!p.compressed.empty() && p.compressed.size() < storedSize(p.stream))
          replaceProgram(p.stream, p.bytes, p.compressed, true);
      } catch (std::exception&) {
        // qpdf could not read this program; it stays as it was.
      }
    }
    programs.clear();
    pending = 0;
  };
  std::set<QPDFObjGen> seen;
  for (QPDFObjectHandle obj : pdf.getAllObjects()) {
    if (!obj.isDictionary() || !obj.getKey("/Type").isNameAndEquals("/FontDescriptor")) continue;
    QPDFObjectHandle stream = obj.getKey("/FontFile2");
    if (!stream.isStream() || (stream.isIndirect() && !seen.insert(stream.getObjGen()).second)) continue;
    try {
      std::string bytes;
      if (!streamData(stream, bytes)) continue;
      pending += bytes.size();
      programs.push_back({stream, std::move(bytes), {}});
    } catch (std::exception&) {
      continue;  // qpdf could not read this program; it stays as it was.
    }
    if (pending > kProgramBatchBytes) cutAll();
  }
  cutAll();
}

}  // namespace

Result<FontPipelineStats> optimizeFonts(QPDF& pdf, const Options& options) {
  FontPipelineStats local;
  try {
    if (options.mergeEmbeddedFonts) local.fontsMerged = mergeIdenticalPrograms(pdf);
    if (options.removeStandardFonts || options.subsetFonts || options.convertToCFF) {
      const FontUsage usage = collectFontUsage(pdf);
      if (usage.complete) {
        if (options.removeStandardFonts) local.fontsRemoved = removeStandardFonts(usage);
        if (options.subsetFonts || options.convertToCFF) subsetAndConvert(usage, options, local);
      }
      if (options.subsetFonts) dropUnusedTables(pdf);
    }
  } catch (std::exception& e) {
    return {local, e.what()};
  }
  return Result<FontPipelineStats>::success(local);
}

}  // namespace pdfopt
