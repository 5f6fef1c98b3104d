// Fixture images built at test time, image uses as the content walk reports them, and checks of
// written files with qpdf and pdftoppm. The documents themselves come from testsupport.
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

// Uses as the content walk would report them for images drawn by drawImage.
void addUse(pdfopt::ImageUseMap& uses, QPDFObjectHandle image, double drawnWidth, double drawnHeight,
            QPDFObjectHandle softMaskOf = QPDFObjectHandle());

// Exit status of `qpdf --check`: 0 clean, 3 warnings, 2 errors.
int qpdfCheck(const std::string& path);
// Page 1 rendered with pdftoppm at dpi, as RGB (into a private folder).
pdfopt::PixelImage render(const std::string& path, int dpi, const std::string& password = "");

std::string flate(const std::string& data);
std::string bytes(const pdfopt::PixelImage& image);

}  // namespace testpdf
