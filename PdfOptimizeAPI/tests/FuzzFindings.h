// A document the fuzz target made from its seed "text.pdf" by splicing it into itself: the second
// page's content runs on into a second copy of the catalogue and page tree. qpdf rebuilds it with a
// page object that is no dictionary, and warns about that page again when it reads the output.
#pragma once

namespace pdfopt {

inline constexpr char kSplicedIntoItselfPdf[] =
    "%PDF-1.3\n%\xbf\xf7\xa2\xfe"
    R"~(
1 0 obj
<< /Pages 2 0 R /Type /Catalog >>
endobj
2 0 obj
<< /Count 2 /Kids [ 3 0 R 4 0 R ] /Type /Pages >>
endobj
3 0 obj
<< /Contents 5 0 R /MediaBox [ 0 0 612 792 ] /Parent 2 0 R /Resources << /Font << /F1 << /BaseFont /Helvetica /Encoding /WinAnsiEncoding /Subtype /Type1 /Type /Font >> >> >> /Type /Page >>
endobj
4 0 obj
<< /Contents 6 0 R /MediaBox [ 0 0 612 792 ] /Parent 2 0 R /Resources << /Font << /F1 << /BaseFont /Helvetica /Encoding /WinAnsiEncoding /Subtype /Type1 /Type /Font >> >> >> /Type /Page >>
endobj
5 0 obj
<< /Length 520 >>
stream
BT /F1 11 Tf 72 720 Td 14 TL
(Line 0 of page 1: text stays text) '
(Line 1 of page 1: text stays text) '
(Line 2 of page 1: text stays text) '
(Line 3 of page 1: text stays text) '
(Line 4 of page 1: text stays text) '
(Line 5 of page 1: text stays text) '
(Line 6 of page 1: text stays text) '
(Line 7 of page 1: text stays text) '
(Line 8 of page 1: text stays text) '
(Line 9 of page 1: text stays text) '
(Line 10 of page 1: text stays text) '
(Line 11 of page 1: text stays text) '
ET 0 0 1 RG 72 100 m 540 100 l S
endstream
endobj
6 0 obj
<< /Length 520 >>
stream
BT /F1 11 Tf 72 720 Td 14  /Pages 2 0 R /Type /Catalog >>
endobj
2 0 obj
<< /Count 2 /Kids [ 3 0 R 4 0 R ] /Type /Pages >>
endobj
3 0 obj
<< /Contents 5 0 R /MediaBox [ 0 0 612 792 ] /Parent 2 0 R /Resources << /Font << /F1 << /BaseFont /Helvetica /Encoding /WinAnsiEncodingTL
(Line 0 of page 2: text stays text) '
(Line 1 of page 2: text stays text) '
(Line 2 of page 2: text stays text) '
(Line 3 of page 2: text stays text) '
(Line 4 of page 2: text stays text) '
(Line 5 of page 2: text stays text) '
(Line 6 of page 2: text stays text) '
(Line 7 of page 2: text stays text) '
(Line 8 of page 2: text stays text) '
(Line 9 of page 2: text stays text) '
(Line 10 of page 2: text stays text) '
(Line 11 of page 2: text stays text) '
ET 0 0 1 RG 72 100 m 540 100 l S
endstream
endobj
xref
0 7
0000000000 65535 f 
0000000015 00000 n 
0000000064 00000 n 
0000000129 00000 n 
0000000333 00000 n 
0000000537 00000 n 
0000001107 00000 n 
trailer << /Root 1 0 R /Size 7 /ID [<31415926535897932384626433832795><31415926535897932384626433832795>] >>
startxref
1677
%%EOF
)~";

}  // namespace pdfopt
