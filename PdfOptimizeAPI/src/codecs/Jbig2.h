// JBIG2 (JBIG2Decode) decoding through jbig2dec.
#pragma once

#include "codecs/Bytes.h"
#include "codecs/PixelImage.h"

namespace pdfopt {

// Decodes the embedded JBIG2 stream of a PDF image (segments without a file header, page 1),
// with the /JBIG2Globals stream's data when there is one (empty: none). The rows follow the PDF
// filter's convention, 0 = black (JBIG2 itself paints black with 1 bits). Fails on malformed data,
// on a stream without a page, and when decoding would need more than kMaxDecodedBytes.
Result<BitImage> decodeJbig2(ByteView data, ByteView globals = {});

}  // namespace pdfopt
