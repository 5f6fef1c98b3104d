// Plans each image's new size, reads its data on the job thread, encodes on workers and writes
// the results back on the job thread (qpdf objects never leave it).
#include "images/ImagePipeline.h"

#include "common/WorkerPool.h"
#include "images/ImageClipping.h"
#include "images/ImageDescription.h"
#include "images/ImageRecompressor.h"
#include "images/RowResampler.h"
#include "images/SamplePacking.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace pdfopt {

namespace {

// Downsampling happens only when it takes off at least a tenth of each side.
constexpr double kMinUsefulScale = 0.9;
constexpr float kBitonalResolutionFactor = 2;
constexpr float kBitonalCoverageFactor = 4;
constexpr float kTextScanResolution = 300;
// Decoded pixels allowed in flight at once, so memory stays near the input's size.
constexpr size_t kPixelBudget = size_t{64} << 20;
// Images to be downsampled whose samples would take more than this are resampled while qpdf
// decodes them, row by row, instead of being decoded whole.
constexpr size_t kStreamAbove = size_t{16} << 20;
// Larger images that keep their size are left as they are: decoding them whole would take more
// memory than a job may use.
constexpr size_t kMaxWholeDecode = size_t{64} << 20;

// The image as the resampler sees it: the part a crop keeps.
PixelImage croppedShell(const ImageDescription& d, const std::optional<PixelBox>& crop) {
  PixelImage shell = imageShell(d);
  if (crop) {
    shell.width = crop->width();
    shell.height = crop->height();
  }
  return shell;
}

// Receives decoded stream data from qpdf and feeds whole rows to a resampler, only the part a
// crop keeps.
class ResamplingSink : public Pipeline {
 public:
  ResamplingSink(const ImageDescription& d, const std::optional<PixelBox>& crop, int width, int height)
      : Pipeline("image resampler", nullptr),
        m_rows(d),
        m_resampler(croppedShell(d, crop), width, height, resampleModeFor(d)),
        m_crop(crop.value_or(PixelBox{0, 0, d.width, d.height})),
        m_components(static_cast<size_t>(std::max(1, d.components()))) {
    m_row.resize(m_rows.samplesPerRow());
  }

  void write(unsigned char const* data, size_t length) override {
    const size_t rowBytes = m_rows.packedRowBytes();
    while (length > 0 && !m_resampler.complete()) {
      size_t take = std::min(length, rowBytes - m_pending.size());
      m_pending.append(reinterpret_cast<const char*>(data), take);
      data += take;
      length -= take;
      if (m_pending.size() == rowBytes) {
        if (m_rowIndex >= m_crop.y0 && m_rowIndex < m_crop.y1) {
          m_rows.unpack(reinterpret_cast<const uint8_t*>(m_pending.data()), m_row.data());
          m_resampler.push(m_row.data() + static_cast<size_t>(m_crop.x0) * m_components);
        }
        ++m_rowIndex;
        m_pending.clear();
      }
    }
  }
  void finish() override {}

  bool valid() const { return m_rows.valid(); }
  PixelImage take() { return m_resampler.take(); }

 private:
  RowUnpacker m_rows;
  RowResampler m_resampler;
  PixelBox m_crop;
  size_t m_components;
  int m_rowIndex = 0;
  std::string m_pending;
  std::vector<uint8_t> m_row;
};

struct PlannedImage {
  QPDFObjGen object;
  ImageDescription desc;
  int targetWidth = 0;  // of the part a crop keeps
  int targetHeight = 0;
  double sourceDpi = 0;
  double checkDpi = 0;  // the class's resolution setting
  std::optional<PixelBox> crop;
  QPDFObjGen cropOwner;  // the image cropped together with this one (itself for an image)
  int plainWidth = 0;    // target size without the crop
  int plainHeight = 0;
  bool thumbnail = false;        // a page thumbnail no content draws
  bool usedAsThumbnail = false;  // some page's thumbnail, drawn or not

  // Back to a plain plan, once the crop cannot be made.
  void dropCrop() {
    crop.reset();
    targetWidth = plainWidth;
    targetHeight = plainHeight;
  }
};

// The resolution an image keeps on its largest drawing: its largest drawing needs the most
// pixels, so that one decides how far the image may be reduced.
double lowestDrawnDpi(const ImageUse& use, int width, int height) {
  double lowest = 0;
  for (const ImageDrawing& d : use.drawings) {
    if (d.drawnWidth < 0.01 || d.drawnHeight < 0.01) continue;
    double dpi = std::min(width / (d.drawnWidth / 72.0), height / (d.drawnHeight / 72.0));
    if (lowest == 0 || dpi < lowest) lowest = dpi;
  }
  return lowest > 0 ? lowest : use.effectiveDpi;
}

const Downsampling& settingsFor(ImageClass c, const Options& o) {
  switch (c) {
    case ImageClass::Bitonal:
      return o.bitonal;
    case ImageClass::Monochrome:
      return o.monochrome;
    case ImageClass::Color:
      return o.color;
    case ImageClass::Other:
      break;
  }
  return o.other;
}

// Scale for an image of this class drawn at `dpi`; 1 when it stays as it is.
double scaleFor(const ImageDescription& d, double dpi, const Options& o) {
  Downsampling ds = settingsFor(d.imageClass(), o);
  if (d.imageClass() == ImageClass::Bitonal && ds.resolution > 0 && o.color.resolution > 0) {
    // A 1-bit pixel cannot show partial coverage as a gray one does: a bitonal image keeps at
    // least twice the colour resolution, or its strokes break up where gray ones would not. Up to
    // a text scan's 300 ppi it keeps four times, so that a pixel seen at the colour resolution
    // still shows the coverage of 4 x 4 bits: at twice, a 300 ppi scan seen at 72 dpi came out
    // visibly coarser (SSIM 0.95), where JBIG2 keeps the whole scan small anyway.
    const float floor = std::max(kBitonalResolutionFactor * o.color.resolution,
                                 std::min(kBitonalCoverageFactor * o.color.resolution, kTextScanResolution));
    if (ds.resolution < floor) {
      ds.threshold *= floor / ds.resolution;
      ds.resolution = floor;
    }
  }
  if (dpi <= 0 || !ds.applies(dpi)) return 1.0;
  const double scale = ds.resolution / dpi;
  // Resampling by a few percent saves little and softens every edge.
  return scale <= kMinUsefulScale ? scale : 1.0;
}

void setTarget(PlannedImage& p, double scale, double dpi) {
  auto side = [&](int pixels) {
    return scale < 1.0 ? std::max(1, static_cast<int>(std::lround(pixels * scale))) : pixels;
  };
  p.plainWidth = side(p.desc.width);
  p.plainHeight = side(p.desc.height);
  p.targetWidth = p.crop ? side(p.crop->width()) : p.plainWidth;
  p.targetHeight = p.crop ? side(p.crop->height()) : p.plainHeight;
  p.sourceDpi = std::max(0.0, dpi);
}

RecompressSettings settingsFrom(const Options& o) {
  RecompressSettings s;
  s.quality = std::clamp(o.imageQuality, 1, 100);
  s.continuousMask = o.continuousCompressions;
  s.indexedMask = o.indexedCompressions;
  s.bitonalMask = o.bitonalCompressions;
  s.reduceColorComplexity = o.reduceColorComplexity;
  s.forceRecompression = o.forceRecompression;
  s.conversion = o.colorConversion;
  s.dropImageMetadata = (o.strip & kStripMetadata) != 0;
  return s;
}

std::vector<PlannedImage> planImages(QPDF& pdf, const Options& options, const ImageUseMap& uses,
                                     const ClipPlan& clip) {
  std::vector<PlannedImage> plans;
  std::set<QPDFObjGen> planned;
  auto plan = [&](QPDFObjGen og, QPDFObjectHandle object, bool softMask, double dpi, double inheritedScale,
                  bool thumbnail = false) {
    // Thumbnails are image streams without /Type and /Subtype.
    if (!planned.insert(og).second || !(thumbnail ? object.isStream() : isImageStream(object))) return;
    PlannedImage p;
    p.object = og;
    p.thumbnail = thumbnail;
    p.desc = describeImage(object);
    p.desc.isSoftMaskImage = softMask;
    if (!p.desc.supported()) return;
    auto box = clip.boxes.find(og);
    if (box != clip.boxes.end()) {
      p.crop = box->second;
      p.cropOwner = clip.owner.at(og);
    }
    double scale = inheritedScale > 0 ? inheritedScale : scaleFor(p.desc, dpi, options);
    setTarget(p, scale, dpi);
    p.checkDpi = std::max(0.0f, settingsFor(p.desc.imageClass(), options).resolution);
    plans.push_back(std::move(p));
  };

  for (const auto& [og, use] : uses) {
    if (use.isSoftMask && uses.count(use.maskedImage)) continue;  // planned with its image
    QPDFObjectHandle object = pdf.getObject(og);
    if (!isImageStream(object)) continue;
    ImageDescription desc = describeImage(object);
    desc.isSoftMaskImage = use.isSoftMask;
    const double dpi = lowestDrawnDpi(use, desc.width, desc.height);
    const size_t before = plans.size();
    plan(og, object, use.isSoftMask, dpi, 0);
    const double scale =
        plans.size() > before && desc.width > 0 ? double(plans.back().plainWidth) / desc.width : 1.0;

    QPDFObjectHandle dict = object.getDict();
    QPDFObjectHandle smask = dict.getKey("/SMask");
    if (smask.isStream() && smask.isIndirect()) {
      // A soft mask shrinks by the same factor as its image, so the two stay aligned.
      ImageDescription m = describeImage(smask);
      double maskDpi = desc.width > 0 ? dpi * m.width / desc.width : 0;
      plan(smask.getObjGen(), smask, true, maskDpi, scale);
    }
    QPDFObjectHandle mask = dict.getKey("/Mask");
    if (mask.isStream() && mask.isIndirect()) {
      ImageDescription m = describeImage(mask);
      double maskDpi = desc.width > 0 ? dpi * m.width / desc.width : 0;
      plan(mask.getObjGen(), mask, false, maskDpi, 0);
    }
  }
  // Page thumbnails keep their size: no content draws them, viewers show them as they are.
  std::set<QPDFObjGen> thumbnails;
  for (QPDFObjectHandle page : pdf.getAllPages()) {
    QPDFObjectHandle thumb = page.getKey("/Thumb");
    if (!thumb.isStream() || !thumb.isIndirect()) continue;
    thumbnails.insert(thumb.getObjGen());
    plan(thumb.getObjGen(), thumb, false, 0, 0, true);
  }
  for (PlannedImage& p : plans) p.usedAsThumbnail = thumbnails.count(p.object) > 0;
  // An image is cropped only together with every mask the plan crops with it.
  std::map<QPDFObjGen, size_t> members, expected;
  for (const PlannedImage& p : plans)
    if (p.crop) ++members[p.cropOwner];
  for (const auto& [og, owner] : clip.owner) ++expected[owner];
  for (PlannedImage& p : plans)
    if (p.crop && members[p.cropOwner] != expected[p.cropOwner]) p.dropCrop();
  return plans;
}

std::string bufferToString(const std::shared_ptr<Buffer>& b) {
  if (!b || b->getSize() == 0) return {};
  return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
}

// Collects decoded stream data straight into the job's buffer.
class ByteSink : public Pipeline {
 public:
  explicit ByteSink(std::vector<uint8_t>& out) : Pipeline("image data", nullptr), m_out(out) {}
  void write(unsigned char const* data, size_t length) override {
    m_out.insert(m_out.end(), data, data + length);
  }
  void finish() override {}

 private:
  std::vector<uint8_t>& m_out;
};

bool readDecoded(QPDFObjectHandle object, qpdf_stream_decode_level_e level, std::vector<uint8_t>& out) {
  QPDFObjectHandle length = object.getDict().getKey("/Length");
  if (length.isInteger() && length.getIntValue() > 0)
    out.reserve(std::min<size_t>(kMaxWholeDecode, static_cast<size_t>(length.getIntValue()) * 4));
  ByteSink sink(out);
  bool attempted = false;
  return object.pipeStreamData(&sink, &attempted, 0, level, true, false) && attempted;
}

// Reads what the worker needs. Streams that may not change are not decoded at all.
std::optional<ImageJob> readJob(QPDF& pdf, const PlannedImage& p, const RecompressSettings& settings) {
  try {
    QPDFObjectHandle object = pdf.getObject(p.object);
    ImageJob job;
    job.desc = p.desc;
    job.targetWidth = p.targetWidth;
    job.targetHeight = p.targetHeight;
    job.sourceDpi = p.sourceDpi;
    job.checkDpi = p.checkDpi;
    job.settings = settings;
    job.crop = p.crop;
    job.thumbnail = p.thumbnail;
    // A thumbnail's colour space must stay gray, RGB or a palette of them.
    if (p.usedAsThumbnail && settings.conversion == ColorConversion::Cmyk)
      job.settings.conversion = ColorConversion::Keep;
    std::string raw = bufferToString(object.getRawStreamData());
    job.storedSize = raw.size();
    const int sourceWidth = p.crop ? p.crop->width() : p.desc.width;
    const int sourceHeight = p.crop ? p.crop->height() : p.desc.height;
    const bool downsample = p.targetWidth < sourceWidth || p.targetHeight < sourceHeight;
    const size_t decodedSize = packedRowBytes(p.desc.width, std::max(1, p.desc.components()), 8) *
                               static_cast<size_t>(p.desc.height);
    switch (p.desc.encoding) {
      case StoredEncoding::Samples:
        if ((downsample || p.crop) && decodedSize > kStreamAbove) {
          ResamplingSink sink(p.desc, p.crop, p.targetWidth, p.targetHeight);
          bool attempted = false;
          if (!sink.valid() ||
              !object.pipeStreamData(&sink, &attempted, 0, qpdf_dl_specialized, true, false) || !attempted)
            return std::nullopt;
          PixelImage image = sink.take();
          if (!image.valid()) return std::nullopt;  // shorter than its size says
          job.prepared = std::move(image);
          if (p.crop) {
            job.cropAppliedWhileRead = true;
            job.desc.width = p.crop->width();
            job.desc.height = p.crop->height();
          }
          break;
        }
        if (decodedSize > kMaxWholeDecode && !(p.desc.isBitonal() && !downsample)) return std::nullopt;
        if (!readDecoded(object, qpdf_dl_specialized, job.samples)) return std::nullopt;
        job.haveSamples = true;
        break;
      case StoredEncoding::Other:
        // Chains such as ASCII85 over DCT: only qpdf can undo them, and only in full.
        if (!downsample && !p.crop && !settings.forceRecompression &&
            settings.conversion == ColorConversion::Keep)
          return std::nullopt;
        if (!readDecoded(object, qpdf_dl_all, job.samples)) return std::nullopt;
        job.haveSamples = true;
        break;
      case StoredEncoding::Jbig2: {
        QPDFObjectHandle parms = object.getDict().getKey("/DecodeParms");
        if (parms.isArray() && parms.getArrayNItems() > 0) parms = parms.getArrayItem(0);
        if (parms.isDictionary() && parms.getKey("/JBIG2Globals").isStream())
          job.jbig2Globals = bufferToString(parms.getKey("/JBIG2Globals").getStreamData(qpdf_dl_generalized));
        job.stored = std::move(raw);
        break;
      }
      default:
        job.stored = std::move(raw);
        break;
    }
    return job;
  } catch (const std::exception&) {
    return std::nullopt;  // unreadable stream: left as it is
  }
}

size_t pixelEstimate(const PlannedImage& p) {
  size_t comps = std::max(1, p.desc.components());
  size_t full = static_cast<size_t>(p.desc.width) * p.desc.height * comps;
  size_t target = static_cast<size_t>(p.targetWidth) * p.targetHeight * comps;
  if (p.targetWidth < p.desc.width) {
    // A scaled decode keeps less than twice the target on each side.
    if (p.desc.encoding == StoredEncoding::Jpeg) return std::min(full, target * 4);
    if (p.desc.encoding == StoredEncoding::Samples && full > kStreamAbove) return target;
  }
  return full;
}

QPDFObjectHandle deviceName(OutputSpace space) {
  switch (space) {
    case OutputSpace::DeviceGray:
      return QPDFObjectHandle::newName("/DeviceGray");
    case OutputSpace::DeviceCmyk:
      return QPDFObjectHandle::newName("/DeviceCMYK");
    default:
      return QPDFObjectHandle::newName("/DeviceRGB");
  }
}

// Writes a result into the image stream. All new objects are made before anything changes, so
// a failure leaves the image as it was.
void applyRewrite(QPDF& pdf, const PlannedImage& p, const ImageRewrite& r) {
  QPDFObjectHandle object = pdf.getObject(p.object);
  QPDFObjectHandle dict = object.getDict();
  if (r.filter == OutputFilter::Stored) {
    object.replaceStreamData(r.data, dict.getKey("/Filter"), dict.getKey("/DecodeParms"));
    object.setFilterOnWrite(false);
    return;
  }
  QPDFObjectHandle filter = QPDFObjectHandle::newNull();
  QPDFObjectHandle parms = QPDFObjectHandle::newNull();
  switch (r.filter) {
    case OutputFilter::Flate:
      filter = QPDFObjectHandle::newName("/FlateDecode");
      if (r.pngPredictor) {
        parms = QPDFObjectHandle::newDictionary();
        parms.replaceKey("/Predictor", QPDFObjectHandle::newInteger(15));
        parms.replaceKey("/Colors", QPDFObjectHandle::newInteger(r.predictorColors));
        parms.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(r.bitsPerComponent));
        parms.replaceKey("/Columns", QPDFObjectHandle::newInteger(r.width));
      }
      break;
    case OutputFilter::Jpeg:
      filter = QPDFObjectHandle::newName("/DCTDecode");
      break;
    case OutputFilter::CcittG4:
      filter = QPDFObjectHandle::newName("/CCITTFaxDecode");
      parms = QPDFObjectHandle::newDictionary();
      parms.replaceKey("/K", QPDFObjectHandle::newInteger(-1));
      parms.replaceKey("/Columns", QPDFObjectHandle::newInteger(r.width));
      parms.replaceKey("/Rows", QPDFObjectHandle::newInteger(r.height));
      break;
    case OutputFilter::Jbig2:
      filter = QPDFObjectHandle::newName("/JBIG2Decode");
      break;
    case OutputFilter::None:
    case OutputFilter::Stored:
      break;
  }
  QPDFObjectHandle space;  // uninitialised: /ColorSpace stays
  QPDFObjectHandle current = dict.getKey("/ColorSpace");
  switch (r.space) {
    case OutputSpace::Unchanged:
      break;
    case OutputSpace::DeviceGray:
    case OutputSpace::DeviceRgb:
    case OutputSpace::DeviceCmyk:
      space = deviceName(r.space);
      break;
    case OutputSpace::Indexed: {
      QPDFObjectHandle base;
      switch (r.indexedBase) {
        case IndexedBase::ImageSpace:
          base = current;
          break;
        case IndexedBase::OriginalIndexedBase:
          base = current.getArrayItem(1);
          break;
        case IndexedBase::DeviceGray:
          base = deviceName(OutputSpace::DeviceGray);
          break;
        case IndexedBase::DeviceRgb:
          base = deviceName(OutputSpace::DeviceRgb);
          break;
        case IndexedBase::DeviceCmyk:
          base = deviceName(OutputSpace::DeviceCmyk);
          break;
      }
      space = QPDFObjectHandle::newArray();
      space.appendItem(QPDFObjectHandle::newName("/Indexed"));
      space.appendItem(base);
      space.appendItem(QPDFObjectHandle::newInteger(r.hival));
      space.appendItem(QPDFObjectHandle::newString(std::string(r.palette.begin(), r.palette.end())));
      break;
    }
  }

  object.replaceStreamData(r.data, filter, parms);
  // The encoding chosen here is final; a writer that recompresses streams must leave it.
  object.setFilterOnWrite(false);
  dict.replaceKey("/Width", QPDFObjectHandle::newInteger(r.width));
  dict.replaceKey("/Height", QPDFObjectHandle::newInteger(r.height));
  dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(r.bitsPerComponent));
  if (space.isInitialized()) dict.replaceKey("/ColorSpace", space);
  switch (r.decode) {
    case DecodeArray::Keep:
      break;
    case DecodeArray::Remove:
      dict.removeKey("/Decode");
      break;
    case DecodeArray::InvertedCmyk:
      dict.replaceKey("/Decode", QPDFObjectHandle::parse("[1 0 1 0 1 0 1 0]"));
      break;
  }
  dict.removeKey("/SMaskInData");
  dict.removeKey("/DL");  // decoded length of the old data
}

ImageRewrite safeRecompress(ImageJob&& job) {
  try {
    return recompressImage(std::move(job));
  } catch (const std::exception&) {
    return ImageRewrite{};  // out of memory: the image stays as it is
  }
}

// One run over the planned images: each read on the job thread, recompressed (on workers when
// there are several), and written back on the job thread; crops wait until their group is known.
class PipelineRun {
 public:
  PipelineRun(QPDF& pdf, std::vector<PlannedImage>& plans, const RecompressSettings& settings,
              ImagePipelineStats& stats, std::string& error)
      : m_pdf(pdf), m_plans(plans), m_settings(settings), m_stats(stats), m_error(error) {}

  bool failed() const { return m_failed; }

  void recompressAll(int threads) {
    const int workerCount = std::min<int>(std::max(1, threads), static_cast<int>(m_plans.size()));
    const int trialThreads = std::max(1, threads / std::max(1, static_cast<int>(m_plans.size())));
    std::unique_ptr<WorkerPool> pool;
    if (workerCount > 1) pool = std::make_unique<WorkerPool>(workerCount);
    const size_t maxInFlight = static_cast<size_t>(workerCount) * 2;
    for (size_t i = 0; i < m_plans.size() && !m_failed; ++i) {
      std::optional<ImageJob> job = readJob(m_pdf, m_plans[i], m_settings);
      if (!job) {
        if (!m_plans[i].crop) ++m_stats.imagesExamined;  // a crop that cannot be read is tried again without
        continue;
      }
      job->trialThreads = trialThreads;
      const int64_t before = static_cast<int64_t>(job->storedSize);
      if (!pool) {
        Done d{i, 0, before, safeRecompress(std::move(*job))};
        apply(d);
        continue;
      }
      const size_t estimate = pixelEstimate(m_plans[i]);
      while (m_inFlight > 0 && (m_inFlight >= maxInFlight || m_inFlightPixels + estimate > kPixelBudget))
        waitForOne();
      submit(*pool, i, estimate, before, std::move(*job));
    }
    while (m_inFlight > 0) waitForOne();
  }

  // A group is cropped when each of its members came out cropped and the content that draws the
  // image can be rewritten; otherwise all of it goes through again without the crop.
  void finishCrops(const ClipPlan& clip) {
    std::map<QPDFObjGen, size_t> expected, complete;
    for (const PlannedImage& p : m_plans)
      if (p.crop) ++expected[p.cropOwner];
    for (const Done& d : m_deferred)
      if (d.rewrite.rewrite && d.rewrite.cropped) ++complete[m_plans[d.index].cropOwner];
    std::set<QPDFObjGen> cropped;
    for (const auto& [owner, count] : expected)
      if (complete[owner] == count) cropped.insert(owner);
    std::optional<ClipRewrite> content;
    if (!cropped.empty()) {
      content = prepareClipRewrite(m_pdf, clip, cropped);
      if (!content) cropped.clear();
    }
    for (Done& d : m_deferred)
      if (cropped.count(m_plans[d.index].cropOwner)) applyNow(d);
    if (content && !m_failed) {
      try {
        applyClipRewrite(m_pdf, std::move(*content));
      } catch (const std::exception& e) {
        fail(std::string("Could not rewrite the drawings of cropped images: ") + e.what());
      }
    }
    for (size_t i = 0; i < m_plans.size() && !m_failed; ++i) {
      PlannedImage& p = m_plans[i];
      if (!p.crop || cropped.count(p.cropOwner)) continue;
      p.dropCrop();
      std::optional<ImageJob> job = readJob(m_pdf, p, m_settings);
      if (!job) {
        ++m_stats.imagesExamined;
        continue;
      }
      Done d{i, 0, static_cast<int64_t>(job->storedSize), safeRecompress(std::move(*job))};
      applyNow(d);
    }
  }

 private:
  struct Done {
    size_t index;
    size_t estimate;
    int64_t before;
    ImageRewrite rewrite;
  };

  void fail(const std::string& message) {
    m_failed = true;
    m_error = message;
  }

  void applyNow(Done& d) {
    const PlannedImage& p = m_plans[d.index];
    ++m_stats.imagesExamined;
    if (!d.rewrite.rewrite || m_failed) return;
    try {
      applyRewrite(m_pdf, p, d.rewrite);
      ++m_stats.imagesRewritten;
      m_stats.bytesBefore += d.before;
      if (d.rewrite.downsampled) ++m_stats.imagesDownsampled;
      if (d.rewrite.colorConverted) ++m_stats.imagesConverted;
      if (d.rewrite.cropped) ++m_stats.imagesCropped;
      m_stats.bytesAfter += static_cast<int64_t>(d.rewrite.data.size() + d.rewrite.palette.size());
    } catch (const std::exception& e) {
      fail(std::string("Could not write a recompressed image: ") + e.what());
    }
  }

  // Results of cropped images and their masks wait until every one of a group is known.
  void apply(Done& d) {
    if (m_plans[d.index].crop)
      m_deferred.push_back(std::move(d));
    else
      applyNow(d);
  }

  void submit(WorkerPool& pool, size_t index, size_t estimate, int64_t before, ImageJob job) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_inFlight;
      m_inFlightPixels += estimate;
    }
    auto shared = std::make_shared<ImageJob>(std::move(job));
    pool.submit([this, shared, index, estimate, before]() mutable {
      ImageRewrite rewrite = safeRecompress(std::move(*shared));
      shared.reset();
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done.push_back(Done{index, estimate, before, std::move(rewrite)});
      }
      m_wake.notify_one();
    });
  }

  void waitForOne() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait(lock, [&] { return !m_done.empty(); });
    Done d = std::move(m_done.front());
    m_done.pop_front();
    --m_inFlight;
    m_inFlightPixels -= d.estimate;
    lock.unlock();
    apply(d);
  }

  QPDF& m_pdf;
  std::vector<PlannedImage>& m_plans;
  const RecompressSettings& m_settings;
  ImagePipelineStats& m_stats;
  std::string& m_error;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<Done> m_done;  // finished on a worker, not yet applied
  size_t m_inFlight = 0, m_inFlightPixels = 0;
  std::vector<Done> m_deferred;
  bool m_failed = false;
};

}  // namespace

Result<ImagePipelineStats> optimizeImagesWithThreads(QPDF& pdf, const Options& options,
                                                     const ImageUseMap& uses, int threads) {
  Result<ImagePipelineStats> result;
  std::vector<PlannedImage> plans;
  ClipPlan clip;
  try {
    if (options.clipImages) clip = planImageClipping(pdf, uses);
    plans = planImages(pdf, options, uses, clip);
  } catch (const std::exception&) {
    return result;  // a broken object graph: images are left as they are
  }
  const RecompressSettings settings = settingsFrom(options);
  PipelineRun run(pdf, plans, settings, result.value, result.error);
  run.recompressAll(threads);
  if (!run.failed()) run.finishCrops(clip);
  return result;
}

Result<ImagePipelineStats> optimizeImages(QPDF& pdf, const Options& options, const ImageUseMap& uses) {
  return optimizeImagesWithThreads(pdf, options, uses, WorkerPool::defaultThreadCount());
}

}  // namespace pdfopt
