// Rewriting the colour operators of content streams into the target device colour space.
#include "content/ContentColors.h"

#include "codecs/FlateStreams.h"
#include "content/ContentData.h"
#include "content/ContentResources.h"
#include "content/ContentTokens.h"

#include <qpdf/QPDF.hh>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace pdfopt {

namespace {

// Bounds the recursion through nested forms, patterns, glyphs and masks; content nested deeper
// makes the walk fail.
constexpr int kMaxFormDepth = 32;

enum class Device { Gray, Rgb, Cmyk };

int components(Device d) {
  return d == Device::Gray ? 1 : d == Device::Rgb ? 3 : 4;
}
const char* deviceName(Device d) {
  return d == Device::Gray ? "/DeviceGray" : d == Device::Rgb ? "/DeviceRGB" : "/DeviceCMYK";
}

// A colour space as content sets it: a device space, an ICC-based space (with its profile
// stream and the device space of the same number of components), or something we leave.
struct Space {
  // Inherited marks the starting colour of content whose caller chose the space. Other is never
  // converted, so operators that set colours in it stay as written.
  enum class Kind { Device, Icc, Other, Inherited } kind = Kind::Other;
  Device device = Device::Gray;  // for Icc: the device space with the same component count
  QPDFObjectHandle profile;
};

// A page starts with DeviceGray for both filling and stroking, so an sc before any cs is read as
// gray.
struct GState {
  Space fill{Space::Kind::Device, Device::Gray, {}};
  Space stroke{Space::Kind::Device, Device::Gray, {}};
};

// Decides which spaces change and computes the new colour values. It owns the lcms transforms,
// built on first use and kept per profile object until it is destroyed.
class Converter {
 public:
  explicit Converter(ColorConversion target)
      : m_target(target == ColorConversion::Gray  ? Device::Gray
                 : target == ColorConversion::Rgb ? Device::Rgb
                                                  : Device::Cmyk) {}
  ~Converter() {
    for (auto& [og, t] : m_transforms)
      if (t) cmsDeleteTransform(t);
  }

  // Gray stays gray for RGB and CMYK targets: it is part of both, and converting it would
  // only make the content larger.
  bool converts(const Space& s) const {
    if (s.kind != Space::Kind::Device && s.kind != Space::Kind::Icc) return false;
    // ICC gray is rewritten for a gray target so that it becomes plain DeviceGray. An ICC space
    // with the target's number of components is otherwise left alone: ICC RGB stays when the
    // target is RGB.
    if (s.kind == Space::Kind::Icc && s.device == Device::Gray && m_target == Device::Gray) return true;
    return s.device != m_target && s.device != Device::Gray;
  }
  Device target() const { return m_target; }

  // Goes through RGB whatever the target. `v` must hold as many values as the space has
  // components, which callers check first, since the device branches index it directly.
  std::vector<double> convert(const Space& s, std::vector<double> v) {
    double rgb[3];
    // The empty branch is deliberate: iccToRgb has already filled `rgb`. If the profile cannot be
    // used, the device formula for the same number of components takes over.
    if (s.kind == Space::Kind::Icc && iccToRgb(s, v, rgb)) {
    } else if (s.device == Device::Gray) {
      rgb[0] = rgb[1] = rgb[2] = v[0];
    } else if (s.device == Device::Rgb) {
      std::copy(v.begin(), v.begin() + 3, rgb);
    } else {
      // Each ink and black dim the light in turn: cyan 0.2 with black 0.5 gives red 0.8 * 0.5 =
      // 0.4.
      for (int i = 0; i < 3; ++i) rgb[i] = (1 - v[i]) * (1 - v[3]);
    }
    // Operands in content may lie outside 0..1, and so may results of a floating-point transform.
    for (double& c : rgb) c = std::clamp(c, 0.0, 1.0);
    if (m_target == Device::Rgb) return {rgb[0], rgb[1], rgb[2]};
    // The weights add up to 1, so white stays 1; pure red becomes 0.3.
    if (m_target == Device::Gray) return {0.3 * rgb[0] + 0.59 * rgb[1] + 0.11 * rgb[2]};
    // From RGB to CMYK with full black generation.
    const double k = 1 - std::max({rgb[0], rgb[1], rgb[2]});
    // Pure black is answered here because 1 - k would be a zero divisor below.
    if (k >= 1) return {0, 0, 0, 1};
    // RGB 0.5, 0.25, 0 has k = 0.5 and gives 0, 0.5, 1, 0.5: the gray part shared by all three
    // inks moves into black.
    return {(1 - rgb[0] - k) / (1 - k), (1 - rgb[1] - k) / (1 - k), (1 - rgb[2] - k) / (1 - k), k};
  }

 private:
  bool iccToRgb(const Space& s, const std::vector<double>& v, double rgb[3]) {
    const QPDFObjGen og = s.profile.getObjGen();
    auto it = m_transforms.find(og);
    // A failed transform is stored as null, so a broken profile is tried only once.
    if (it == m_transforms.end()) it = m_transforms.emplace(og, makeTransform(s)).first;
    if (!it->second) return false;
    double in[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < v.size() && i < 4; ++i)
      in[i] = s.device == Device::Cmyk ? v[i] * 100 : v[i];  // lcms takes ink in percent
    cmsDoTransform(it->second, in, rgb, 1);
    return true;
  }

  // Returns null when the profile cannot be read or opened, does not fit the space, or lcms
  // refuses the transform. The result belongs to the caller.
  static cmsHTRANSFORM makeTransform(const Space& s) {
    std::string data;
    if (!streamData(s.profile, data)) return nullptr;
    cmsHPROFILE in = cmsOpenProfileFromMem(data.data(), cmsUInt32Number(data.size()));
    if (!in) return nullptr;
    cmsHPROFILE out = cmsCreate_sRGBProfile();
    const cmsUInt32Number format = s.device == Device::Gray  ? TYPE_GRAY_DBL
                                   : s.device == Device::Rgb ? TYPE_RGB_DBL
                                                             : TYPE_CMYK_DBL;
    cmsHTRANSFORM t = nullptr;
    // The stream's /N chose the input format, but the profile itself may have another channel
    // count; a transform is made only when both agree.
    if (cmsChannelsOf(cmsGetColorSpace(in)) == cmsUInt32Number(components(s.device)))
      t = cmsCreateTransform(in, format, out, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    // lcms transforms do not need their profiles after creation, so both are closed whether or not
    // one was made.
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    return t;
  }

  Device m_target;
  std::map<QPDFObjGen, cmsHTRANSFORM> m_transforms;
};

// Writes at most four decimals and never an exponent, which PDF numbers do not allow. 0.5 goes
// from "0.5000" to "0.5", and 1 from "1.0000" through "1." to "1". A tiny negative such as
// -0.00001 ends as "-0" and is written as "0".
std::string formatNumber(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", std::round(v * 10000) / 10000);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s == "-0" || s.empty() ? "0" : s;
}

// Each number is followed by a space, so an operator name can be appended directly.
std::string colourText(const std::vector<double>& v) {
  std::string out;
  for (double c : v) out += formatNumber(c) + " ";
  return out;
}

// Follows names through the resources. The depth limit ends chains of names that lead back to
// themselves; these, like unknown spaces, come out as Kind::Other and are left alone.
Space spaceFromObject(QPDFObjectHandle cs, QPDFObjectHandle resources, int depth = 0) {
  if (depth > 4) return {};
  if (cs.isName()) {
    const std::string n = cs.getName();
    if (n == "/DeviceGray") return {Space::Kind::Device, Device::Gray, {}};
    if (n == "/DeviceRGB") return {Space::Kind::Device, Device::Rgb, {}};
    if (n == "/DeviceCMYK") return {Space::Kind::Device, Device::Cmyk, {}};
    QPDFObjectHandle named = resourceEntry(resources, "/ColorSpace", n);
    return named.isNull() ? Space{} : spaceFromObject(named, resources, depth + 1);
  }
  if (cs.isArray() && cs.getArrayNItems() == 2 && cs.getArrayItem(0).isNameAndEquals("/ICCBased")) {
    QPDFObjectHandle profile = cs.getArrayItem(1);
    if (!profile.isStream() || !profile.getDict().getKey("/N").isInteger()) return {};
    const auto n = profile.getDict().getKey("/N").getIntValue();
    // Only these counts have a device space to stand in for the profile.
    if (n != 1 && n != 3 && n != 4) return {};
    return {Space::Kind::Icc, n == 1 ? Device::Gray : n == 3 ? Device::Rgb : Device::Cmyk, profile};
  }
  return {};
}

// Replaces bytes [begin, end) of the decoded stream, operands and operator together, with `text`.
struct Edit {
  size_t begin, end;
  std::string text;
};

// Works in two phases. The walk reads content and records changes in `m_changes` without touching
// the document; commit() then applies them. Giving up halfway therefore costs nothing and cannot
// leave a mix of old and new colours.
class ColourWalker {
 public:
  explicit ColourWalker(Converter& c) : m_conv(c) {}

  bool failed() const { return m_failed; }

  void walkRoot(const ContentRoot& root) {
    GState state;
    if (root.kind == ContentRoot::Kind::Appearance) state = inherited();
    // One state runs through all streams of the root, since a colour space set in one page stream
    // still holds in the next.
    for (auto& s : root.streams) {
      if (m_failed) return;
      rewrite(s, root.resources, state, 0, true);
    }
  }

  // Applies every rewrite; call only when the walk did not fail.
  void commit() {
    for (auto& [og, change] : m_changes) change();
  }

 private:
  static GState inherited() {
    GState s;
    s.fill.kind = s.stroke.kind = Space::Kind::Inherited;
    return s;
  }

  // Rewrites one stream starting from state (updated to the state at its end for the streams
  // of one page). A stream is rewritten once; its result must not depend on its caller.
  void rewrite(QPDFObjectHandle stream, QPDFObjectHandle resources, GState& state, int depth,
               bool pageStream) {
    if (depth > kMaxFormDepth) {
      m_failed = true;
      return;
    }
    // Patterns, glyphs and masks are reached through the resources rather than through operators,
    // so they are handled before the content itself.
    noteResources(resources, depth);
    std::string data;
    ContentTokens tokens;
    // Operands left at the end of a page stream may belong to an operator in the next one. Edits
    // are made per stream and cannot span two, so this counts as a failure.
    if (!streamData(stream, data) || !tokenizeContent(data, tokens) ||
        (pageStream && !tokens.trailingOperands.empty())) {
      m_failed = true;
      return;
    }
    std::vector<Edit> edits;
    std::vector<GState> stack;
    for (const ContentOp& op : tokens.ops) {
      const auto& v = op.operands;
      const std::string& o = op.op;
      if (o == "q") {
        stack.push_back(state);
      } else if (o == "Q") {
        if (!stack.empty()) {
          state = stack.back();
          stack.pop_back();
        }
      } else if (o == "g" || o == "G" || o == "rg" || o == "RG" || o == "k" || o == "K") {
        const Device d = (o == "g" || o == "G")     ? Device::Gray
                         : (o == "rg" || o == "RG") ? Device::Rgb
                                                    : Device::Cmyk;
        const bool stroke = std::isupper(uint8_t(o[0]));
        Space& target = stroke ? state.stroke : state.fill;
        // The state keeps the space as the original content set it, not the converted one, because
        // a later sc still carries operands for the original space. It is updated even when the
        // operands are malformed and no edit follows.
        target = Space{Space::Kind::Device, d, {}};
        auto values = numbers(v);
        if (m_conv.converts(target) && values && int(values->size()) == components(d)) {
          const Device t = m_conv.target();
          std::string opName = t == Device::Gray ? "g" : t == Device::Rgb ? "rg" : "k";
          if (stroke) opName[0] = char(std::toupper(uint8_t(opName[0])));
          // With a gray target, "1 0 0 rg" becomes "0.3 g".
          edits.push_back({op.begin, op.end, colourText(m_conv.convert(target, *values)) + opName});
        }
      } else if (o == "cs" || o == "CS") {
        const bool stroke = o == "CS";
        Space& target = stroke ? state.stroke : state.fill;
        // Without a name operand the space becomes Other, which keeps the following sc operators
        // untouched.
        target = (!v.empty() && v.back().getType() == QPDFTokenizer::tt_name)
                     ? spaceFromObject(QPDFObjectHandle::newName(v.back().getValue()), resources)
                     : Space{};
        if (m_conv.converts(target)) {
          std::string text = std::string(deviceName(m_conv.target())) + " " + o;
          // An ICC space starts at all-zero components, which is not black for CMYK.
          if (target.kind == Space::Kind::Icc) {
            // Device spaces need no such extra colour: they all start out black, so the target's
            // own starting colour already matches.
            std::vector<double> zero(size_t(components(target.device)), 0.0);
            text += " " + colourText(m_conv.convert(target, zero)) + (stroke ? "SC" : "sc");
          }
          edits.push_back({op.begin, op.end, text});
        }
      } else if (o == "sc" || o == "scn" || o == "SC" || o == "SCN") {
        const bool stroke = std::isupper(uint8_t(o[0]));
        const Space& current = stroke ? state.stroke : state.fill;
        auto values = numbers(v);
        // The meaning of these numbers depends on the caller, so they are not edited; the flag
        // tells walkForm or walkStandalone about them. A pattern name among the operands makes
        // `values` empty and does not count.
        if (current.kind == Space::Kind::Inherited) {
          if (values) (stroke ? m_dependsStroke : m_dependsFill) = true;
        } else if (m_conv.converts(current) && values && int(values->size()) == components(current.device)) {
          // The operands are plain numbers in a device space by now, so sc serves for scn as well.
          edits.push_back(
              {op.begin, op.end, colourText(m_conv.convert(current, *values)) + (stroke ? "SC" : "sc")});
        }
      } else if (o == "Do" && !v.empty() && v.back().getType() == QPDFTokenizer::tt_name) {
        // Only forms are followed, since they hold colour operators; image XObjects are left as
        // they are.
        QPDFObjectHandle x = resourceEntry(resources, "/XObject", v.back().getValue());
        if (x.isStream() && x.getDict().getKey("/Subtype").isNameAndEquals("/Form"))
          walkForm(x, resources, state, depth);
      }
      if (m_failed) return;
    }
    const QPDFObjGen og = stream.getObjGen();
    // A stream already recorded, for example one shared by two pages, keeps its first rewrite. The
    // loop above still had to run for it, because it carries `state` on to the next stream.
    if (edits.empty() || m_changes.count(og)) return;
    std::string out;
    size_t at = 0;
    // Copies the bytes between edits unchanged. This relies on edits being in ascending order
    // without overlap, which holds because they are added operator by operator.
    for (const Edit& e : edits) {
      out.append(data, at, e.begin - at);
      out += e.text;
      at = e.end;
    }
    out.append(data, at, std::string::npos);
    // Captures the handle and the finished text by value, as the locals are gone when commit()
    // runs.
    m_changes[og] = [stream, out]() mutable {
      const std::string z = deflateData(out, 9);
      if (z.empty()) return;
      // The new filter and null parameters replace those of the old encoding, which would not fit
      // the new data.
      stream.replaceStreamData(z, QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
    };
  }

  // A form that sets colours in the space its caller chose cannot be rewritten for one
  // caller alone; when that space is one we convert, the whole conversion stops.
  void walkForm(QPDFObjectHandle form, QPDFObjectHandle callerResources, const GState& caller, int depth) {
    const QPDFObjGen og = form.getObjGen();
    auto it = m_formDepends.find(og);
    if (it == m_formDepends.end()) {
      QPDFObjectHandle resources = form.getDict().getKey("/Resources");
      // A form without its own resources looks names up in those of its caller.
      if (!resources.isDictionary()) resources = callerResources;
      // The flags describe the stream being walked, so the caller's values are set aside while the
      // form collects its own, then put back.
      const bool fill = m_dependsFill, stroke = m_dependsStroke;
      m_dependsFill = m_dependsStroke = false;
      m_formDepends[og] = {false, false};  // guards against a form that calls itself
      GState state = inherited();
      rewrite(form, resources, state, depth + 1, false);
      // The placeholder entry is already present, so a plain insert would leave it unchanged.
      it = m_formDepends.insert_or_assign(og, std::make_pair(m_dependsFill, m_dependsStroke)).first;
      m_dependsFill = fill;
      m_dependsStroke = stroke;
    }
    // A caller whose own space is inherited counts too, because nothing here knows what it will
    // be. A form that runs "0.5 sc" without cs is fine under DeviceGray, but under DeviceRGB with
    // a gray target it ends the conversion.
    if ((it->second.first && (caller.fill.kind == Space::Kind::Inherited || m_conv.converts(caller.fill))) ||
        (it->second.second &&
         (caller.stroke.kind == Space::Kind::Inherited || m_conv.converts(caller.stroke))))
      m_failed = true;
  }

  // For content not drawn by Do: tiling patterns, Type 3 glyphs and soft mask groups. No caller
  // state is known for them, so any use of an inherited colour fails the walk instead of being
  // compared with a caller.
  void walkStandalone(QPDFObjectHandle stream, QPDFObjectHandle fallback, int depth) {
    if (!stream.isStream() || m_standalone.count(stream.getObjGen())) return;
    // Recorded before the walk, so a pattern or glyph whose resources lead back to itself is not
    // entered again.
    m_standalone.insert(stream.getObjGen());
    QPDFObjectHandle resources = stream.getDict().getKey("/Resources");
    if (!resources.isDictionary()) resources = fallback;
    const bool fill = m_dependsFill, stroke = m_dependsStroke;
    m_dependsFill = m_dependsStroke = false;
    GState state = inherited();
    rewrite(stream, resources, state, depth + 1, false);
    if (m_dependsFill || m_dependsStroke) m_failed = true;
    m_dependsFill = fill;
    m_dependsStroke = stroke;
  }

  // Covers everything the resources list, whether or not the content uses it.
  void noteResources(QPDFObjectHandle resources, int depth) {
    if (!resources.isDictionary()) return;
    // Only indirect dictionaries have an object number to remember. Direct ones are scanned each
    // time, while their streams and converted shadings are still handled once through
    // `m_standalone` and `m_changes`.
    if (resources.isIndirect() && !m_resources.insert(resources.getObjGen()).second) return;
    QPDFObjectHandle fonts = resources.getKey("/Font");
    if (fonts.isDictionary())
      for (auto& [name, font] : fonts.ditems())
        if (font.isDictionary() && font.getKey("/Subtype").isNameAndEquals("/Type3") &&
            font.getKey("/CharProcs").isDictionary()) {
          QPDFObjectHandle own = font.getKey("/Resources");
          for (auto& [glyph, proc] : font.getKey("/CharProcs").ditems())
            walkStandalone(proc, own.isDictionary() ? own : resources, depth);
        }
    QPDFObjectHandle patterns = resources.getKey("/Pattern");
    if (patterns.isDictionary())
      for (auto& [name, pattern] : patterns.ditems()) {
        // A tiling pattern is a stream with content of its own; a shading pattern is a dictionary
        // that points to a shading.
        if (pattern.isStream())
          walkStandalone(pattern, resources, depth);
        else if (pattern.isDictionary())
          convertShading(pattern.getKey("/Shading"), resources);
      }
    QPDFObjectHandle shadings = resources.getKey("/Shading");
    if (shadings.isDictionary())
      for (auto& [name, shading] : shadings.ditems()) convertShading(shading, resources);
    QPDFObjectHandle states = resources.getKey("/ExtGState");
    if (states.isDictionary())
      for (auto& [name, gs] : states.ditems())
        if (gs.isDictionary() && gs.getKey("/SMask").isDictionary())
          walkStandalone(gs.getKey("/SMask").getKey("/G"), resources, depth);
  }

  // Axial and radial shadings over exponential functions (alone or stitched) are converted
  // by converting the functions' end colours; anything else stays.
  void convertShading(QPDFObjectHandle shading, QPDFObjectHandle resources) {
    QPDFObjectHandle dict = shading.isStream() ? shading.getDict() : shading;
    // Changes are keyed by object number, so a shading written directly into its parent is left as
    // it is.
    if (!dict.isDictionary() || !shading.isIndirect() || m_changes.count(shading.getObjGen())) return;
    auto type = dict.getKey("/ShadingType");
    if (!type.isInteger() || (type.getIntValue() != 2 && type.getIntValue() != 3)) return;
    const Space space = spaceFromObject(dict.getKey("/ColorSpace"), resources);
    if (!m_conv.converts(space)) return;
    const int n = components(space.device);
    // Converts one colour. A count that does not match the space makes it fail, and the whole
    // shading then stays unchanged.
    auto convertArray = [&](QPDFObjectHandle a, QPDFObjectHandle& out) {
      auto values = numberArray(a);
      if (!values || int(values->size()) != n) return false;
      out = QPDFObjectHandle::newArray();
      for (double c : m_conv.convert(space, *values)) out.appendItem(QPDFObjectHandle::newReal(c, 4));
      return true;
    };
    // Returns a converted copy, or nothing if any part cannot be converted. It is a std::function
    // because stitched functions make it call itself.
    std::function<std::optional<QPDFObjectHandle>(QPDFObjectHandle)> function =
        [&](QPDFObjectHandle f) -> std::optional<QPDFObjectHandle> {
      // Functions stored as streams and arrays of functions stop here, so shadings that use them
      // keep their old space.
      if (!f.isDictionary() || !f.getKey("/FunctionType").isInteger()) return std::nullopt;
      // The original function may be shared with other objects and must not change before
      // commit(), so the edits go into a copy.
      QPDFObjectHandle copy = f.shallowCopy();
      const auto ft = f.getKey("/FunctionType").getIntValue();
      if (ft == 2) {
        QPDFObjectHandle c0, c1;
        // PDF's defaults for missing end colours have one component, so they pass convertArray
        // only for a one-component space.
        QPDFObjectHandle a0 = f.hasKey("/C0") ? f.getKey("/C0") : QPDFObjectHandle::parse("[0]");
        QPDFObjectHandle a1 = f.hasKey("/C1") ? f.getKey("/C1") : QPDFObjectHandle::parse("[1]");
        if (!convertArray(a0, c0) || !convertArray(a1, c1)) return std::nullopt;
        copy.replaceKey("/C0", c0);
        copy.replaceKey("/C1", c1);
        // /Range lists limits per output component, such as six numbers for RGB, and would not fit
        // a different number of components.
        copy.removeKey("/Range");
        return copy;
      }
      // Only the parts change. The copy keeps its other entries, such as /Bounds and /Encode,
      // because they concern the input value and not the colour.
      if (ft == 3 && f.getKey("/Functions").isArray()) {
        QPDFObjectHandle parts = QPDFObjectHandle::newArray();
        for (auto& part : f.getKey("/Functions").aitems()) {
          auto converted = function(part);
          if (!converted) return std::nullopt;
          parts.appendItem(*converted);
        }
        copy.replaceKey("/Functions", parts);
        copy.removeKey("/Range");
        return copy;
      }
      return std::nullopt;
    };
    auto newFunction = function(dict.getKey("/Function"));
    if (!newFunction) return;
    QPDFObjectHandle background;
    // The background is in the shading's space as well, so if it cannot be converted the shading
    // is not touched at all.
    if (dict.hasKey("/Background") && !convertArray(dict.getKey("/Background"), background)) return;
    const Device target = m_conv.target();
    m_changes[shading.getObjGen()] = [dict, target, f = *newFunction, background]() mutable {
      dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(deviceName(target)));
      dict.replaceKey("/Function", f);
      // The handle is initialised only when the shading had a background and it was converted.
      if (background.isInitialized()) dict.replaceKey("/Background", background);
    };
  }

  // Gives nothing for an empty list or when any operand is not a number, so "/P1 scn" is never
  // taken for a colour.
  static std::optional<std::vector<double>> numbers(const std::vector<QPDFTokenizer::Token>& v) {
    std::vector<double> out;
    for (const auto& t : v) {
      double d = 0;
      if (!tokenNumber(t, d)) return std::nullopt;
      out.push_back(d);
    }
    if (out.empty()) return std::nullopt;
    return out;
  }

  // An empty array gives an empty list here; convertArray rejects it by its count.
  static std::optional<std::vector<double>> numberArray(QPDFObjectHandle a) {
    if (!a.isArray()) return std::nullopt;
    std::vector<double> out;
    for (auto& item : a.aitems()) {
      if (!item.isNumber()) return std::nullopt;
      out.push_back(item.getNumericValue());
    }
    return out;
  }

  // Held by reference, so the converter must outlive the walker.
  Converter& m_conv;
  bool m_failed = false;
  bool m_dependsFill = false, m_dependsStroke = false;
  // Per form, whether it sets fill (first) and stroke (second) colours in the space of its caller.
  std::map<QPDFObjGen, std::pair<bool, bool>> m_formDepends;
  std::set<QPDFObjGen> m_standalone;
  std::set<QPDFObjGen> m_resources;
  // Pending changes, at most one per object, for rewritten streams and shadings alike.
  std::map<QPDFObjGen, std::function<void()>> m_changes;
};

}  // namespace

Result<void> convertContentColors(QPDF& pdf, const Options& options) {
  if (options.colorConversion == ColorConversion::Keep) return Result<void>::success();
  try {
    Converter converter(options.colorConversion);
    ColourWalker walker(converter);
    // Every root is walked before the first change is made, so trouble on the last page still
    // leaves the document as it was.
    for (const ContentRoot& root : contentRoots(pdf)) {
      walker.walkRoot(root);
      if (walker.failed()) return Result<void>::success();  // something we cannot convert safely: keep all
    }
    walker.commit();
  } catch (std::exception& e) {
    return Result<void>::failure(e.what());
  }
  return Result<void>::success();
}

}  // namespace pdfopt
