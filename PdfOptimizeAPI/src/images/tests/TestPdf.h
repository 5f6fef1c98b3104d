// Fixture images and one-page PDFs built at test time, plus checks with qpdf and pdftoppm.
#pragma once

#include "codecs/PixelImage.h"
#include "content/ImageUses.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <string>

namespace testpdf {

// Smooth gradients, soft shapes and sensor-like noise: what a camera gives.
pdfopt::PixelImage photo(int width, int height, int components, uint32_t seed = 1);
// A few flat colours with hard-edged bars and glyph-like strokes: what a screenshot gives.
pdfopt::PixelImage screenshot(int width, int height, int colors = 6);
// Black strokes on white, 0 or 255 per pixel, one channel: a bitonal scan.
pdfopt::PixelImage scan(int width, int height);

// A scratch folder removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  std::string path(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

// A new document with one page of the given size in points.
void startDocument(QPDF& pdf, double pageWidth = 612, double pageHeight = 792);
// Adds an image XObject with the given dictionary entries (a PDF dictionary source such as
// "<< /ColorSpace /DeviceRGB /BitsPerComponent 8 >>"; /Type, /Subtype, /Width, /Height added).
QPDFObjectHandle addImage(QPDF& pdf, int width, int height, const std::string& dictionary,
                          const std::string& data, const std::string& filter = "");
// Draws the image on the page at (x, y) with the given size in points, as /Im<n>.
void drawImage(QPDF& pdf, QPDFObjectHandle image, double x, double y, double width, double height);
// Uses as the content walk would report them for images drawn by drawImage.
void addUse(pdfopt::ImageUseMap& uses, QPDFObjectHandle image, double drawnWidth, double drawnHeight,
            QPDFObjectHandle softMaskOf = QPDFObjectHandle());

void write(QPDF& pdf, const std::string& path);
// Exit status of `qpdf --check`: 0 clean, 3 warnings, 2 errors.
int qpdfCheck(const std::string& path);
// Page 1 rendered with pdftoppm at dpi, as RGB.
pdfopt::PixelImage render(const std::string& path, int dpi, const std::string& password = "");

std::string flate(const std::string& data);
std::string bytes(const pdfopt::PixelImage& image);

}  // namespace testpdf
