// Flate recompression of streams, on worker threads, applied on the calling thread.
#include "StreamRecompression.h"

#include "DocumentInfo.h"
#include "StreamBasics.h"
#include "Xmp.h"
#include "codecs/FlateStreams.h"
#include "common/WorkerPool.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace pdfopt {
namespace {

// Decoded data up to this size is held whole and compressed with several settings; larger data
// (huge images) is recompressed piece by piece with one.
constexpr size_t kWholeInflateLimit = size_t(64) << 20;
// Streams are read into memory and compressed in batches of about this many bytes.
constexpr size_t kBatchBytes = size_t(64) << 20;
// Batches smaller than this are compressed on the calling thread alone.
constexpr size_t kParallelFrom = size_t(128) << 10;
// Decoded streams of this many bytes have their compression settings tried side by side (each
// trial holds an output as large as the input: larger ones try them one after the other).
constexpr size_t kSideBySideFrom = size_t(64) << 10;
constexpr size_t kSideBySideUpTo = size_t(2) << 20;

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
        t.improved = redeflateInPieces(t.input, t.output, t.originalSize);
        t.input.clear();
        t.input.shrink_to_fit();
        return;
      }
      if (status != InflateStatus::Complete) return;
      data = &decoded;
    }
    // The settings of a large stream are tried side by side, so it does not hold back the batch.
    const int trialThreads = data->size() >= kSideBySideFrom && data->size() <= kSideBySideUpTo ? 4 : 1;
    t.improved = deflateSmallest(*data, t.output, t.originalSize, trialThreads);
    t.input.clear();
    t.input.shrink_to_fit();
  };
  size_t total = 0;
  for (auto& t : tasks) total += t.input.size();
  // Compressing at the best level takes some milliseconds per 100 KB of input, starting a thread
  // some microseconds: threads pay off for all but the smallest batches.
  const int threads = total < kParallelFrom ? 1 : WorkerPool::defaultThreadCount();
  // The largest first, so that no long one starts last.
  std::vector<size_t> order(tasks.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return tasks[a].input.size() > tasks[b].input.size(); });
  WorkerPool::runAll(order.size(), threads, [&](size_t i) { work(tasks[order[i]]); });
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
    if (pending > kBatchBytes) {
      applyTasks(tasks);
      pending = 0;
    }
  }
  applyTasks(tasks);
}

}  // namespace pdfopt
