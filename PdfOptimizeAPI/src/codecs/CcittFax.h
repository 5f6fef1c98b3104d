// CCITT fax coding of bitonal images: Group 4 encoding, and decoding of Group 3 (1-D and 2-D)
// and Group 4 data with the PDF CCITTFaxDecode parameters.
#pragma once

#include "codecs/Bytes.h"
#include "codecs/PixelImage.h"

namespace pdfopt {

// The /DecodeParms of a CCITTFaxDecode stream, with their PDF defaults.
struct CcittParams {
  int k = 0;  // < 0: Group 4; 0: Group 3 1-D; > 0: Group 3 mixed 1-D/2-D
  int columns = 1728;
  int rows = 0;                   // 0: as many as the data holds
  bool blackIs1 = false;          // false: decoded black pixels are 0 bits
  bool encodedByteAlign = false;  // each coded row starts on a byte boundary
  bool endOfLine = false;         // rows carry EOL codes
  bool endOfBlock = true;         // the data ends with EOFB / RTC
};

struct CcittStream {
  Bytes data;
  CcittParams params;  // what to write as /DecodeParms: /K -1 /Columns w /Rows h (BlackIs1 false)
};

// Group 4 encodes a 1-bit image through libtiff. The image's bits are taken as the PDF gray
// convention (0 = black), and the stream decodes to the same bits with the default BlackIs1
// false, so the image dictionary keeps /ColorSpace /DeviceGray, /BitsPerComponent 1 and its
// /Decode array (or /ImageMask) unchanged. The data ends with an EOFB code.
Result<CcittStream> encodeCcittG4(const BitImage& image);

// Decodes CCITT data to 1-bit rows (0 = black unless blackIs1). EOL codes are recognised
// wherever a row may start, with or without endOfLine (with encodedByteAlign, only after the
// alignment unless endOfLine is set); two in a row (EOFB, RTC) end the data. Fails on invalid codes, on
// uncompressed-mode extensions and when the data ends before `rows` rows (value then keeps the
// rows decoded before the fault, with height set to their number).
Result<BitImage> decodeCcitt(ByteView data, const CcittParams& params);

}  // namespace pdfopt
