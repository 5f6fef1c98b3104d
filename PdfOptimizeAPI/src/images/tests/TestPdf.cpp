// Test fixtures: synthetic images, PDFs written with qpdf, rendering through pdftoppm.
#include "TestPdf.h"

#include <zlib.h>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <sys/wait.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace testpdf {

using pdfopt::PixelImage;
using pdfopt::PixelModel;

namespace {

// Paints repeatable test images and wraps them in one-page PDFs. The painters start from a
// zero-filled buffer and use fixed formulas or seeded generators. A document is built in order:
// startDocument makes the page, addImage a stream object, drawImage puts it on the first page, and
// write saves the file; addUse records a matching use without reading the page. The checks run
// qpdf and pdftoppm through the shell and judge them by exit status and output file.
PixelImage blank(int width, int height, int components) {
  PixelImage image;
  image.width = width;
  image.height = height;
  image.components = components;
  image.model = components == 1 ? PixelModel::Gray : (components == 3 ? PixelModel::Rgb : PixelModel::Cmyk);
  image.samples.assign(static_cast<size_t>(width) * height * components, 0);
  return image;
}

std::string shellQuoted(const std::string& s) {
  return "'" + s + "'";
}

// Gives the command's exit status, or -1 when it did not exit normally, for instance after a
// signal. A tool that is not installed shows up as the shell's own status 127.
int runCommand(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

PixelImage photo(int width, int height, int components, uint32_t seed) {
  PixelImage image = blank(width, height, components);
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0, 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double u = double(x) / width, v = double(y) / height;
      for (int c = 0; c < components; ++c) {
        // The phase 2.0 * c makes the channels differ, so a colour photo is not gray. Without
        // noise the value stays between 68 and 228, but the normal distribution has no bounds,
        // hence the clamp before the cast to a byte.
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
      int index = 0;
      // The first matching branch wins, so the title bar covers the top of the side panel. No
      // branch goes above index 5, so at most six colours appear however many are asked for.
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
      // The text lines set index 1 without a modulo; this brings it back to 0 when one colour is
      // asked for.
      const uint8_t* rgb = palette[index % std::max(1, colors)];
      std::copy(rgb, rgb + 3, image.samples.begin() + (static_cast<size_t>(y) * width + x) * 3);
    }
  }
  return image;
}

PixelImage scan(int width, int height) {
  PixelImage image = blank(width, height, 1);
  std::fill(image.samples.begin(), image.samples.end(), 255);
  std::mt19937 random(5);
  std::uniform_int_distribution<int> glyphWidth(4, 11), spaceEvery(3, 9), shape(0, 7);
  std::bernoulli_distribution ragged(0.08);
  // Text lines are at least 10 pixels high and start every one and a half heights: a page of 700
  // rows gives 700 / 40 = 17, and a step of 17 * 3 / 2 = 25.
  const int lineHeight = std::max(10, height / 40);
  for (int top = lineHeight; top + lineHeight < height; top += lineHeight * 3 / 2) {
    int x = width / 12;
    int untilSpace = spaceEvery(random);
    while (x < width * 11 / 12) {
      int w = glyphWidth(random);
      int kind = shape(random);
      for (int y = top; y < top + lineHeight; ++y) {
        for (int gx = x; gx < x + w && gx < width; ++gx) {
          int ly = y - top, lx = gx - x;
          // Kinds 0 to 2 are a stem with bars at top and bottom, 3 to 5 two stems joined by a
          // crossbar, 6 and 7 slanted strokes.
          bool ink = kind < 3
                         ? (lx < 2 || ly < 2 || ly >= lineHeight - 2)
                         : (kind < 6 ? (lx < 2 || lx >= w - 2 || ly == lineHeight / 2) : (lx + ly) % w < 2);
          // Scanner noise: stroke edges wander by a pixel.
          if (ragged(random) && (lx == 2 || ly == 2)) ink = true;
          if (ink) image.samples[static_cast<size_t>(y) * width + gx] = 0;
        }
      }
      x += w + 2;
      // After 3 to 9 glyphs an extra gap of 4 to 11 pixels stands for a word space.
      if (--untilSpace == 0) {
        x += glyphWidth(random);
        untilSpace = spaceEvery(random);
      }
    }
  }
  return image;
}

TempDir::TempDir() {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/images-test-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  m_path = pattern;
}

TempDir::~TempDir() {
  // The overload with an error code reports a failed removal there instead of throwing out of the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

void startDocument(QPDF& pdf, double pageWidth, double pageHeight) {
  pdf.emptyPDF();
  std::ostringstream page;
  page << "<< /Type /Page /MediaBox [0 0 " << pageWidth << " " << pageHeight
       << "] /Resources << /XObject << >> >> >>";
  QPDFObjectHandle pageObject = pdf.makeIndirectObject(QPDFObjectHandle::parse(page.str()));
  // drawImage reads this stream and the /XObject dictionary back to extend them, so both must
  // exist from the start, even if empty.
  pageObject.replaceKey("/Contents", pdf.newStream(std::string()));
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pageObject), false);
}

QPDFObjectHandle addImage(QPDF& pdf, int width, int height, const std::string& dictionary,
                          const std::string& data, const std::string& filter) {
  QPDFObjectHandle image = pdf.newStream(data);
  QPDFObjectHandle dict = image.getDict();
  QPDFObjectHandle extra = QPDFObjectHandle::parse(dictionary.empty() ? "<< >>" : dictionary);
  // The caller's entries go in first, so the type and size set below win over the same keys. The
  // data is stored as given: it must already be encoded in the way the filter names.
  for (const auto& key : extra.getKeys()) dict.replaceKey(key, extra.getKey(key));
  dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
  dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
  dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
  if (!filter.empty()) dict.replaceKey("/Filter", QPDFObjectHandle::newName(filter));
  return image;
}

void drawImage(QPDF& pdf, QPDFObjectHandle image, double x, double y, double width, double height) {
  QPDFObjectHandle page = pdf.getAllPages().at(0);
  QPDFObjectHandle xobjects = page.getKey("/Resources").getKey("/XObject");
  // Counts the entries already there, so the first image is /Im0 and the next /Im1.
  std::string name = "/Im" + std::to_string(xobjects.getKeys().size());
  xobjects.replaceKey(name, image);
  QPDFObjectHandle contents = page.getKey("/Contents");
  std::string old = contents.getStreamData()->getSize()
                        ? std::string(reinterpret_cast<const char*>(contents.getStreamData()->getBuffer()),
                                      contents.getStreamData()->getSize())
                        : std::string();
  std::ostringstream s;
  // An image fills the unit square, which the matrix scales and moves: 200 by 100 points at (50,
  // 60) gives "q 200 0 0 100 50 60 cm /Im0 Do Q". The q and Q keep the matrix from reaching images
  // drawn later.
  s << old << "q " << width << " 0 0 " << height << " " << x << " " << y << " cm " << name << " Do Q\n";
  contents.replaceStreamData(s.str(), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
}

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
  // Points become inches through 72, and the coarser axis counts: 600 pixels over 144 points are
  // 600 / 2 = 300 dpi. The drawn sizes must not be zero.
  use.effectiveDpi = std::min(use.pixelWidth / (drawnWidth / 72), use.pixelHeight / (drawnHeight / 72));
  if (softMaskOf.isInitialized()) {
    use.isSoftMask = true;
    use.maskedImage = softMaskOf.getObjGen();
  }
  // Replaces an earlier entry for the same image, so the map holds one drawing per image added
  // here.
  uses[use.image] = use;
}

void write(QPDF& pdf, const std::string& path) {
  QPDFWriter writer(pdf, path.c_str());
  // A fixed /ID instead of one made from time and file name, so the identifier does not differ
  // between runs.
  writer.setStaticID(true);
  writer.write();
}

int qpdfCheck(const std::string& path) {
  return runCommand("qpdf --check " + shellQuoted(path) + " >/dev/null 2>&1");
}

PixelImage render(const std::string& path, int dpi) {
  std::string base = path + "-render";
  std::string command = "pdftoppm -r " + std::to_string(dpi) + " -f 1 -l 1 -singlefile " + shellQuoted(path) +
                        " " + shellQuoted(base) + " 2>/dev/null";
  if (runCommand(command) != 0) return {};
  std::ifstream in(base + ".ppm", std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maxValue = 0;
  in >> magic >> width >> height >> maxValue;
  // Exactly one whitespace byte separates the header from the pixels. Skipping more would eat
  // pixel bytes that happen to equal a space or newline.
  in.get();
  if (magic != "P6" || width <= 0 || height <= 0 || maxValue != 255) return {};
  PixelImage image = blank(width, height, 3);
  in.read(reinterpret_cast<char*>(image.samples.data()), static_cast<std::streamsize>(image.samples.size()));
  // A file that ends early sets the stream's fail state and gives an empty image, not a partly
  // black one.
  return in ? image : PixelImage{};
}

std::string flate(const std::string& data) {
  // size goes in as the room available, enough for the worst case, and comes back as the length
  // written, to which the string is then cut.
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
