// Cropping images to the part their drawings leave visible: which images qualify, the pixels each
// keeps, and the content rewrite that puts every drawing of a cropped image where it was.
#pragma once

#include "content/ImageUses.h"
#include "images/PixelBox.h"

#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QPDF;

namespace pdfopt {

struct ClipSites;  // where the images are drawn, for the rewrite

struct ClipPlan {
  // Images to crop and their masks (soft masks and stencil /Mask streams), with the pixels each
  // keeps. An image and its masks keep the same part of the unit square.
  std::map<QPDFObjGen, PixelBox> boxes;
  // For each entry of boxes: the image it is cropped with (an image names itself).
  std::map<QPDFObjGen, QPDFObjGen> owner;
  std::shared_ptr<const ClipSites> sites;
};

// Finds the images that can be cropped exactly: every drawing of them known with its clip, every
// `Do` that draws them found in content streams that can be rewritten, nothing else referring to
// them, and at least a tenth of their pixels hidden on every drawing. The box keeps a margin
// around the visible part, so readers that filter across pixel edges see the same neighbours.
// Never throws; a document that cannot be read completely gets an empty plan.
ClipPlan planImageClipping(QPDF& pdf, const ImageUseMap& uses);

// New content for the drawings of the cropped images, made before anything changes.
struct ClipRewrite {
  struct Content {
    QPDFObjectHandle holder;  // a content stream, or a page whose /Contents array is replaced
    bool pageContents = false;
    std::string data;
  };
  std::vector<Content> contents;
};

// Every `/Name Do` of the cropped images (owners in plan.boxes) becomes
// `q <box matrix> cm /Name Do Q`, the matrix mapping the cropped image's unit square onto the part
// of the old one it keeps. Nullopt when some content cannot be read again as it was planned; then
// no image may be cropped.
std::optional<ClipRewrite> prepareClipRewrite(QPDF& pdf, const ClipPlan& plan,
                                              const std::set<QPDFObjGen>& cropped);

// Writes the prepared content into the document.
void applyClipRewrite(QPDF& pdf, ClipRewrite rewrite);

}  // namespace pdfopt
