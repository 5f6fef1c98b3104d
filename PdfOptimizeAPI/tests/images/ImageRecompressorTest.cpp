// Decisions for single images: which encoder, which space, what is kept.
#include "TestImages.h"
#include "images/ImageAnalysis.h"
#include "images/ImageCandidates.h"
#include "images/ImageCodecs.h"
#include "images/ImageRecompressor.h"
#include "images/RowResampler.h"
#include "images/SamplePacking.h"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include <algorithm>
#include <cmath>
#include <random>

using namespace pdfopt;

namespace {

// Describes an image by its component count alone: 1 is gray, 3 is RGB and other counts fall
// through to CMYK. The depth is only recorded, the samples are not repacked, so a test that
// changes it must also supply samples of the right length.
ImageDescription deviceImage(const PixelImage& image, int bpc = 8) {
  ImageDescription d;
  d.width = image.width;
  d.height = image.height;
  d.bitsPerComponent = bpc;
  d.hasColorSpace = true;
  d.colorSpace.components = image.components;
  d.colorSpace.unitRange = true;
  d.colorSpace.family = image.components == 1
                            ? ColorFamily::DeviceGray
                            : (image.components == 3 ? ColorFamily::DeviceRgb : ColorFamily::DeviceCmyk);
  d.encoding = StoredEncoding::Samples;
  return d;
}

// Photo content with grain: per-pixel noise of the given strength over the smooth test photo.
PixelImage grainyPhoto(int width, int height, double grain, uint32_t seed = 7) {
  PixelImage image = testpdf::photo(width, height, 3, seed);
  // A fixed seed gives the same grain on each run with the same library, which keeps size
  // comparisons between encoders repeatable.
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0, grain);
  for (size_t p = 0; p < image.samples.size(); p += 3) {
    // One noise value is shared by the three channels, so the grain moves brightness and leaves
    // chroma nearly alone. Clamping happens in double, before the cast, because converting an
    // out-of-range double to uint8_t is undefined.
    const double n = noise(random);
    for (int c = 0; c < 3; ++c)
      image.samples[p + c] = static_cast<uint8_t>(std::clamp(image.samples[p + c] + n, 0.0, 255.0));
  }
  return image;
}

// Builds a job whose pixels are already unpacked. The target equals the source size, so nothing is
// downsampled unless a test overwrites the target afterwards.
ImageJob samplesJob(const PixelImage& image) {
  ImageJob job;
  job.desc = deviceImage(image);
  job.samples = image.samples;
  job.haveSamples = true;
  // The size to beat is that of the same pixels under Flate, not the raw byte count, so a rewrite
  // has to win against a realistic lossless stream.
  job.storedSize = testpdf::flate(testpdf::bytes(image)).size();
  job.targetWidth = image.width;
  job.targetHeight = image.height;
  return job;
}

// Builds a job that carries only the encoded JPEG: samples stay empty and haveSamples keeps its
// default, so the pixels have to come from decoding the stored stream. Targets start at the source
// size, as in samplesJob.
ImageJob jpegJob(const PixelImage& image, int quality) {
  ImageJob job;
  job.desc = deviceImage(image);
  job.desc.encoding = StoredEncoding::Jpeg;
  job.stored = encodeJpegImage(image, quality)->data;
  job.storedSize = job.stored.size();
  job.targetWidth = image.width;
  job.targetHeight = image.height;
  return job;
}

// Undoes a Flate result with qpdf's decoder and unpacks it as the new dictionary says.
PixelImage decodeFlateResult(const ImageRewrite& r, int components) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle stream = pdf.newStream(r.data);
  // The stream is created from bytes that are already compressed. Naming the filter afterwards
  // makes qpdf inflate them on reading.
  stream.getDict().replaceKey("/Filter", QPDFObjectHandle::newName("/FlateDecode"));
  if (r.pngPredictor) {
    // The predictor works row by row, so colours, depth and columns must match those used when
    // encoding, or the row boundaries drift. A 320-pixel row at 4 bits and one colour is 160 bytes
    // plus one leading predictor tag.
    stream.getDict().replaceKey(
        "/DecodeParms",
        QPDFObjectHandle::parse("<< /Predictor 15 /Colors " + std::to_string(r.predictorColors) +
                                " /BitsPerComponent " + std::to_string(r.bitsPerComponent) + " /Columns " +
                                std::to_string(r.width) + " >>"));
  }
  auto data = stream.getStreamData(qpdf_dl_generalized);
  ImageDescription d;
  d.width = r.width;
  d.height = r.height;
  d.bitsPerComponent = r.bitsPerComponent;
  d.colorSpace.components = components;
  d.colorSpace.unitRange = true;
  d.colorSpace.family = ColorFamily::DeviceRgb;
  // An indexed result holds one palette index per pixel, so the caller's component count is
  // overridden with 1. The unpacked samples are then indices, which the caller has to look up in
  // r.palette.
  if (r.space == OutputSpace::Indexed) {
    d.colorSpace.family = ColorFamily::Indexed;
    d.colorSpace.components = 1;
    d.colorSpace.hival = r.hival;
    d.colorSpace.baseComponents = 3;
    d.colorSpace.palette = r.palette;
  }
  PixelImage out;
  // EXPECT is used since the ASSERT macros return without a value and so cannot be used in a
  // function that returns an image.
  EXPECT_TRUE(unpackSamples(d, data->getBuffer(), data->getSize(), out));
  return out;
}

TEST(ImageRecompressor, DownsampledPhotoBecomesJpeg) {
  ImageJob job = samplesJob(testpdf::photo(600, 400, 3));
  // A quarter of 600 by 400 in each direction, in step with the drop from 600 to 150 dpi below.
  job.targetWidth = 150;
  job.targetHeight = 100;
  job.sourceDpi = 600;
  job.checkDpi = 150;
  ImageRewrite r = recompressImage(job);
  ASSERT_TRUE(r.rewrite) << r.reason;
  EXPECT_EQ(r.filter, OutputFilter::Jpeg);
  EXPECT_EQ(r.width, 150);
  EXPECT_EQ(r.height, 100);
  EXPECT_TRUE(r.downsampled);
  EXPECT_EQ(r.space, OutputSpace::Unchanged);
}

TEST(ImageRecompressor, AllGrayRgbBecomesGray) {
  for (bool photograph : {true, false}) {
    SCOPED_TRACE(photograph);
    PixelImage image = photograph ? testpdf::photo(200, 150, 3) : testpdf::screenshot(200, 150, 8);
    // Copies the first channel over the other two, so the image is still stored as RGB but each
    // pixel is neutral. The recompressor has to find this from the samples, as the description
    // still says three components.
    for (size_t i = 0; i < image.samples.size(); i += 3)
      image.samples[i + 1] = image.samples[i + 2] = image.samples[i];
    ImageRewrite r = recompressImage(samplesJob(image));
    ASSERT_TRUE(r.rewrite) << r.reason;
    if (photograph) {
      EXPECT_EQ(r.space, OutputSpace::DeviceGray);
    } else {
      // Few gray levels: a gray palette is smaller still.
      EXPECT_EQ(r.space, OutputSpace::Indexed);
      EXPECT_EQ(r.indexedBase, IndexedBase::DeviceGray);
    }
  }
}

TEST(ImageRecompressor, ScreenshotStaysLosslessAsIndexedFlate) {
  PixelImage shot = testpdf::screenshot(320, 200, 6);
  ImageRewrite r = recompressImage(samplesJob(shot));
  ASSERT_TRUE(r.rewrite) << r.reason;
  EXPECT_EQ(r.filter, OutputFilter::Flate);
  EXPECT_EQ(r.space, OutputSpace::Indexed);
  // hival is the highest palette index, so six colours give 5. Six indices need 3 bits, and PDF
  // allows 1, 2, 4, 8 or 16 per component, which makes 4 the smallest fit.
  EXPECT_EQ(r.hival, 5);
  EXPECT_EQ(r.bitsPerComponent, 4);
  PixelImage back = decodeFlateResult(r, 1);
  ASSERT_EQ(back.samples.size(), size_t{320} * 200);
  for (size_t p = 0; p < back.samples.size(); ++p) {
    // Palette entries are three bytes each, so index 2 starts at byte 6. Comparing through the
    // palette leaves the encoder free to order its entries as it likes.
    const uint8_t* colour = r.palette.data() + back.samples[p] * 3;
    ASSERT_TRUE(std::equal(colour, colour + 3, shot.samples.begin() + p * 3)) << p;
  }
}

TEST(ImageRecompressor, LineArtWithManyColoursIsNeverJpeg) {
  // Anti-aliased edges give many colours, yet flat areas make it a drawing.
  PixelImage shot = testpdf::screenshot(300, 200, 6);
  // Reducing by three in each direction averages blocks of 3 by 3 pixels, which creates blended
  // colours along edges while flat areas keep theirs.
  PixelImage soft = resampleArea(testpdf::screenshot(900, 600, 6), 300, 200);
  for (size_t i = 0; i < soft.samples.size(); ++i) shot.samples[i] = soft.samples[i];
  ImageRewrite r = recompressImage(samplesJob(shot));
  ASSERT_TRUE(r.rewrite) << r.reason;
  EXPECT_EQ(r.filter, OutputFilter::Flate);
  PixelImage back = decodeFlateResult(r, r.space == OutputSpace::Indexed ? 1 : 3);
  // For an indexed result the decoded samples are palette indices, which cannot be compared with
  // RGB bytes directly, so exactness is checked here only for the direct form.
  if (r.space != OutputSpace::Indexed) {
    EXPECT_EQ(back.samples, shot.samples);
  }
}

TEST(ImageRecompressor, BlackAndWhiteGrayBecomesJbig2OrG4) {
  // JBIG2 wins on text wherever the mask allows it; either stream decodes to the same pixels.
  const PixelImage page = testpdf::scan(800, 600);
  struct Case {
    int32_t mask;
    OutputFilter expected;
  } cases[] = {{kDefaultBitonalCompressions, OutputFilter::Jbig2},
               {maskOf({kKeepExisting, kCcittG4}), OutputFilter::CcittG4}};
  for (const Case& c : cases) {
    ImageJob job = samplesJob(page);
    // The mask limits which encoders may compete. The second case leaves out JBIG2, so G4 has to
    // be chosen for the same page.
    job.settings.bitonalMask = c.mask;
    ImageRewrite r = recompressImage(job);
    ASSERT_TRUE(r.rewrite) << r.reason;
    EXPECT_EQ(r.filter, c.expected);
    EXPECT_EQ(r.bitsPerComponent, 1);
    EXPECT_EQ(r.decode, DecodeArray::Remove);
    CcittParams params;
    // A negative K selects pure two-dimensional coding, which is Group 4. The stream carries no
    // width of its own, so the columns must be given.
    params.k = -1;
    params.columns = 800;
    params.rows = 600;
    auto back = r.filter == OutputFilter::Jbig2 ? decodeJbig2Image(r.data, "")
                                                : decodeCcittImage(r.data, params, 800, 600);
    ASSERT_TRUE(back);
    // Equality covers polarity as well as shape: a stream with black and white swapped would
    // decode without error and still fail here.
    EXPECT_EQ(back->samples, page.samples);
  }
}

TEST(ImageRecompressor, StoredJpegIsReencodedOnlyWhenWorthIt) {
  PixelImage image = grainyPhoto(300, 200, 20);
  // The target size stays that of the source, so only the re-encoding itself can save anything.
  // Qualities 40, 80 and 85 must be left as they are; 97 leaves enough to gain, with or without
  // force.
  struct Case {
    int storedQuality;
    bool force;
    bool expectRewrite;
  } cases[] = {
      {40, false, false}, {80, false, false}, {85, false, false}, {97, false, true}, {97, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.storedQuality << (c.force ? " forced" : ""));
    ImageJob job = jpegJob(image, c.storedQuality);
    job.settings.forceRecompression = c.force;
    ImageRewrite r = recompressImage(job);
    EXPECT_EQ(r.rewrite, c.expectRewrite) << r.reason;
    if (r.rewrite) {
      EXPECT_EQ(r.filter, OutputFilter::Jpeg);
      // Forcing does not excuse growth: a rewrite has to be smaller than the stored JPEG in both
      // cases that expect one.
      EXPECT_LT(r.data.size(), job.stored.size());
    }
  }
}

// JPEG is how scanners and editors store text as much as photographs: once downsampled, the
// new pixels go to whichever of JPEG and a lossless form is smaller.
TEST(ImageRecompressor, DownsampledJpegsGoToTheSmallerOfJpegAndFlate) {
  struct Case {
    const char* name;
    PixelImage image;
    OutputFilter expected;
  } cases[] = {{"screenshot", testpdf::screenshot(600, 400, 3), OutputFilter::Flate},
               {"photo", grainyPhoto(600, 400, 20), OutputFilter::Jpeg}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both images are stored as JPEG at the same quality and halved to the same size, so the
    // different outcome comes from the content and not from how it was stored.
    ImageJob job = jpegJob(c.image, 92);
    job.targetWidth = 300;
    job.targetHeight = 200;
    ImageRewrite r = recompressImage(job);
    ASSERT_TRUE(r.rewrite) << r.reason;
    EXPECT_EQ(r.filter, c.expected) << r.reason;
    EXPECT_EQ(r.width, 300);
  }
}

TEST(ImageRecompressor, CmykJpegKeepsItsInversionWhenDownsampled) {
  // Stored inverted behind an Adobe marker, with /Decode [1 0 1 0 1 0 1 0], as image editors write.
  PixelImage cmyk = testpdf::photo(400, 300, 4);
  ImageJob job = jpegJob(cmyk, 90);
  // Each pair of 1 and 0 reverses one ink: a stored 255 means none and a stored 0 means full. If
  // the rewrite lost this array while keeping the samples, the image would show as a negative.
  job.desc.decode = {1, 0, 1, 0, 1, 0, 1, 0};
  job.targetWidth = 200;
  job.targetHeight = 150;
  ImageRewrite r = recompressImage(job);
  ASSERT_TRUE(r.rewrite) << r.reason;
  EXPECT_EQ(r.filter, OutputFilter::Jpeg);
  // The stored inversion has to survive in the new dictionary, matching the inverted samples
  // measured below.
  EXPECT_EQ(r.decode, DecodeArray::InvertedCmyk);
  EXPECT_EQ(r.space, OutputSpace::Unchanged);
  auto back = decodeJpegImage(r.data);
  ASSERT_TRUE(back);
  PixelImage expected = resampleArea(cmyk, 200, 150);
  // Sums the distance of each decoded sample from the complement of the source: a source value of
  // 200 should come back near 55. The average must stay under 5 of 255 levels, which allows for
  // JPEG loss but not for a missing or doubled inversion.
  double error = 0;
  for (size_t i = 0; i < expected.samples.size(); ++i)
    error += std::abs(255 - expected.samples[i] - back->samples[i]);
  EXPECT_LT(error / expected.samples.size(), 5.0);
}

TEST(ImageRecompressor, ColourKeyedImagesStayExact) {
  PixelImage image = testpdf::photo(200, 200, 3);
  ImageJob job = samplesJob(image);
  // A colour key compares raw sample values with fixed ranges, so a changed sample can turn a
  // pixel transparent or opaque by mistake.
  job.desc.hasColorKeyMask = true;
  job.targetWidth = 100;
  job.targetHeight = 100;
  ImageRewrite r = recompressImage(job);
  // Keeping the image is an accepted outcome too; the checks bind only when a rewrite is made.
  if (r.rewrite) {
    EXPECT_EQ(r.filter, OutputFilter::Flate);
    // A palette or another colour space would change the numbers that the key is compared with.
    EXPECT_EQ(r.space, OutputSpace::Unchanged);
    PixelImage back = decodeFlateResult(r, 3);
    // Nearest-neighbour picks existing pixels, whereas averaging would invent colours along the
    // edge of a keyed area that the key no longer matches.
    EXPECT_EQ(back.samples, resampleNearest(image, 100, 100).samples);
  }
}

TEST(ImageRecompressor, MalformedInputIsKept) {
  PixelImage image = testpdf::photo(50, 50, 3);
  ImageJob shortData = samplesJob(image);
  // 50 by 50 pixels of three bytes need 7500 bytes, so 100 cannot fill the image.
  shortData.samples.resize(100);
  EXPECT_FALSE(recompressImage(shortData).rewrite);

  ImageJob oddDepth = samplesJob(image);
  // PDF allows 1, 2, 4, 8 or 16 bits per component, so 3 has no valid reading.
  oddDepth.desc.bitsPerComponent = 3;
  EXPECT_FALSE(recompressImage(oddDepth).rewrite);

  ImageJob brokenJpeg = jpegJob(image, 95);
  // Forty bytes keep the start of the header but no usable picture. The smaller target below asks
  // for downsampling, which needs decoded pixels.
  brokenJpeg.stored = brokenJpeg.stored.substr(0, 40);
  brokenJpeg.targetWidth = 20;
  brokenJpeg.targetHeight = 20;
  EXPECT_FALSE(recompressImage(brokenJpeg).rewrite);

  ImageJob keyed16 = samplesJob(image);
  keyed16.desc.bitsPerComponent = 16;
  keyed16.desc.hasColorKeyMask = true;
  // Doubling the buffer to 15000 bytes gives 16-bit samples their proper length, so the refusal
  // comes from the colour key at that depth and not from short data.
  keyed16.samples.resize(keyed16.samples.size() * 2);
  keyed16.targetWidth = 25;
  keyed16.targetHeight = 25;
  EXPECT_FALSE(recompressImage(keyed16).rewrite);

  ImageJob wrongSize = jpegJob(image, 95);
  // The JPEG itself is 50 pixels wide, so its header and the description disagree and neither can
  // be taken as right.
  wrongSize.desc.width = 60;
  EXPECT_FALSE(recompressImage(wrongSize).rewrite);
}

TEST(ImageRecompressor, ConversionTargets) {
  struct Case {
    int components;
    ColorConversion target;
    OutputSpace expected;
  } cases[] = {{4, ColorConversion::Rgb, OutputSpace::DeviceRgb},
               {3, ColorConversion::Cmyk, OutputSpace::DeviceCmyk},
               {3, ColorConversion::Gray, OutputSpace::DeviceGray},
               {4, ColorConversion::Gray, OutputSpace::DeviceGray}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.components << " to " << int(c.target));
    ImageJob job = samplesJob(testpdf::photo(120, 80, c.components));
    // The target size is unchanged, so the conversion is the only change these jobs ask for.
    job.settings.conversion = c.target;
    ImageRewrite r = recompressImage(job);
    ASSERT_TRUE(r.rewrite) << r.reason;
    EXPECT_TRUE(r.colorConverted);
    EXPECT_EQ(r.space, c.expected);
  }
  // Gray is left gray for the colour targets.
  ImageJob gray = samplesJob(testpdf::photo(120, 80, 1));
  gray.settings.conversion = ColorConversion::Rgb;
  // Only the conversion flag is checked: a gray image may still be rewritten for size.
  EXPECT_FALSE(recompressImage(gray).colorConverted);
}

TEST(ImageRecompressor, MasksWithoutEncodersKeepTheImage) {
  ImageJob job = samplesJob(testpdf::photo(100, 100, 3));
  // With only the keep option set there is no encoder to choose, so the stored stream stays.
  job.settings.continuousMask = maskOf({kKeepExisting});
  EXPECT_FALSE(recompressImage(job).rewrite);
}

}  // namespace

namespace {

// Smooth brightness with colour waving every few pixels: detail that only chroma carries.
PixelImage colourDetail(int width, int height, double period) {
  // Starting at twice the size and averaging down leaves a smooth base, so the waves added below
  // are the only fine detail.
  PixelImage image = resampleArea(testpdf::photo(width * 2, height * 2, 3), width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = image.samples.data() + (static_cast<size_t>(y) * width + x) * 3;
      // The product of two sines forms a checkered pattern between -1 and 1 that repeats after
      // period pixels in both directions. A shorter period is harder on subsampled chroma.
      const double wave = std::sin(2 * 3.14159265 * x / period) * std::sin(2 * 3.14159265 * y / period);
      // The weights 3, 6 and 1 match the offsets below, so the wave cancels out in brightness. At
      // luma 100 and wave 1 the pixel is 160, 70, 100, and (480 + 420 + 100) / 10 is 100 again.
      // Clamping near black or white breaks this balance.
      const int luma = (p[0] * 3 + p[1] * 6 + p[2]) / 10;
      p[0] = static_cast<uint8_t>(std::clamp(luma + static_cast<int>(60 * wave), 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp(luma - static_cast<int>(30 * wave), 0, 255));
      p[2] = static_cast<uint8_t>(std::clamp(luma + static_cast<int>(0 * wave), 0, 255));
    }
  return image;
}

}  // namespace

// The decoded result of a JPEG rewrite against the source, both reduced to the check's size.
double similarityAtCheckSize(const PixelImage& source, const ImageRewrite& r, int width, int height) {
  auto back = decodeJpegImage(r.data);
  // An undecodable result scores 0, so the caller's comparison with the minimum fails instead of
  // dereferencing nothing.
  if (!back) return 0;
  return channelSsim(resampleArea(*back, width, height), resampleArea(source, width, height));
}

TEST(ImageRecompressor, TheProfilesResolutionAlwaysAppliesAndTheCheckPicksTheQuality) {
  // Images at 219 ppi reduced to 144 (Medium) or 72 ppi (Strong), stored as JPEG or Flate. Grain
  // and fine colour differ most after downsampling; the check must still let the resolution
  // apply, raising the quality or keeping full chroma until the JPEG holds.
  struct Case {
    const char* name;
    PixelImage image;
    StoredEncoding stored;
    int profileQuality;
    double profileDpi;
  };
  // Together the cases cross brightness grain, chroma detail and smooth content with both ways of
  // storing.
  const Case cases[] = {
      {"smooth photo", resampleArea(testpdf::photo(1320, 880, 3), 660, 440), StoredEncoding::Jpeg, 75, 144},
      {"grain", grainyPhoto(660, 440, 30), StoredEncoding::Jpeg, 75, 144},
      {"grain, strong", grainyPhoto(660, 440, 30), StoredEncoding::Jpeg, 50, 72},
      {"fine colour waves", colourDetail(660, 440, 20), StoredEncoding::Jpeg, 75, 144},
      {"colour waves at the limit", colourDetail(660, 440, 12), StoredEncoding::Jpeg, 75, 144},
      {"grain stored losslessly", grainyPhoto(660, 440, 30), StoredEncoding::Samples, 75, 144},
      {"colour waves stored losslessly", colourDetail(660, 440, 12), StoredEncoding::Samples, 75, 144},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageJob job = c.stored == StoredEncoding::Jpeg ? jpegJob(c.image, 92) : samplesJob(c.image);
    job.settings.quality = c.profileQuality;
    job.sourceDpi = 219;
    job.checkDpi = c.profileDpi;
    // Rounded from the ratio of resolutions: at 144 dpi, 660 by 440 becomes 434 by 289, and at 72
    // dpi it becomes 217 by 145.
    job.targetWidth = static_cast<int>(std::lround(660 * c.profileDpi / 219));
    job.targetHeight = static_cast<int>(std::lround(440 * c.profileDpi / 219));
    // The source as the pipeline decodes it: a JPEG in the DCT domain down to the target where it can.
    PixelImage source = c.stored == StoredEncoding::Jpeg
                            ? *decodeJpegImage(job.stored, job.targetWidth, job.targetHeight)
                            : c.image;
    ImageRewrite r = recompressImage(job);
    ASSERT_TRUE(r.rewrite) << r.reason;
    EXPECT_TRUE(r.downsampled);
    EXPECT_EQ(r.width, job.targetWidth);
    ASSERT_EQ(r.filter, OutputFilter::Jpeg);
    // The limit belongs to the profile's quality, even when the search had to settle on a higher
    // one to reach it.
    EXPECT_GE(similarityAtCheckSize(source, r, job.targetWidth, job.targetHeight),
              recompress::minSimilarityFor(c.profileQuality));
  }
}

TEST(ImageRecompressor, QualityIsRaisedOnlyAsFarAsTheCheckNeeds) {
  // Colour waves a few pixels wide do not survive 4:2:0 at the profile's quality: the result is
  // larger than that plain JPEG, and holds the check.
  const PixelImage waves = colourDetail(480, 320, 6);
  // No downsampling here, so only the quality and chroma choice can make the result hold.
  ImageJob job = samplesJob(waves);
  job.settings.quality = 75;
  ImageRewrite r = recompressImage(job);
  ASSERT_TRUE(r.rewrite) << r.reason;
  ASSERT_EQ(r.filter, OutputFilter::Jpeg);
  // Being larger than the plain encoding at 75 shows that the search moved past its starting
  // point; the next check shows that it had to.
  EXPECT_GT(r.data.size(), encodeJpegImage(waves, 75)->data.size());
  EXPECT_GE(similarityAtCheckSize(waves, r, 480, 320), recompress::minSimilarityFor(75));
}

TEST(ImageRecompressor, TheStoredStreamStaysWhenNoCandidateThatHoldsIsSmaller) {
  // A coarse JPEG re-encoded at a higher quality only grows.
  ImageJob job = jpegJob(grainyPhoto(400, 300, 30), 20);
  // The stored JPEG is at 20 and the search starts at 75, so its trials spend bytes on reproducing
  // the old artefacts. Even with force set, the result must be smaller than what is stored.
  job.settings.quality = 75;
  job.settings.forceRecompression = true;
  EXPECT_FALSE(recompressImage(job).rewrite);
}

namespace {

// The JPEG search as a plain walk: each quality in turn, 4:2:0 before full chroma, stopping once
// a 4:2:0 trial is no smaller than toBeat. The encoding that holds first; empty when none does.
std::string firstHoldingInTurn(const PixelImage& image, const recompress::QualityCheck& check, int quality,
                               size_t toBeat) {
  // Only RGB gets the full-chroma trial. Gray has no chroma to subsample, and other models are
  // tried in one form only.
  bool fullChroma = image.model == PixelModel::Rgb;
  for (int q : recompress::checkedQualities(quality)) {
    for (bool full : {false, true}) {
      // From quality 90 upwards the full-chroma trial is skipped, so each such quality has a
      // single candidate.
      if (full && (!fullChroma || q >= 90)) continue;
      auto jpeg = encodeJpegImage(image, q, full);
      if (!jpeg) return {};
      if (jpeg->data.size() >= toBeat) {
        // The two limits act differently. A 4:2:0 trial that is too large ends the walk, as higher
        // qualities are expected to grow further. A full-chroma trial that is too large only drops
        // full chroma from then on, because 4:2:0 at the next quality may still fit.
        if (!full) return {};
        fullChroma = false;
        continue;
      }
      // The size test comes first, so an encoding that holds but does not beat the limit is not
      // returned.
      if (check.similarity(*decodeJpegImage(jpeg->data)) >= check.minSimilarity) return jpeg->data;
    }
  }
  return {};
}

}  // namespace

TEST(ImageRecompressor, TheQualitySearchFindsWhatTryingEachQualityInTurnFinds) {
  struct Case {
    const char* name;
    PixelImage source;  // reduced by half to the working pixels
    int quality;
    // A share of 1 leaves practically no limit. At 0.12 a 200 by 150 RGB image has 90000 samples
    // and must come in under 10800 bytes, so the search can run out of room before a trial holds.
    double sizeLimit;  // toBeat as a share of the working pixels' bytes
    // The last case halves to 700 by 500, which is 1050000 samples, and is the only one given more
    // than one thread.
    int threads;       // the large ones (over a million samples once halved) run trials at once
  };
  const Case cases[] = {
      {"smooth photo, medium", testpdf::photo(400, 300, 3), 75, 1, 1},
      {"grain, medium", grainyPhoto(400, 300, 30), 75, 1, 1},
      {"grain, light", grainyPhoto(400, 300, 30), 80, 1, 1},
      {"grain, strong", grainyPhoto(400, 300, 45), 50, 1, 1},
      {"heavy grain, light, little room", grainyPhoto(400, 300, 70), 80, 0.12, 1},
      {"colour waves", colourDetail(400, 300, 6), 75, 1, 1},
      {"colour waves, strong", colourDetail(400, 300, 5), 40, 1, 1},
      {"gray", testpdf::photo(400, 300, 1), 60, 0.05, 1},
      {"large heavy grain, little room", grainyPhoto(1400, 1000, 70), 80, 0.12, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageJob job = samplesJob(c.source);
    job.settings.quality = c.quality;
    job.trialThreads = c.threads;
    job.sourceDpi = 300;
    job.checkDpi = 150;
    job.targetWidth = c.source.width / 2;
    job.targetHeight = c.source.height / 2;
    // Sets up by hand the reduced pixels and their colour space, so the search can be called
    // directly and compared with the walk on identical input.
    recompress::Working w;
    w.image = resampleArea(c.source, job.targetWidth, job.targetHeight);
    w.space = job.desc.colorSpace;
    // The check is built from the full-size source while the trials encode the halved pixels. Both
    // searches share this one object, so a difference between them cannot come from the measure.
    const recompress::QualityCheck check =
        recompress::qualityCheckFor(job, c.source.width, c.source.height, c.source);
    // Without an active check there would be no similarity limit to search for, and the comparison
    // would prove nothing.
    ASSERT_TRUE(check.active());
    const size_t toBeat = static_cast<size_t>(c.sizeLimit * static_cast<double>(w.image.samples.size()));
    const std::string expected = firstHoldingInTurn(w.image, check, c.quality, toBeat);
    auto found = recompress::jpegCandidate(job, w, check, c.quality, toBeat);
    // The search may report failure either by returning nothing or by returning a candidate marked
    // as not holding; both agree with an empty walk.
    if (expected.empty()) {
      EXPECT_TRUE(!found || !found->holds);
    } else {
      ASSERT_TRUE(found && found->holds);
      // Equal bytes mean the same quality and chroma choice, not merely a similar size. With
      // several threads this also requires that the order in which trials finish does not affect
      // which one is chosen.
      EXPECT_EQ(found->rewrite.data, expected);
    }
  }
}
