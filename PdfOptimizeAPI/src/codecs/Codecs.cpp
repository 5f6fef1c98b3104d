// Placeholder translation unit until the codecs land.
namespace pdfopt {}
