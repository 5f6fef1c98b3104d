// SSIM after Wang et al. (2004): local means, variances and covariance under a Gaussian window.
#include "Ssim.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace bench {

namespace {

// An odd size gives the window a centre sample; filtering shortens each axis by kWindow - 1, which
// is 10 pixels.
constexpr int kWindow = 11;
constexpr double kSigma = 1.5;
// These come to 6.5025 and 58.5225. They keep the quotient defined where means and variances are
// zero, and they assume samples on a 0..255 scale, which parseNetpbm establishes.
constexpr double kC1 = (0.01 * 255) * (0.01 * 255);
constexpr double kC2 = (0.03 * 255) * (0.03 * 255);

// Netpbm header fields are separated by white space and may carry '#' comments.
class HeaderReader {
 public:
  explicit HeaderReader(const std::string& bytes) : m_bytes(bytes) {}

  // Fails on no digits or on more than nine, so the value fits even a 32-bit long. On failure
  // value is untouched, though the position may have moved past the digits.
  bool readNumber(long& value) {
    skipSpaceAndComments();
    const std::size_t start = m_pos;
    while (m_pos < m_bytes.size() && std::isdigit(static_cast<unsigned char>(m_bytes[m_pos]))) ++m_pos;
    if (m_pos == start || m_pos - start > 9) return false;
    value = std::strtol(m_bytes.substr(start, m_pos - start).c_str(), nullptr, 10);
    return true;
  }

  // After the maximum value exactly one white-space byte precedes the samples.
  bool skipSingleSpace() {
    if (m_pos >= m_bytes.size() || !std::isspace(static_cast<unsigned char>(m_bytes[m_pos]))) return false;
    // Skips one byte only, since a first sample of 10 or 32 would look like white space and be
    // lost in a longer skip.
    ++m_pos;
    return true;
  }

  std::size_t position() const { return m_pos; }
  void advance(std::size_t n) { m_pos += n; }

 private:
  void skipSpaceAndComments() {
    while (m_pos < m_bytes.size()) {
      const char c = m_bytes[m_pos];
      // Stops at the newline that ends the comment; the next round then skips it as white space.
      if (c == '#') {
        while (m_pos < m_bytes.size() && m_bytes[m_pos] != '\n') ++m_pos;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++m_pos;
      } else {
        break;
      }
    }
  }

  // A reference, not a copy: the string must outlive the reader.
  const std::string& m_bytes;
  std::size_t m_pos = 0;
};

std::array<double, kWindow> gaussianKernel() {
  std::array<double, kWindow> k{};
  double sum = 0.0;
  for (int i = 0; i < kWindow; ++i) {
    // kWindow / 2 is 5 in integer division, so d runs from -5 to 5.
    const double d = i - kWindow / 2;
    k[i] = std::exp(-(d * d) / (2.0 * kSigma * kSigma));
    sum += k[i];
  }
  // Scales the weights to a sum of 1, so that blurring a flat area returns its own value.
  for (double& v : k) v /= sum;
  return k;
}

// Separable "valid" filtering: the result is (width - 10) x (height - 10).
std::vector<double> blur(const std::vector<double>& in, int width, int height) {
  static const std::array<double, kWindow> k = gaussianKernel();
  // Both dimensions must be at least kWindow, which channelSsim checks first. A 64x48 plane gives
  // 54x38 window positions.
  const int outW = width - kWindow + 1;
  const int outH = height - kWindow + 1;
  // The horizontal pass keeps all input rows, because the vertical pass reads rows y to y + 10, up
  // to height - 1.
  std::vector<double> rows(static_cast<std::size_t>(outW) * height);
  for (int y = 0; y < height; ++y) {
    const double* src = in.data() + static_cast<std::size_t>(y) * width;
    double* dst = rows.data() + static_cast<std::size_t>(y) * outW;
    for (int x = 0; x < outW; ++x) {
      double s = 0.0;
      for (int i = 0; i < kWindow; ++i) s += k[i] * src[x + i];
      dst[x] = s;
    }
  }
  std::vector<double> out(static_cast<std::size_t>(outW) * outH, 0.0);
  for (int y = 0; y < outH; ++y) {
    double* dst = out.data() + static_cast<std::size_t>(y) * outW;
    // Adds whole weighted rows instead of walking down columns, which is why out has to start at
    // zero.
    for (int i = 0; i < kWindow; ++i) {
      const double* src = rows.data() + static_cast<std::size_t>(y + i) * outW;
      const double w = k[i];
      for (int x = 0; x < outW; ++x) dst[x] += w * src[x];
    }
  }
  return out;
}

// For identical inputs the covariance equals both variances and the quotient is 1. A negative
// covariance can make it negative.
double ssimFormula(double muX, double muY, double varX, double varY, double cov) {
  return ((2.0 * muX * muY + kC1) * (2.0 * cov + kC2)) /
         ((muX * muX + muY * muY + kC1) * (varX + varY + kC2));
}

// One channel of the common width x height area of both rasters.
std::vector<double> channelPlane(const Raster& r, int channel, int width, int height) {
  std::vector<double> plane(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Steps by the raster's own width, not the common one. With a 52-pixel raster cut to 50, row
      // 1 starts at pixel 52 here but at index 50 in the plane.
      const std::size_t at = (static_cast<std::size_t>(y) * r.width + x) * r.channels + channel;
      plane[static_cast<std::size_t>(y) * width + x] = r.samples[at];
    }
  }
  return plane;
}

// Pages too small for one window are compared with whole-image statistics.
double globalSsim(const std::vector<double>& x, const std::vector<double>& y) {
  // Not zero, because ssim rejects empty areas before it gets here.
  const double n = static_cast<double>(x.size());
  double mx = 0, my = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    mx += x[i];
    my += y[i];
  }
  mx /= n;
  my /= n;
  double vx = 0, vy = 0, c = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    vx += (x[i] - mx) * (x[i] - mx);
    vy += (y[i] - my) * (y[i] - my);
    c += (x[i] - mx) * (y[i] - my);
  }
  return ssimFormula(mx, my, vx / n, vy / n, c / n);
}

double channelSsim(const std::vector<double>& x, const std::vector<double>& y, int width, int height) {
  // One short side is enough to leave no room for a window, so a 200x8 image also takes this path.
  if (width < kWindow || height < kWindow) return globalSsim(x, y);
  // Blurring the products gives local means of the squares; subtracting the squared means then
  // yields variances and covariance without a second pass around each window's mean.
  std::vector<double> xx(x.size()), yy(x.size()), xy(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    xx[i] = x[i] * x[i];
    yy[i] = y[i] * y[i];
    xy[i] = x[i] * y[i];
  }
  const std::vector<double> muX = blur(x, width, height);
  const std::vector<double> muY = blur(y, width, height);
  const std::vector<double> eXX = blur(xx, width, height);
  const std::vector<double> eYY = blur(yy, width, height);
  const std::vector<double> eXY = blur(xy, width, height);
  double sum = 0.0;
  for (std::size_t i = 0; i < muX.size(); ++i) {
    const double mx = muX[i], my = muY[i];
    sum += ssimFormula(mx, my, eXX[i] - mx * mx, eYY[i] - my * my, eXY[i] - mx * my);
  }
  return sum / static_cast<double>(muX.size());
}

}  // namespace

RasterResult parseNetpbm(const std::string& bytes) {
  RasterResult result;
  if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '5' && bytes[1] != '6')) {
    result.error = "not a binary PGM or PPM image";
    return result;
  }
  HeaderReader reader(bytes);
  reader.advance(2);
  long width = 0, height = 0, maxValue = 0;
  if (!reader.readNumber(width) || !reader.readNumber(height) || !reader.readNumber(maxValue) ||
      !reader.skipSingleSpace()) {
    result.error = "damaged image header";
    return result;
  }
  // Bounding both sides before the multiplication keeps the sample count at 30,000,000,000 or
  // less, which fits a 64-bit size.
  if (width <= 0 || height <= 0 || width > 100000 || height > 100000) {
    result.error = "image size out of range";
    return result;
  }
  if (maxValue <= 0 || maxValue > 255) {
    result.error = "only 8-bit images are supported";
    return result;
  }
  const int channels = bytes[1] == '5' ? 1 : 3;
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * channels;
  // Tested before the samples are copied, so the header alone cannot cause a large allocation.
  // Extra bytes after the samples are ignored.
  if (bytes.size() - reader.position() < count) {
    result.error = "image data is truncated";
    return result;
  }
  Raster& r = result.raster;
  r.width = static_cast<int>(width);
  r.height = static_cast<int>(height);
  r.channels = channels;
  const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(reader.position());
  r.samples.assign(first, first + static_cast<std::ptrdiff_t>(count));
  if (maxValue != 255) {
    for (std::uint8_t& s : r.samples) {
      // Adding half of maxValue rounds to nearest: with a maximum of 100, sample 1 becomes (255 +
      // 50) / 100 = 3. Samples above the stated maximum are capped at 255.
      s = static_cast<std::uint8_t>(std::min<long>(255, (s * 255L + maxValue / 2) / maxValue));
    }
  }
  return result;
}

RasterResult readNetpbm(const std::string& path) {
  // Binary mode keeps sample bytes from being changed as line endings on platforms that translate
  // them.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    RasterResult result;
    result.error = "cannot open " + path;
    return result;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  RasterResult result = parseNetpbm(buffer.str());
  if (!result.error.empty()) result.error = path + ": " + result.error;
  return result;
}

SsimResult ssim(const Raster& a, const Raster& b) {
  SsimResult result;
  if (a.channels != b.channels) {
    result.error = "the images have different channel counts";
    return result;
  }
  // Checked per axis: widths 50 and 52 are accepted, 50 and 53 are not.
  if (std::abs(a.width - b.width) > kSizeTolerance || std::abs(a.height - b.height) > kSizeTolerance) {
    result.error = "the page sizes differ: " + std::to_string(a.width) + "x" + std::to_string(a.height) +
                   " against " + std::to_string(b.width) + "x" + std::to_string(b.height);
    return result;
  }
  const int width = std::min(a.width, b.width);
  const int height = std::min(a.height, b.height);
  // Two default rasters pass the checks above with equal zero sizes, and would lead to divisions
  // by zero below.
  if (width <= 0 || height <= 0 || a.channels <= 0) {
    result.error = "empty image";
    return result;
  }
  result.cropped = a.width != b.width || a.height != b.height;
  double sum = 0.0;
  for (int c = 0; c < a.channels; ++c) {
    sum += channelSsim(channelPlane(a, c, width, height), channelPlane(b, c, width, height), width, height);
  }
  // Channels weigh the same; there is no conversion to luminance.
  result.value = sum / a.channels;
  return result;
}

}  // namespace bench
