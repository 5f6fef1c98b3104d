// What the content walk learns about each image XObject: where it is drawn and how large.
#pragma once

#include <qpdf/QPDFObjGen.hh>

#include <map>
#include <vector>

class QPDF;

namespace pdfopt {

// One drawing of an image: the device-space size it is drawn at (in points, from the CTM) and,
// when known, the part of the image (in image unit space, 0..1) that the clip leaves visible.
struct ImageDrawing {
  int page = 0;            // 1-based page of the drawing
  double drawnWidth = 0;   // length of the CTM's image x axis, in points
  double drawnHeight = 0;  // length of the CTM's image y axis, in points
  bool clipKnown = false;
  double visibleX0 = 0, visibleY0 = 0, visibleX1 = 1, visibleY1 = 1;  // unit-square box
};

struct ImageUse {
  QPDFObjGen image;  // the image XObject stream
  int pixelWidth = 0, pixelHeight = 0;
  int firstPage = 0;        // page of first use (1-based); 0 when used nowhere
  int useOrder = 0;         // rank of the first use over the whole walk (1-based); 0 if none
  double effectiveDpi = 0;  // highest over uses of min(px / drawn inches) of both axes
  std::vector<ImageDrawing> drawings;
  bool isSoftMask = false;  // used as /SMask or /Mask of another image
  QPDFObjGen maskedImage;   // for a soft mask: the image it belongs to
};

// Every image XObject of the document, keyed by its object; images reachable from no content
// stream have firstPage 0 and no drawings. Inline images are not listed (they stay as they are).
using ImageUseMap = std::map<QPDFObjGen, ImageUse>;

// Walks every content stream (pages, form XObjects, tiling patterns, soft-mask groups, Type 3
// glyphs, annotation appearances), keeping the graphics state, and returns what it found. Soft
// masks and /Mask streams inherit the drawings of the image they belong to. Never throws; a
// content stream that cannot be parsed is skipped. Runs on the job's thread.
ImageUseMap collectImageUses(QPDF& pdf);

}  // namespace pdfopt
