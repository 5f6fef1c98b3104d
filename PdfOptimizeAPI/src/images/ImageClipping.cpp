// Image cropping: a walk over every content stream, on the steps the resolution walk reads too,
// that finds each `Do` of an image with its byte range; the check that every drawing of an image
// is one the rewrite reaches; the pixel boxes; and the rewrite itself.
#include "images/ImageClipping.h"

#include "common/WorkerPool.h"
#include "content/Appearances.h"
#include "content/ContentData.h"
#include "content/ImageReach.h"
#include "content/WalkSteps.h"
#include "images/ImageDescription.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace pdfopt {

namespace {

// Cropping must hide at least this share of an image's pixels to be worth a new stream.
constexpr double kMinHiddenShare = 0.1;
// Pixels kept beyond the visible part on each side, on top of one point's worth of pixels.
constexpr int kMarginPixels = 2;
// JPEG data is cropped on whole 16-pixel blocks, so a decoder that scales by 1/2, 1/4 or 1/8
// still cuts between output pixels.
constexpr int kJpegAlignment = 16;
// The same limits as the resolution walk, so both see the same drawings.
constexpr int kMaxDepth = 32;
constexpr size_t kMaxDrawings = 4096;
// How far, in unit-square terms, an edge of a cropped image is drawn inside its exact place.
constexpr double kEdgeInset = 2e-9;
// Stream visits before the walk gives up: forms drawn within forms can multiply.
constexpr size_t kMaxVisits = 200000;
// Pages whose content is read together before they are walked.
constexpr size_t kPagesPerBatch = 64;

using content::Box;
using content::DoSite;
using content::WalkStep;
using content::WalkSteps;

// The size of an appearance's bounding box after its matrix, as the resolution walk takes it.
bool appearanceHasArea(QPDFObjectHandle dict) {
  Box bbox;
  if (!content::boxFrom(dict.getKey("/BBox"), bbox)) return false;
  Box shown = bbox.mapped(content::matrixFrom(dict.getKey("/Matrix")));
  return shown.x1 - shown.x0 > 0 && shown.y1 - shown.y0 > 0;
}

}  // namespace

// A content stream (or a page's array of them) with the `Do` operators that draw images, and the
// image each name means there, which must be the same wherever the stream is drawn.
struct ClipSites {
  struct Unit {
    QPDFObjectHandle holder;
    bool pageContents = false;                  // holder is a page; its /Contents is an array
    std::shared_ptr<const WalkSteps> steps;     // with the `Do` sites and the length read
    std::map<std::string, QPDFObjGen> meaning;  // name → image (null object: something else)
  };
  std::vector<Unit> units;
};

namespace {

class SiteWalker {
 public:
  SiteWalker(QPDF& pdf, ClipSites& sites) : m_pdf(pdf), m_sites(sites) {}

  bool walk() {
    const auto pages = QPDFPageDocumentHelper(m_pdf).getAllPages();
    const int threads = WorkerPool::defaultThreadCount();
    // Pages a batch at a time: their content is read on several threads, then walked in order.
    for (size_t first = 0; first < pages.size(); first += kPagesPerBatch) {
      const size_t end = std::min(pages.size(), first + kPagesPerBatch);
      std::vector<QPDFObjectHandle> reading;
      for (size_t i = first; i < end; ++i) {
        QPDFPageObjectHelper page = pages[i];
        QPDFObjectHandle pageObject = page.getObjectHandle();
        QPDFObjectHandle contents = pageObject.getKey("/Contents");
        if ((contents.isArray() || contents.isStream()) &&
            m_reach.canDrawImages(page.getAttribute("/Resources", false)))
          reading.push_back(pageObject);
      }
      auto steps =
          content::readPageStepsInParallel(reading, std::vector<bool>(reading.size(), true), threads);
      size_t next = 0;
      for (size_t i = first; i < end; ++i) {
        QPDFPageObjectHelper page = pages[i];
        QPDFObjectHandle pageObject = page.getObjectHandle();
        QPDFObjectHandle resources = page.getAttribute("/Resources", false);
        QPDFObjectHandle contents = pageObject.getKey("/Contents");
        // Content that cannot draw an image is not read, by the resolution walk either.
        if (m_reach.canDrawImages(resources)) {
          std::shared_ptr<const WalkSteps> read;
          if (next < reading.size() && reading[next].isSameObjectAs(pageObject))
            read = std::move(steps[next++]);
          if (contents.isArray())
            run(unitFor(pageObject, contents, true, read), resources, false, 0);
          else if (contents.isStream())
            run(unitFor(contents, contents, false, read), resources, false, 0);
        }
        walkAnnotations(pageObject, resources);
        if (m_failed) return false;
      }
    }
    return !m_failed;
  }

  // Normal drawings of each image found, and images that are drawn where the rewrite cannot
  // reach or the resolution walk does not keep track.
  const std::map<QPDFObjGen, size_t>& drawings() const { return m_drawings; }
  const std::set<QPDFObjGen>& excluded() const { return m_excluded; }

 private:
  // `ahead`: the steps of contents with text, when already read.
  size_t unitFor(QPDFObjectHandle holder, QPDFObjectHandle contents, bool pageContents,
                 std::shared_ptr<const WalkSteps> ahead = nullptr) {
    QPDFObjGen og = holder.getObjGen();
    auto it = m_unitIndex.find(og);
    if (it != m_unitIndex.end()) return it->second;
    std::shared_ptr<const WalkSteps> steps = ahead;
    if (!steps) {
      // Type 3 fonts are looked for wherever text is shown: the steps keep the text operators.
      std::string bytes;
      auto walked = std::make_shared<WalkSteps>();
      walked->complete = readContentBytes(contents, bytes);
      if (walked->complete) *walked = content::walkStepsOf(bytes, true);
      steps = std::move(walked);
    }
    if (!steps->complete || steps->badToken) {
      m_failed = true;  // the resolution walk may have missed drawings in it
      steps = std::make_shared<WalkSteps>();
    }
    ClipSites::Unit unit;
    unit.holder = holder;
    unit.pageContents = pageContents;
    unit.steps = std::move(steps);
    m_sites.units.push_back(std::move(unit));
    const size_t index = m_sites.units.size() - 1;
    if (og.isIndirect()) m_unitIndex[og] = index;
    return index;
  }

  static QPDFObjectHandle lookup(QPDFObjectHandle resources, const char* category, const std::string& name) {
    if (!resources.isDictionary() || name.empty()) return QPDFObjectHandle::newNull();
    auto dict = resources.getKey(category);
    if (!dict.isDictionary()) return QPDFObjectHandle::newNull();
    return dict.getKey(name);
  }

  void run(size_t unitIndex, QPDFObjectHandle resources, bool hidden, int depth) {
    if (m_failed || ++m_visits > kMaxVisits) {
      m_failed = true;
      return;
    }
    // Held apart: walking nested units may grow the vector of units.
    const std::shared_ptr<const WalkSteps> steps = m_sites.units[unitIndex].steps;
    for (const WalkStep& op : steps->steps) {
      switch (op.kind) {
        case WalkStep::Draw: {
          QPDFObjectHandle xobject = lookup(resources, "/XObject", op.name);
          const bool image = isImageStream(xobject) && xobject.getObjGen().isIndirect();
          note(unitIndex, op.name, image ? xobject.getObjGen() : QPDFObjGen());
          if (image) {
            const DoSite& site = steps->sites[op.site];
            if (hidden || !site.plain || site.inText)
              m_excluded.insert(xobject.getObjGen());
            else
              ++m_drawings[xobject.getObjGen()];
          } else if (xobject.isStream() && xobject.getDict().getKey("/Subtype").isNameAndEquals("/Form")) {
            walkForm(xobject, resources, hidden, depth);
          }
          break;
        }
        case WalkStep::SetExtGState: {
          auto gs = lookup(resources, "/ExtGState", op.name);
          if (gs.isDictionary()) {
            auto mask = gs.getKey("/SMask");
            if (mask.isDictionary()) walkForm(mask.getKey("/G"), resources, hidden, depth);
          }
          break;
        }
        case WalkStep::SetPattern: {
          // Tiles repeat where the resolution walk does not follow them: images there stay.
          auto pattern = lookup(resources, "/Pattern", op.name);
          if (pattern.isStream()) walkForm(pattern, resources, true, depth);
          break;
        }
        case WalkStep::SetFont: {
          // Type 3 glyphs are drawn wherever text goes; images in them stay as they are.
          auto font = lookup(resources, "/Font", op.name);
          if (font.isDictionary() && font.getKey("/Subtype").isNameAndEquals("/Type3")) {
            QPDFObjectHandle fontResources = font.getKey("/Resources");
            const bool own = fontResources.isDictionary();
            if (!own) fontResources = resources;
            auto procs = font.getKey("/CharProcs");
            if (procs.isDictionary())
              for (auto& [name, proc] : procs.getDictAsMap())
                if (proc.isStream())
                  walkStream(proc, fontResources, fontResources.isIndirect() || own, true, depth);
          }
          break;
        }
        default:
          break;
      }
      if (m_failed) return;
    }
  }

  // What a name means in a unit; a unit drawn with resources that disagree cannot be rewritten
  // for either meaning.
  void note(size_t unitIndex, const std::string& name, QPDFObjGen image) {
    auto& meaning = m_sites.units[unitIndex].meaning;
    auto [it, added] = meaning.try_emplace(name, image);
    if (!added && it->second != image) {
      if (it->second.isIndirect()) m_excluded.insert(it->second);
      if (image.isIndirect()) m_excluded.insert(image);
    }
  }

  void walkForm(QPDFObjectHandle form, QPDFObjectHandle parentResources, bool hidden, int depth) {
    if (!form.isStream()) return;
    QPDFObjectHandle resources = form.getDict().getKey("/Resources");
    const bool own = resources.isDictionary();
    if (!own) resources = parentResources;
    walkStream(form, resources, own || resources.isIndirect(), hidden, depth);
  }

  // `settled`: the resources are the stream's own or an indirect object, so the same stream with
  // the same resources object always means the same.
  void walkStream(QPDFObjectHandle stream, QPDFObjectHandle resources, bool settled, bool hidden, int depth) {
    if (!m_reach.canDrawImages(resources)) return;
    QPDFObjGen og = stream.getObjGen();
    // A stream walked where drawings are not counted only excludes images: once is enough.
    if (hidden && settled && !m_hiddenWalks.insert({og, resources.getObjGen()}).second) return;
    // Deep nesting and forms that draw themselves end the resolution walk early there.
    if (depth >= kMaxDepth || !og.isIndirect() || m_active.count(og)) {
      m_failed = true;
      return;
    }
    const size_t unit = unitFor(stream, stream, false);
    m_active.insert(og);
    run(unit, resources, hidden, depth + 1);
    m_active.erase(og);
  }

  void walkAnnotations(QPDFObjectHandle page, QPDFObjectHandle pageResources) {
    content::forEachAppearance(page, [&](const content::Box&, QPDFObjectHandle form) {
      if (appearanceHasArea(form.getDict())) walkForm(form, pageResources, false, 0);
      return !m_failed;
    });
  }

  QPDF& m_pdf;
  ClipSites& m_sites;
  std::map<QPDFObjGen, size_t> m_unitIndex;
  std::map<QPDFObjGen, size_t> m_drawings;
  std::set<QPDFObjGen> m_excluded;
  std::set<QPDFObjGen> m_active;
  std::set<std::pair<QPDFObjGen, QPDFObjGen>> m_hiddenWalks;
  content::ImageReach m_reach;
  size_t m_visits = 0;
  bool m_failed = false;
};

// Steps, in image pixels, at which an edge may lie so that it also falls between whole pixels of
// a mask `maskSide` pixels long (and on a 16-pixel block of it when it is a JPEG).
long long alignmentStep(long long side, long long maskSide, long long block) {
  const long long span = side * block;
  return span / std::gcd(span, maskSide);
}

struct Member {
  QPDFObjGen object;
  int width = 0, height = 0;
  bool jpeg = false;
};

bool hasAny(QPDFObjectHandle dict, std::initializer_list<const char*> keys) {
  for (const char* key : keys)
    if (!dict.getKey(key).isNull()) return true;
  return false;
}

// The pixel box of one image, or nullopt when cropping it is not exact or not worth it.
std::optional<PixelBox> boxFor(const ImageUse& use, const std::vector<Member>& members) {
  const Member& image = members.front();
  const long long w = image.width, h = image.height;
  Box visible{1, 1, 0, 0};
  double pixelsPerPointX = 0, pixelsPerPointY = 0;
  for (const ImageDrawing& d : use.drawings) {
    if (!d.clipKnown) return std::nullopt;
    if (d.drawnWidth <= 1e-9 || d.drawnHeight <= 1e-9) return std::nullopt;
    Box b{d.visibleX0, d.visibleY0, d.visibleX1, d.visibleY1};
    if (!std::isfinite(b.x0) || !std::isfinite(b.y0) || !std::isfinite(b.x1) || !std::isfinite(b.y1))
      return std::nullopt;
    if (b.empty()) continue;  // hidden entirely on this drawing
    visible = visible.empty() ? b
                              : Box{std::min(visible.x0, b.x0), std::min(visible.y0, b.y0),
                                    std::max(visible.x1, b.x1), std::max(visible.y1, b.y1)};
    pixelsPerPointX = std::max(pixelsPerPointX, w / d.drawnWidth);
    pixelsPerPointY = std::max(pixelsPerPointY, h / d.drawnHeight);
  }
  if (visible.empty()) return std::nullopt;
  const double marginX = kMarginPixels + std::ceil(pixelsPerPointX);
  const double marginY = kMarginPixels + std::ceil(pixelsPerPointY);
  // Image space has y up; rows count from the top.
  double x0 = std::floor(std::clamp(visible.x0, 0.0, 1.0) * w - marginX);
  double x1 = std::ceil(std::clamp(visible.x1, 0.0, 1.0) * w + marginX);
  double y0 = std::floor((1 - std::clamp(visible.y1, 0.0, 1.0)) * h - marginY);
  double y1 = std::ceil((1 - std::clamp(visible.y0, 0.0, 1.0)) * h + marginY);

  long long stepX = 1, stepY = 1;
  for (const Member& m : members) {
    const long long block = m.jpeg ? kJpegAlignment : 1;
    stepX = std::lcm(stepX, alignmentStep(w, m.width, block));
    stepY = std::lcm(stepY, alignmentStep(h, m.height, block));
    if (stepX > w || stepY > h) return std::nullopt;
  }
  PixelBox box;
  box.x0 = static_cast<int>(std::max(0LL, static_cast<long long>(x0) / stepX * stepX));
  box.y0 = static_cast<int>(std::max(0LL, static_cast<long long>(y0) / stepY * stepY));
  box.x1 = static_cast<int>(std::min(w, (static_cast<long long>(x1) + stepX - 1) / stepX * stepX));
  box.y1 = static_cast<int>(std::min(h, (static_cast<long long>(y1) + stepY - 1) / stepY * stepY));
  if (box.width() <= 0 || box.height() <= 0) return std::nullopt;
  const double kept = double(box.width()) * box.height();
  if (kept > (1 - kMinHiddenShare) * double(w) * double(h)) return std::nullopt;
  return box;
}

// The box of a mask of `image` pixels covering the same part of the unit square.
PixelBox scaledBox(const PixelBox& box, const Member& image, const Member& mask) {
  auto scale = [](int v, int from, int to) {
    return static_cast<int>(static_cast<long long>(v) * to / from);
  };
  return {scale(box.x0, image.width, mask.width), scale(box.y0, image.height, mask.height),
          scale(box.x1, image.width, mask.width), scale(box.y1, image.height, mask.height)};
}

std::string number(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10f", v);
  std::string s(text);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "-0" || s.empty()) s = "0";
  return s;
}

// Whether some image could be cropped at all: its drawings alone, with no mask to align to, hide
// enough of it. A mask only coarsens the box, so no plan has an image this finds nothing for.
bool anyImageMayBeCropped(QPDF& pdf, const ImageUseMap& uses) {
  for (const auto& [og, use] : uses) {
    if (use.isSoftMask || use.drawings.empty() || use.drawings.size() >= kMaxDrawings) continue;
    QPDFObjectHandle object = pdf.getObject(og);
    if (!isImageStream(object)) continue;
    ImageDescription desc = describeImage(object);
    if (!desc.supported() || desc.width <= 0 || desc.height <= 0) continue;
    if (boxFor(use, {{og, desc.width, desc.height, desc.encoding == StoredEncoding::Jpeg}})) return true;
  }
  return false;
}

}  // namespace

ClipPlan planImageClipping(QPDF& pdf, const ImageUseMap& uses) {
  ClipPlan plan;
  try {
    // The walk over every content stream is the costly part: skipped when it cannot pay.
    if (!anyImageMayBeCropped(pdf, uses)) return plan;
    auto sites = std::make_shared<ClipSites>();
    SiteWalker walker(pdf, *sites);
    if (!walker.walk()) return plan;

    // How many images refer to each mask stream, and which images are named anywhere else that
    // the rewrite would not follow (page thumbnails, alternates).
    std::map<QPDFObjGen, int> maskUsers;
    std::set<QPDFObjGen> elsewhere;
    for (const auto& [og, use] : uses) {
      QPDFObjectHandle object = pdf.getObject(og);
      if (!isImageStream(object)) continue;
      auto dict = object.getDict();
      for (const char* key : {"/SMask", "/Mask"}) {
        auto mask = dict.getKey(key);
        if (mask.isStream()) ++maskUsers[mask.getObjGen()];
      }
      auto alternates = dict.getKey("/Alternates");
      if (alternates.isArray())
        for (auto& alternate : alternates.getArrayAsVector())
          if (alternate.isDictionary()) elsewhere.insert(alternate.getKey("/Image").getObjGen());
    }
    for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages())
      elsewhere.insert(page.getObjectHandle().getKey("/Thumb").getObjGen());

    const auto& drawings = walker.drawings();
    for (const auto& [og, use] : uses) {
      if (use.isSoftMask || use.drawings.empty() || use.drawings.size() >= kMaxDrawings) continue;
      if (walker.excluded().count(og) || elsewhere.count(og)) continue;
      auto found = drawings.find(og);
      // Both walks must have seen exactly the same drawings.
      if (found == drawings.end() || found->second != use.drawings.size()) continue;
      QPDFObjectHandle object = pdf.getObject(og);
      if (!isImageStream(object)) continue;
      QPDFObjectHandle dict = object.getDict();
      // Entries that tie the image to positions or other images the crop would not carry along.
      if (hasAny(dict, {"/Alternates", "/OPI", "/Measure", "/PtData"})) continue;
      ImageDescription desc = describeImage(object);
      if (!desc.supported() || desc.smaskInData != 0 || desc.width <= 0 || desc.height <= 0) continue;

      std::vector<Member> members{{og, desc.width, desc.height, desc.encoding == StoredEncoding::Jpeg}};
      bool usable = true;
      for (const char* key : {"/SMask", "/Mask"}) {
        QPDFObjectHandle mask = dict.getKey(key);
        if (!mask.isStream()) continue;
        QPDFObjGen maskOg = mask.getObjGen();
        ImageDescription m = describeImage(mask);
        if (!maskOg.isIndirect() || maskOg == og || maskUsers[maskOg] != 1 || drawings.count(maskOg) ||
            walker.excluded().count(maskOg) || elsewhere.count(maskOg) || !m.supported() || m.width <= 0 ||
            m.height <= 0 || hasAny(mask.getDict(), {"/Alternates", "/OPI", "/Measure", "/PtData"})) {
          usable = false;
          break;
        }
        members.push_back({maskOg, m.width, m.height, m.encoding == StoredEncoding::Jpeg});
      }
      if (!usable) continue;
      std::optional<PixelBox> box = boxFor(use, members);
      if (!box) continue;
      for (const Member& m : members) {
        plan.boxes[m.object] = m.object == og ? *box : scaledBox(*box, members.front(), m);
        plan.owner[m.object] = og;
      }
    }
    plan.sites = std::move(sites);
  } catch (const std::exception&) {
    return ClipPlan{};
  }
  return plan;
}

std::optional<ClipRewrite> prepareClipRewrite(QPDF& pdf, const ClipPlan& plan,
                                              const std::set<QPDFObjGen>& cropped) {
  ClipRewrite rewrite;
  if (!plan.sites || cropped.empty()) return rewrite;
  try {
    for (const ClipSites::Unit& unit : plan.sites->units) {
      std::vector<std::pair<const DoSite*, std::string>> changes;
      for (const WalkStep& step : unit.steps->steps) {
        if (step.kind != WalkStep::Draw) continue;
        const DoSite& site = unit.steps->sites[step.site];
        auto meaning = unit.meaning.find(step.name);
        if (meaning == unit.meaning.end() || !cropped.count(meaning->second)) continue;
        const QPDFObjGen image = meaning->second;
        auto box = plan.boxes.find(image);
        if (box == plan.boxes.end()) return std::nullopt;
        QPDFObjectHandle object = pdf.getObject(image);
        long long w = 0, h = 0;
        object.getDict().getKey("/Width").getValueAsInt(w);
        object.getDict().getKey("/Height").getValueAsInt(h);
        if (w <= 0 || h <= 0) return std::nullopt;
        // Edges inside the image move in by a hair, far less than the margin: readers round the
        // product with the CTM out to whole device pixels, and a last bit above an integer would
        // add a column the original does not have.
        const PixelBox& b = box->second;
        const double left = b.x0 > 0 ? double(b.x0) / w + kEdgeInset : 0;
        const double right = b.x1 < w ? double(b.x1) / w - kEdgeInset : 1;
        const double bottom = b.y1 < h ? 1 - double(b.y1) / h + kEdgeInset : 0;
        const double top = b.y0 > 0 ? 1 - double(b.y0) / h - kEdgeInset : 1;
        const std::string matrix =
            number(right - left) + " 0 0 " + number(top - bottom) + " " + number(left) + " " + number(bottom);
        changes.emplace_back(&site, " q " + matrix + " cm ");
      }
      if (changes.empty()) continue;
      std::string bytes;
      QPDFObjectHandle holder = unit.holder;
      QPDFObjectHandle contents = unit.pageContents ? holder.getKey("/Contents") : holder;
      if (!readContentBytes(contents, bytes) || bytes.size() != unit.steps->length) return std::nullopt;
      std::string out;
      out.reserve(bytes.size() + changes.size() * 48);
      size_t at = 0;
      for (const auto& [site, prefix] : changes) {
        if (site->begin < at || site->end > bytes.size() || bytes.compare(site->end - 2, 2, "Do") != 0)
          return std::nullopt;
        out.append(bytes, at, site->begin - at);
        out += prefix;
        out.append(bytes, site->begin, site->end - site->begin);
        out += " Q ";
        at = site->end;
      }
      out.append(bytes, at, std::string::npos);
      rewrite.contents.push_back({unit.holder, unit.pageContents, std::move(out)});
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return rewrite;
}

void applyClipRewrite(QPDF& pdf, ClipRewrite rewrite) {
  for (ClipRewrite::Content& content : rewrite.contents) {
    if (content.pageContents) {
      content.holder.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content.data));
    } else {
      content.holder.replaceStreamData(content.data, QPDFObjectHandle::newNull(),
                                       QPDFObjectHandle::newNull());
    }
  }
}

}  // namespace pdfopt
