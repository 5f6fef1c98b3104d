// Reading the image list the optimiser library writes: a header line, then one line of
// comma-separated fields per image, the seventh holding its resolution in dots per inch.
#pragma once

#include <QString>

#include <optional>

namespace model {

struct ImageListFigures {
  qint64 numberOfImages = 0;
  // None when no image line carries a readable resolution (a list with its header alone).
  std::optional<float> averageResolution;
  std::optional<float> minimumResolution;
  std::optional<float> maximumResolution;
};

// Splits text into lines at every newline character (LF, VT, FF, CR, CR LF, U+0085, U+2028,
// U+2029) and drops empty lines; the first line is the header and every further line one image.
// A line whose seventh field (after dropping empty fields, with all spaces removed) is no number
// still counts as an image but adds no resolution; the average is taken over the lines that
// have one. A text without any line counts no images.
ImageListFigures parseImageList(const QString& text);

}  // namespace model
