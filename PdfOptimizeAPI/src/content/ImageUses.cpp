// The effective-resolution walk: every content stream with its graphics state, recording where
// each image XObject is drawn.
#include "content/ImageUses.h"

#include "common/WorkerPool.h"
#include "content/Appearances.h"
#include "content/Geometry.h"
#include "content/ImageReach.h"
#include "content/WalkSteps.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace pdfopt {
namespace {

using content::Box;
using content::boxFrom;
using content::Matrix;
using content::matrixFrom;
using content::readPageSteps;
using content::readStreamSteps;
using content::WalkStep;
using content::WalkSteps;

// The graphics state the walk keeps. The clip is a device-space box that always contains the
// true clip region (paths are taken by the box of their points, text clips are ignored), so
// anything outside it is certainly invisible.
struct State {
  Matrix ctm;
  bool clipKnown = false;
  Box clip;
  // Text state (saved by q/Q); the text matrix's translation does not change scale, so only its
  // linear part is kept.
  QPDFObjectHandle font;
  double fontSize = 1, horizScale = 1, rise = 0;
  Matrix textMatrix;
};

constexpr int kMaxDepth = 32;
// Pages whose content is read together before they are walked: enough for every thread to have
// work, few enough that their steps take little memory.
constexpr size_t kPagesPerBatch = 64;

class Walker {
 public:
  explicit Walker(ImageUseMap& uses) : m_uses(uses) {}

  // Whether walkPage reads the page's content, and with text steps or not.
  bool readsContent(QPDFPageObjectHelper page, bool& withText) {
    QPDFObjectHandle resources = page.getAttribute("/Resources", false);
    if (!m_reach.canDrawImages(resources)) return false;
    withText = content::hasType3Font(resources);
    return true;
  }

  // `steps`: the page's content as readPageSteps gives it, when already read.
  void walkPage(QPDFPageObjectHelper page, int pageNumber, std::shared_ptr<const WalkSteps> steps) {
    m_page = pageNumber;
    QPDFObjectHandle pageObject = page.getObjectHandle();
    QPDFObjectHandle resources = page.getAttribute("/Resources", false);

    State state;
    Box media, crop;
    if (boxFrom(page.getMediaBox(), media)) {
      state.clipKnown = true;
      state.clip = media;
      if (boxFrom(page.getCropBox(), crop)) state.clip = media.intersect(crop);
    }
    if (m_reach.canDrawImages(resources)) {
      auto content = steps ? steps : readPageSteps(pageObject, content::hasType3Font(resources));
      run(*content, resources, state, Matrix{}, 0);
    }
    walkAnnotations(pageObject, resources);
  }

 private:
  void run(const WalkSteps& content, QPDFObjectHandle resources, State state, const Matrix& base, int depth) {
    std::vector<State> stack;
    for (const WalkStep& op : content.steps) {
      switch (op.kind) {
        case WalkStep::Save:
          if (stack.size() < 1024) stack.push_back(state);
          break;
        case WalkStep::Restore:
          if (!stack.empty()) {
            state = std::move(stack.back());
            stack.pop_back();
          }
          break;
        case WalkStep::Concat: {
          Matrix m{op.v[0], op.v[1], op.v[2], op.v[3], op.v[4], op.v[5]};
          if (m.finite()) state.ctm = state.ctm.after(m);
          break;
        }
        case WalkStep::ClipPath: {
          Box path = Box{op.v[0], op.v[1], op.v[2], op.v[3]}.mapped(state.ctm);
          state.clip = state.clipKnown ? state.clip.intersect(path) : path;
          state.clipKnown = true;
          break;
        }
        case WalkStep::Draw:
          draw(lookup(resources, "/XObject", op.name), resources, state, depth);
          break;
        case WalkStep::SetPattern:
          usePattern(lookup(resources, "/Pattern", op.name), resources, base, depth);
          break;
        case WalkStep::SetExtGState: {
          auto gs = lookup(resources, "/ExtGState", op.name);
          if (gs.isDictionary()) {
            auto mask = gs.getKey("/SMask");
            if (mask.isDictionary()) {
              State groupState = state;
              groupState.clipKnown = false;  // a mask's group is not drawn where it seems
              walkForm(mask.getKey("/G"), resources, groupState, depth);
            }
          }
          break;
        }
        case WalkStep::BeginText:
          state.textMatrix = Matrix{};
          break;
        case WalkStep::SetFont:
          state.font = lookup(resources, "/Font", op.name);
          state.fontSize = op.v[0];
          break;
        case WalkStep::TextMatrix:
          state.textMatrix = Matrix{op.v[0], op.v[1], op.v[2], op.v[3], 0, 0};
          if (!state.textMatrix.finite()) state.textMatrix = Matrix{};
          break;
        case WalkStep::HorizScale:
          state.horizScale = op.v[0] / 100.0;
          break;
        case WalkStep::Rise:
          state.rise = op.v[0];
          break;
        case WalkStep::ShowText:
          showType3(state, resources, depth);
          break;
      }
    }
  }

  static QPDFObjectHandle lookup(QPDFObjectHandle resources, const char* category, const std::string& name) {
    if (!resources.isDictionary() || name.empty()) return QPDFObjectHandle::newNull();
    auto dict = resources.getKey(category);
    if (!dict.isDictionary()) return QPDFObjectHandle::newNull();
    return dict.getKey(name);
  }

  void draw(QPDFObjectHandle xobject, QPDFObjectHandle resources, const State& state, int depth) {
    if (!xobject.isStream()) return;
    auto dict = xobject.getDict();
    auto subtype = dict.getKey("/Subtype");
    if (subtype.isNameAndEquals("/Image"))
      recordImage(xobject, state);
    else if (subtype.isNameAndEquals("/Form"))
      walkForm(xobject, resources, state, depth);
  }

  void recordImage(QPDFObjectHandle image, const State& state) {
    QPDFObjGen og = image.getObjGen();
    if (!og.isIndirect()) return;
    ImageUse& use = entry(image);
    const Matrix& m = state.ctm;
    ImageDrawing drawing;
    drawing.page = m_page;
    drawing.drawnWidth = std::hypot(m.a, m.b);
    drawing.drawnHeight = std::hypot(m.c, m.d);
    Matrix inverse;
    if (state.clipKnown && m.invert(inverse)) {
      Box visible = state.clip.mapped(inverse).intersect(Box{0, 0, 1, 1});
      drawing.clipKnown = true;
      if (visible.x1 <= visible.x0 || visible.y1 <= visible.y0) visible = Box{0, 0, 0, 0};
      drawing.visibleX0 = visible.x0;
      drawing.visibleY0 = visible.y0;
      drawing.visibleX1 = visible.x1;
      drawing.visibleY1 = visible.y1;
    }
    if (use.firstPage == 0) {
      use.firstPage = m_page;
      use.useOrder = ++m_order;
    }
    if (use.drawings.size() < kMaxDrawings) use.drawings.push_back(drawing);
  }

  void walkForm(QPDFObjectHandle form, QPDFObjectHandle parentResources, State state, int depth) {
    if (!form.isStream() || depth >= kMaxDepth) return;
    QPDFObjGen og = form.getObjGen();
    if (m_active.count(og)) return;  // a form that draws itself
    auto dict = form.getDict();
    QPDFObjectHandle resources = dict.getKey("/Resources");
    if (!resources.isDictionary()) resources = parentResources;
    if (!m_reach.canDrawImages(resources)) return;

    state.ctm = state.ctm.after(matrixFrom(dict.getKey("/Matrix")));
    Box bbox;
    if (boxFrom(dict.getKey("/BBox"), bbox)) {
      Box device = bbox.mapped(state.ctm);
      state.clip = state.clipKnown ? state.clip.intersect(device) : device;
      state.clipKnown = true;
    }
    auto content = parsedForm(form, content::hasType3Font(resources));
    m_active.insert(og);
    run(*content, resources, state, state.ctm, depth + 1);
    m_active.erase(og);
  }

  // A tiling pattern paints in the space of the content stream it is used in (base), through its
  // own matrix; its tiles repeat, so nothing is known about clipping inside it.
  void usePattern(QPDFObjectHandle pattern, QPDFObjectHandle parentResources, const Matrix& base, int depth) {
    if (!pattern.isStream() || depth >= kMaxDepth) return;
    auto dict = pattern.getDict();
    long long patternType = 0;
    if (!dict.getKey("/PatternType").getValueAsInt(patternType) || patternType != 1) return;
    Matrix ctm = base.after(matrixFrom(dict.getKey("/Matrix")));
    if (!rememberScale(pattern.getObjGen(), ctm)) return;
    QPDFObjGen og = pattern.getObjGen();
    if (m_active.count(og)) return;
    QPDFObjectHandle resources = dict.getKey("/Resources");
    if (!resources.isDictionary()) resources = parentResources;
    if (!m_reach.canDrawImages(resources)) return;
    State state;
    state.ctm = ctm;
    auto content = parsedForm(pattern, content::hasType3Font(resources));
    m_active.insert(og);
    run(*content, resources, state, ctm, depth + 1);
    m_active.erase(og);
  }

  // Type 3 glyphs are small content streams drawn through the font matrix, the text state and
  // the CTM. Every glyph of the font is walked once per scale; positions are not tracked, so their
  // drawings have no known clip.
  void showType3(const State& state, QPDFObjectHandle parentResources, int depth) {
    QPDFObjectHandle font = state.font;
    if (!font.isDictionary() || !font.getKey("/Subtype").isNameAndEquals("/Type3")) return;
    if (depth >= kMaxDepth) return;
    Matrix fontMatrix = matrixFrom(font.getKey("/FontMatrix"));
    Matrix textSpace{state.fontSize * state.horizScale, 0, 0, state.fontSize, 0, state.rise};
    Matrix glyphToDevice = state.ctm.after(state.textMatrix).after(textSpace).after(fontMatrix);
    if (!glyphToDevice.finite()) return;
    QPDFObjGen fontOg = font.getObjGen();
    if (!rememberScale(fontOg, glyphToDevice)) return;
    QPDFObjectHandle resources = font.getKey("/Resources");
    if (!resources.isDictionary()) resources = parentResources;
    if (!m_reach.canDrawImages(resources)) return;
    auto procs = font.getKey("/CharProcs");
    if (!procs.isDictionary()) return;
    State glyphState;
    glyphState.ctm = glyphToDevice;
    for (auto& [name, proc] : procs.getDictAsMap()) {
      if (!proc.isStream() || m_active.count(proc.getObjGen())) continue;
      auto content = parsedForm(proc, false);
      m_active.insert(proc.getObjGen());
      run(*content, resources, glyphState, glyphToDevice, depth + 1);
      m_active.erase(proc.getObjGen());
    }
  }

  // Annotation appearances are drawn through the annotation's rectangle: the appearance's
  // transformed bounding box is mapped onto /Rect.
  void walkAnnotations(QPDFObjectHandle page, QPDFObjectHandle pageResources) {
    content::forEachAppearance(page, [&](const Box& rect, QPDFObjectHandle stream) {
      walkAppearance(stream, rect, pageResources);
      return true;
    });
  }

  void walkAppearance(QPDFObjectHandle form, const Box& rect, QPDFObjectHandle pageResources) {
    if (!form.isStream()) return;
    auto dict = form.getDict();
    Box bbox;
    if (!boxFrom(dict.getKey("/BBox"), bbox)) return;
    Box transformed = bbox.mapped(matrixFrom(dict.getKey("/Matrix")));
    double w = transformed.x1 - transformed.x0, h = transformed.y1 - transformed.y0;
    if (w <= 0 || h <= 0) return;
    double sx = (rect.x1 - rect.x0) / w, sy = (rect.y1 - rect.y0) / h;
    State state;
    state.ctm = Matrix{sx, 0, 0, sy, rect.x0 - transformed.x0 * sx, rect.y0 - transformed.y0 * sy};
    state.clipKnown = true;
    state.clip = rect;
    // An appearance without resources has nothing of the page's to use; qpdf and readers differ,
    // so the page's are offered as the more generous reading.
    walkForm(form, pageResources, state, 0);
  }

  std::shared_ptr<const WalkSteps> parsedForm(QPDFObjectHandle stream, bool withText) {
    QPDFObjGen og = stream.getObjGen();
    auto key = std::make_pair(og, withText);
    if (og.isIndirect()) {
      auto it = m_parsed.find(key);
      if (it != m_parsed.end()) return it->second;
    }
    auto parsed = readStreamSteps(stream, withText);
    if (og.isIndirect()) m_parsed[key] = parsed;
    return parsed;
  }

  // True the first time a stream is seen at this scale (translation aside) on this page. A
  // pattern or glyph drawn again at the same scale can add no higher resolution.
  bool rememberScale(QPDFObjGen og, const Matrix& m) {
    auto q = [](double x) { return std::llround(x * 1000.0); };
    return m_scales.insert({og, m_page, q(m.a), q(m.b), q(m.c), q(m.d)}).second;
  }

  ImageUse& entry(QPDFObjectHandle image) {
    QPDFObjGen og = image.getObjGen();
    auto [it, added] = m_uses.try_emplace(og);
    if (added) initEntry(it->second, image);
    return it->second;
  }

 public:
  static void initEntry(ImageUse& use, QPDFObjectHandle image) {
    use.image = image.getObjGen();
    auto dict = image.getDict();
    long long w = 0, h = 0;
    dict.getKey("/Width").getValueAsInt(w);
    dict.getKey("/Height").getValueAsInt(h);
    use.pixelWidth = w > 0 && w < (1LL << 30) ? static_cast<int>(w) : 0;
    use.pixelHeight = h > 0 && h < (1LL << 30) ? static_cast<int>(h) : 0;
  }

 private:
  static constexpr size_t kMaxDrawings = 4096;

  struct ScaleKey {
    QPDFObjGen og;
    int page;
    long long a, b, c, d;
    bool operator<(const ScaleKey& o) const {
      return std::tie(og, page, a, b, c, d) < std::tie(o.og, o.page, o.a, o.b, o.c, o.d);
    }
  };

  ImageUseMap& m_uses;
  int m_page = 0;
  int m_order = 0;
  content::ImageReach m_reach;
  std::map<std::pair<QPDFObjGen, bool>, std::shared_ptr<const WalkSteps>> m_parsed;
  std::set<QPDFObjGen> m_active;
  std::set<ScaleKey> m_scales;
};

double drawingDpi(const ImageUse& use, const ImageDrawing& d) {
  if (d.drawnWidth <= 1e-9 || d.drawnHeight <= 1e-9 || use.pixelWidth <= 0 || use.pixelHeight <= 0) return 0;
  double x = use.pixelWidth * 72.0 / d.drawnWidth;
  double y = use.pixelHeight * 72.0 / d.drawnHeight;
  double dpi = std::min(x, y);
  return std::isfinite(dpi) ? dpi : 0;
}

// Soft masks and stencil masks are drawn wherever their image is.
void addMasks(QPDF& pdf, ImageUseMap& uses) {
  std::vector<std::pair<QPDFObjGen, QPDFObjGen>> links;  // (mask, image)
  for (auto& [og, use] : uses) {
    auto image = pdf.getObjectByObjGen(og);
    if (!image.isStream()) continue;
    auto dict = image.getDict();
    for (const char* key : {"/SMask", "/Mask"}) {
      auto mask = dict.getKey(key);
      if (mask.isStream() && mask.getObjGen().isIndirect() && mask.getObjGen() != og)
        links.emplace_back(mask.getObjGen(), og);
    }
  }
  for (auto& [maskOg, imageOg] : links) {
    auto [it, added] = uses.try_emplace(maskOg);
    ImageUse& mask = it->second;
    if (added) Walker::initEntry(mask, pdf.getObjectByObjGen(maskOg));
    const ImageUse& image = uses.at(imageOg);
    if (!mask.isSoftMask) {
      mask.isSoftMask = true;
      mask.maskedImage = imageOg;
    }
    if (image.firstPage != 0 &&
        (mask.firstPage == 0 || image.useOrder < mask.useOrder || mask.useOrder == 0)) {
      mask.firstPage = image.firstPage;
      mask.useOrder = image.useOrder;
    }
    mask.drawings.insert(mask.drawings.end(), image.drawings.begin(), image.drawings.end());
  }
}

}  // namespace

ImageUseMap collectImageUses(QPDF& pdf) {
  ImageUseMap uses;
  try {
    for (auto& object : pdf.getAllObjects()) {
      if (!object.isStream()) continue;
      if (!object.getDict().getKey("/Subtype").isNameAndEquals("/Image")) continue;
      Walker::initEntry(uses[object.getObjGen()], object);
    }
  } catch (std::exception&) {
    // A damaged object table: the walk below still finds every image that is drawn.
  }
  try {
    Walker walker(uses);
    const auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    const int threads = WorkerPool::defaultThreadCount();
    // Pages a batch at a time: their content is read on several threads, then walked in order.
    for (size_t first = 0; first < pages.size(); first += kPagesPerBatch) {
      const size_t end = std::min(pages.size(), first + kPagesPerBatch);
      std::vector<size_t> reading;
      std::vector<QPDFObjectHandle> objects;
      std::vector<bool> withText;
      for (size_t i = first; i < end; ++i) {
        try {
          bool text = false;
          if (!walker.readsContent(pages[i], text)) continue;
          reading.push_back(i);
          objects.push_back(pages[i].getObjectHandle());
          withText.push_back(text);
        } catch (std::exception&) {
          // walkPage meets the same failure and skips the page
        }
      }
      std::vector<std::shared_ptr<const WalkSteps>> steps(end - first);
      auto read = content::readPageStepsInParallel(objects, withText, threads);
      for (size_t k = 0; k < reading.size(); ++k) steps[reading[k] - first] = std::move(read[k]);
      for (size_t i = first; i < end; ++i) {
        try {
          walker.walkPage(pages[i], static_cast<int>(i + 1), std::move(steps[i - first]));
        } catch (std::exception&) {
          // One unreadable page does not hide the images of the others.
        }
      }
    }
  } catch (std::exception&) {
  }
  try {
    addMasks(pdf, uses);
  } catch (std::exception&) {
  }
  for (auto& [og, use] : uses) {
    use.effectiveDpi = 0;
    for (auto& d : use.drawings) use.effectiveDpi = std::max(use.effectiveDpi, drawingDpi(use, d));
  }
  return uses;
}

}  // namespace pdfopt
