// Cheap measurements on decoded images that decide how they may be stored: gray or colour,
// how many colours, photograph or line art, and how close a lossy copy stays to its source.
#pragma once

#include "codecs/PixelImage.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace pdfopt {

// Whether every pixel of a 3-channel image has channels within `tolerance` of each other.
bool isAllGray(const PixelImage& rgb, int tolerance);

// One channel from a 3-channel image whose pixels are gray: the mean of the channels.
PixelImage grayFromRgb(const PixelImage& rgb);

// Whether a 1-channel image holds only 0 and 255.
bool isBlackAndWhite(const PixelImage& gray);

// The image as palette indexes when it has at most maxColors distinct colours, palette in order
// of first appearance (model Indexed, paletteBase the image's model); nullopt otherwise.
std::optional<PixelImage> toIndexed(const PixelImage& image, int maxColors);

// Number of distinct values of a 1-channel image.
int distinctGrayLevels(const PixelImage& gray);

enum class ContentKind { Photo, LineArt, Mixed };

struct ContentStats {
  double equalNeighbours = 0;  // share of sampled neighbour pairs with identical pixels
  double sharpEdges = 0;       // share of sampled pairs whose largest channel step exceeds 64
  int sampledColors = 0;       // distinct colours among the sampled pixels (capped)
};

// Samples pixel pairs along rows and columns; photographs have few identical neighbours and soft
// steps, text and drawings have flat areas and hard edges.
ContentStats measureContent(const PixelImage& image);
ContentKind classifyContent(const ContentStats& stats);

// Mean structural similarity of the luminance of two images of one size and model, over 8x8
// windows (a stride keeps it fast on large images). 1 for identical images.
double lumaSsim(const PixelImage& a, const PixelImage& b);

// Mean structural similarity over every channel of two images of one size, 8x8 windows at a step
// of 4, in time linear in the pixels. A one-channel image compared with a three-channel one stands for
// each of its channels (an image reduced to gray). 0 when the images cannot be compared.
double channelSsim(const PixelImage& a, const PixelImage& b);

}  // namespace pdfopt
