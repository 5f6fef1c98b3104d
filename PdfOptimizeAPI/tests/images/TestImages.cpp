// Test fixtures: synthetic images, and rendering through pdftoppm.
#include "TestImages.h"

#include <PdfBuilder.h>
#include <Programs.h>
#include <TempDir.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace testpdf {

using pdfopt::PixelImage;
using pdfopt::PixelModel;

namespace {

// Makes pixel images for tests, by formula in photo and screenshot and by running pdftoppm in scan
// and render, and offers small helpers for image uses, qpdf checks and stream bytes. The image
// makers start from the zero-filled buffer made here, with samples interleaved by pixel and rows
// unpadded, and index it as (y * width + x) * components + c. The programs exchange data with this
// code through files in a temporary folder.
PixelImage blank(int width, int height, int components) {
  PixelImage image;
  image.width = width;
  image.height = height;
  image.components = components;
  image.model = components == 1 ? PixelModel::Gray : (components == 3 ? PixelModel::Rgb : PixelModel::Cmyk);
  image.samples.assign(static_cast<size_t>(width) * height * components, 0);
  return image;
}

}  // namespace

// The noise is drawn pixel by pixel and channel by channel from one seeded generator, so the same
// arguments repeat the same image, and a change of loop order changes it.
PixelImage photo(int width, int height, int components, uint32_t seed) {
  PixelImage image = blank(width, height, components);
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0, 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double u = double(x) / width, v = double(y) / height;
      for (int c = 0; c < components; ++c) {
        // The channel number shifts both waves, so the channels differ. The exponential adds a
        // bright spot centred at half the width and 0.4 of the height. Clamping comes before the
        // cast because a double outside the range of uint8_t has no defined conversion.
        double value = 128 + 60 * std::sin(6.0 * u + 2.0 * c) * std::cos(4.0 * v - c) +
                       40 * std::exp(-((u - 0.5) * (u - 0.5) + (v - 0.4) * (v - 0.4)) * 12) + noise(random);
        image.samples[(static_cast<size_t>(y) * width + x) * components + c] =
            static_cast<uint8_t>(std::clamp(value, 0.0, 255.0));
      }
    }
  }
  return image;
}

PixelImage screenshot(int width, int height, int colors) {
  PixelImage image = blank(width, height, 3);
  const uint8_t palette[8][3] = {{255, 255, 255}, {20, 20, 20},  {200, 40, 40},  {40, 90, 200},
                                 {230, 230, 235}, {40, 160, 60}, {250, 200, 30}, {120, 120, 120}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Index 0, white, is the background. The first matching branch wins, so the title bar covers
      // the top of the side panel, and text lines cover the blocks below them.
      int index = 0;
      if (y < height / 10)
        index = 3 % colors;  // title bar
      else if (x < width / 5)
        index = 4 % colors;  // side panel
      else if ((y / 6) % 3 == 0 && (x / 3) % 4 != 0 && x % 97 < 80)
        index = 1;  // text lines
      else if (x > width / 2 && y > height / 2 && (x + y) % 40 < 20)
        index = 2 % colors;
      else if (x % 53 < 4 && y % 31 < 20)
        index = 5 % colors;
      // The remainder keeps the text colour, index 1, inside a one-colour palette. With two
      // colours, the title bar's 3 becomes 1 and the side panel's 4 becomes 0.
      const uint8_t* rgb = palette[index % std::max(1, colors)];
      std::copy(rgb, rgb + 3, image.samples.begin() + (static_cast<size_t>(y) * width + x) * 3);
    }
  }
  return image;
}

// Writes a one-page PDF of random words, has pdftoppm turn it into a bilevel bitmap, unpacks that
// to one byte per pixel and then adds noise. Without a readable bitmap the result is a plain white
// image of the requested size.
PixelImage scan(int width, int height) {
  // Text rendered without anti-aliasing at 300 dpi looks like a page through a bilevel scanner.
  testsupport::TempDir dir;
  QPDF pdf;
  // The page is sized so that 300 dpi gives back the requested pixels: 600 pixels make 144 points.
  const double pageWidth = width * 72.0 / 300, pageHeight = height * 72.0 / 300;
  testsupport::startDocument(pdf, pageWidth, pageHeight);
  QPDFObjectHandle page = pdf.getAllPages().at(0);
  page.getKey("/Resources")
      .replaceKey("/Font", QPDFObjectHandle::parse(
                               "<< /F1 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >> >>"));
  static const char* words[] = {"optimiser", "page",        "image",    "scanned",    "letter",
                                "the",       "of",          "and",      "resolution", "quantisation",
                                "a",         "compression", "Vindorax", "is",         "to"};
  // One generator with a fixed seed picks the words and later the noise, so a change to the text
  // also changes the specks.
  std::mt19937 random(5);
  std::ostringstream text;
  text << "BT /F1 11 Tf 14 TL 18 " << pageHeight - 20 << " Td\n";
  // The step of 14 matches the TL leading that T* moves by, so y follows the real baseline and the
  // text stops above the bottom edge.
  for (double y = pageHeight - 20; y > 12; y -= 14) {
    std::string line;
    while (line.size() < pageWidth / 5.2) line += std::string(words[random() % 15]) + " ";
    // The words go in unescaped, so none may hold a parenthesis or a backslash.
    text << "(" << line << ") Tj T*\n";
  }
  text << "ET\n";
  page.getKey("/Contents")
      .replaceStreamData(text.str(), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
  testsupport::writePdf(pdf, dir.path("text.pdf"));
  const std::string base = dir.path("text");
  testsupport::runProgram({"pdftoppm", "-mono", "-r", "300", "-singlefile", dir.path("text.pdf"), base});
  std::ifstream in(base + ".pbm", std::ios::binary);
  std::string magic;
  int w = 0, h = 0;
  in >> magic >> w >> h;
  // Exactly one whitespace byte separates the header from the bitmap. Left unread, it would shift
  // the picture by eight pixels.
  in.get();
  PixelImage image = blank(width, height, 1);
  std::fill(image.samples.begin(), image.samples.end(), 255);
  if (magic != "P4" || w <= 0 || h <= 0) return image;
  // Bitmap rows are padded to whole bytes: 13 pixels take 2.
  const size_t rowBytes = (static_cast<size_t>(w) + 7) / 8;
  std::string bits(rowBytes * h, '\0');
  in.read(bits.data(), static_cast<std::streamsize>(bits.size()));
  // The rendered size may differ from the requested one, so only the common area is copied and the
  // rest stays white. A set bit is black, and the leftmost pixel is the highest bit.
  for (int y = 0; y < std::min(h, height); ++y)
    for (int x = 0; x < std::min(w, width); ++x)
      if (bits[y * rowBytes + x / 8] & (0x80 >> (x % 8)))
        image.samples[static_cast<size_t>(y) * width + x] = 0;
  // Scanner noise: stroke edges wander by a pixel here and there, and a few specks appear.
  std::bernoulli_distribution edgeFlip(0.2), speck(0.0005);
  // Edges are looked up in this untouched copy; in the image being changed, each flip would create
  // new edges for the next pixels.
  PixelImage clean = image;
  // The last row and column are left out because each pixel is compared with its right and lower
  // neighbours.
  for (int y = 0; y + 1 < height; ++y) {
    for (int x = 0; x + 1 < width; ++x) {
      size_t at = static_cast<size_t>(y) * width + x;
      bool edge =
          clean.samples[at] != clean.samples[at + 1] || clean.samples[at] != clean.samples[at + width];
      if ((edge && edgeFlip(random)) || speck(random))
        image.samples[at] = static_cast<uint8_t>(255 - image.samples[at]);
    }
  }
  return image;
}

// Records the image as drawn once on page 1, keyed by its object id; a second call for the same
// image replaces the first entry. The drawn size is in points and must not be zero.
void addUse(pdfopt::ImageUseMap& uses, QPDFObjectHandle image, double drawnWidth, double drawnHeight,
            QPDFObjectHandle softMaskOf) {
  pdfopt::ImageUse use;
  use.image = image.getObjGen();
  QPDFObjectHandle dict = image.getDict();
  use.pixelWidth = static_cast<int>(dict.getKey("/Width").getIntValue());
  use.pixelHeight = static_cast<int>(dict.getKey("/Height").getIntValue());
  use.firstPage = 1;
  pdfopt::ImageDrawing drawing;
  drawing.page = 1;
  drawing.drawnWidth = drawnWidth;
  drawing.drawnHeight = drawnHeight;
  use.drawings.push_back(drawing);
  // The lower of the two axes counts: 600 x 300 pixels drawn at 144 x 144 points give 300 and 150
  // dpi, so 150.
  use.effectiveDpi = std::min(use.pixelWidth / (drawnWidth / 72), use.pixelHeight / (drawnHeight / 72));
  // The default argument is an uninitialized handle, which means the image is no soft mask.
  if (softMaskOf.isInitialized()) {
    use.isSoftMask = true;
    use.maskedImage = softMaskOf.getObjGen();
  }
  uses[use.image] = use;
}

int qpdfCheck(const std::string& path) {
  return testsupport::runProgram({"qpdf", "--check", path}).status;
}

// Any failure, from the program's exit status to a short pixel read, gives a default PixelImage,
// so callers should check the result before using it.
PixelImage render(const std::string& path, int dpi, const std::string& password) {
  testsupport::TempDir dir;
  const std::string base = dir.path("page");
  std::vector<std::string> arguments = {"pdftoppm", "-r", std::to_string(dpi), "-f", "1",
                                        "-l",       "1",  "-singlefile"};
  if (!password.empty()) arguments.insert(arguments.end(), {"-upw", password});
  arguments.insert(arguments.end(), {path, base});
  if (testsupport::runProgram(arguments).status != 0) return {};
  std::ifstream in(base + ".ppm", std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maxValue = 0;
  in >> magic >> width >> height >> maxValue;
  in.get();
  // A maximum of 255 means one byte per channel, which lets the pixels be read straight into the
  // samples.
  if (magic != "P6" || width <= 0 || height <= 0 || maxValue != 255) return {};
  PixelImage image = blank(width, height, 3);
  in.read(reinterpret_cast<char*>(image.samples.data()), static_cast<std::streamsize>(image.samples.size()));
  return in ? image : PixelImage{};
}

std::string flate(const std::string& data) {
  // compressBound gives the worst-case size; compress2 then overwrites size with the length really
  // used, and the string is cut to it.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
            static_cast<uLong>(data.size()), 6);
  out.resize(size);
  return out;
}

std::string bytes(const PixelImage& image) {
  return std::string(image.samples.begin(), image.samples.end());
}

}  // namespace testpdf
