// A rectangle of whole pixels of an image, the part of it that cropping keeps.
#pragma once

namespace pdfopt {

// Columns [x0, x1), rows [y0, y1), row 0 at the top of the image.
struct PixelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int width() const { return x1 - x0; }
  int height() const { return y1 - y0; }
};

}  // namespace pdfopt
