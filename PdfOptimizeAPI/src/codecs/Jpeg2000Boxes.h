// Reading and trimming the container of JPEG 2000 data without decoding it.
#pragma once

#include "codecs/Bytes.h"

#include <optional>

namespace pdfopt {

// The coding style the main header of a JPEG 2000 codestream gives every tile.
struct Jpeg2000Coding {
  bool reversible = false;  // 5/3 wavelet: the stored samples are exact when nothing was cut
  int layers = 0;
  int maxPrecision = 0;  // bits of the widest component
  bool signedSamples = false;
};

// Reads the SIZ and COD segments of the codestream, raw (FF 4F FF 51) or inside the jp2c box of
// a JP2 file. Nullopt when the data is neither or its main header cannot be read.
std::optional<Jpeg2000Coding> readJpeg2000Coding(ByteView data);

// The JP2 file without the boxes that hold only metadata for other applications (XML, UUID,
// UUID info, intellectual property): a PDF reader takes nothing from them. Nullopt when the data
// is no JP2 file, its boxes cannot be followed, or there is nothing to remove.
std::optional<Bytes> withoutJpeg2000MetadataBoxes(ByteView data);

}  // namespace pdfopt
