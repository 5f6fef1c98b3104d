/* libPdfOptimizeAPI — the C interface of the PDF optimiser.
 *
 * Ownership and lifetime: a PdfOptimizeObject is one document job. PdfOptimizeCreateObject makes
 * it, the caller owns it until PdfOptimizeDestroyObject. An object is used by one thread at a
 * time; different objects may work in parallel on different threads.
 *
 * Errors: no call ever throws or aborts on bad input. Calls that can fail return 0 on failure and
 * nonzero on success; PdfOptimizeGetErrorMessageA then gives the reason. A null object makes
 * every call fail (or return null) without touching memory.
 *
 * Texts are NUL-terminated UTF-8; "no password" is the empty text. Flags and codes are 32-bit
 * integers, resolutions 32-bit floats. Option setters only store their value: it takes effect at
 * the next PdfOptimizeSaveAsA or PdfOptimizeSaveInMemory. Setters called before
 * PdfOptimizeOpenA are kept.
 *
 * What each option does to a document, and what it leaves alone: OPTIMISER.md, beside this
 * header's folder.
 */
#ifndef PDF_OPTIMIZE_API_H
#define PDF_OPTIMIZE_API_H

#include <stdint.h>

#if defined(PDF_OPTIMIZE_API_BUILD)
#define PDFOPT_EXPORT __attribute__((visibility("default")))
#else
#define PDFOPT_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PdfOptimizeObject PdfOptimizeObject;

/* Library life. Initialize may be called several times (once per engine object that uses the
 * library); each call is matched by one UnInitialize. Objects may be created without it. */
PDFOPT_EXPORT int32_t PdfOptimizeInitialize(void);
PDFOPT_EXPORT void PdfOptimizeUnInitialize(void);

/* A new job with the library defaults of PdfOptimizeSetProfile(1); null only when out of memory.
 * Destroy closes an open document first; destroying null does nothing. */
PDFOPT_EXPORT PdfOptimizeObject* PdfOptimizeCreateObject(void);
PDFOPT_EXPORT void PdfOptimizeDestroyObject(PdfOptimizeObject* object);

/* Opens the PDF at path, decrypting it with password (user or owner password; "" for none) and
 * repairing a damaged cross-reference table where that is possible. Returns 0 when the file
 * cannot be read, is not a PDF, or needs a password that was not given. An object holds one
 * document; opening again closes the previous one. */
PDFOPT_EXPORT int32_t PdfOptimizeOpenA(PdfOptimizeObject* object, const char* path, const char* password);

/* The message of the last failure on this object, or null when nothing failed. Valid until the
 * next call on the object. Never contains a password. */
PDFOPT_EXPORT const char* PdfOptimizeGetErrorMessageA(PdfOptimizeObject* object);

/* Profile 1 restores the library's own defaults: quality 75, 150 dpi colour and monochrome,
 * 300 dpi bitonal, thresholds 1.5 times the resolutions, every lossless option on, strip mask 68.
 * Any other profile number fails and changes nothing. */
PDFOPT_EXPORT int32_t PdfOptimizeSetProfile(PdfOptimizeObject* object, int32_t profile);

/* ---- Image options ------------------------------------------------------------------------ */

/* JPEG quality 0–100 for images that are (re-)encoded as JPEG. Clamped to 0–100. */
PDFOPT_EXPORT int32_t PdfOptimizeSetImageQuality(PdfOptimizeObject* object, int32_t quality);

/* Colour conversion: 0 keep, 1 RGB, 2 CMYK, 3 gray. Other values fail. */
PDFOPT_EXPORT int32_t PdfOptimizeSetColorConversion(PdfOptimizeObject* object, uint32_t conversion);

/* Downsampling per image class: an image whose resolution on its largest drawing (pixels over
 * drawn size, the lower axis) is above the class's threshold is resampled to the class's
 * resolution. A value of 0 or below turns downsampling of the class off. The generic
 * class (ResolutionDPI / ThresholdDPI) holds images of no other class, soft masks among them. */
PDFOPT_EXPORT int32_t PdfOptimizeSetBitonalResolutionDPI(PdfOptimizeObject* object, float dpi);
PDFOPT_EXPORT int32_t PdfOptimizeSetBitonalThresholdDPI(PdfOptimizeObject* object, float dpi);
PDFOPT_EXPORT int32_t PdfOptimizeSetColorResolutionDPI(PdfOptimizeObject* object, float dpi);
PDFOPT_EXPORT int32_t PdfOptimizeSetColorThresholdDPI(PdfOptimizeObject* object, float dpi);
PDFOPT_EXPORT int32_t PdfOptimizeSetMonochromeResolutionDPI(PdfOptimizeObject* object, float dpi);
PDFOPT_EXPORT int32_t PdfOptimizeSetMonochromeThresholdDPI(PdfOptimizeObject* object, float dpi);
PDFOPT_EXPORT int32_t PdfOptimizeSetResolutionDPI(PdfOptimizeObject* object, float dpi);
PDFOPT_EXPORT int32_t PdfOptimizeSetThresholdDPI(PdfOptimizeObject* object, float dpi);

/* Nonzero: pixels outside the area an image is clipped to on every use are cut off. */
PDFOPT_EXPORT int32_t PdfOptimizeSetClipImages(PdfOptimizeObject* object, int32_t on);
/* Nonzero: all-gray RGB images become gray, images of at most 256 colours become indexed, pure
 * black-and-white gray images become 1 bit. */
PDFOPT_EXPORT int32_t PdfOptimizeSetReduceColorComplexity(PdfOptimizeObject* object, int32_t on);
/* Nonzero: existing JPEG images are re-encoded at the set quality even when not downsampled. */
PDFOPT_EXPORT int32_t PdfOptimizeSetForceRecompression(PdfOptimizeObject* object, int32_t on);

/* Compression codes. Raw, JBIG2, JPEG 2000 and MRC are never written, and the existing stream
 * is always kept when nothing allowed is smaller. */
enum PdfOptimizeCompressionCode {
  PdfOptimizeCompressionRaw = 0,
  PdfOptimizeCompressionJpeg = 1,
  PdfOptimizeCompressionFlate = 2,
  PdfOptimizeCompressionFlatePredictors = 3, /* Flate with PNG predictors */
  PdfOptimizeCompressionLzw = 5,             /* decode only */
  PdfOptimizeCompressionCcittG4 = 6,
  PdfOptimizeCompressionJbig2 = 7,
  PdfOptimizeCompressionJpeg2000 = 8,
  PdfOptimizeCompressionMrc = 9,
  PdfOptimizeCompressionKeepExisting = 10 /* keep the existing stream when it is no larger */
};

/* Compression masks: bit (1 << code) allows an encoder. */
#define PDF_OPTIMIZE_COMPRESSION_BIT(code) (1 << (code))
/* The masks of PdfOptimizeSetProfile(1): bitonal 1216 (keep, JBIG2, G4), continuous 1030 (keep,
 * Flate, JPEG), indexed 1036 (keep, Flate with predictors, Flate). */
#define PDF_OPTIMIZE_DEFAULT_BITONAL_COMPRESSIONS                     \
  (PDF_OPTIMIZE_COMPRESSION_BIT(PdfOptimizeCompressionKeepExisting) | \
   PDF_OPTIMIZE_COMPRESSION_BIT(PdfOptimizeCompressionJbig2) |        \
   PDF_OPTIMIZE_COMPRESSION_BIT(PdfOptimizeCompressionCcittG4))
#define PDF_OPTIMIZE_DEFAULT_CONTINUOUS_COMPRESSIONS                  \
  (PDF_OPTIMIZE_COMPRESSION_BIT(PdfOptimizeCompressionKeepExisting) | \
   PDF_OPTIMIZE_COMPRESSION_BIT(PdfOptimizeCompressionFlate) |        \
   PDF_OPTIMIZE_COMPRESSION_BIT(PdfOptimizeCompressionJpeg))
#define PDF_OPTIMIZE_DEFAULT_INDEXED_COMPRESSIONS                        \
  (PDF_OPTIMIZE_COMPRESSION_BIT(PdfOptimizeCompressionKeepExisting) |    \
   PDF_OPTIMIZE_COMPRESSION_BIT(PdfOptimizeCompressionFlatePredictors) | \
   PDF_OPTIMIZE_COMPRESSION_BIT(PdfOptimizeCompressionFlate))
PDFOPT_EXPORT int32_t PdfOptimizeSetBitonalCompressions(PdfOptimizeObject* object, int32_t mask);
PDFOPT_EXPORT int32_t PdfOptimizeSetContinuousCompressions(PdfOptimizeObject* object, int32_t mask);
PDFOPT_EXPORT int32_t PdfOptimizeSetIndexedCompressions(PdfOptimizeObject* object, int32_t mask);
/* 0: among the allowed encoders, the one giving the smallest stream. Other values are stored
 * only: the smallest is always taken. */
PDFOPT_EXPORT int32_t PdfOptimizeSetForceCompressionTypes(PdfOptimizeObject* object, int32_t mode);
/* 0: no dithering when colours or bit depth are reduced. Other values are stored only. */
PDFOPT_EXPORT int32_t PdfOptimizeSetDitheringMode(PdfOptimizeObject* object, int32_t mode);

/* Mixed raster content settings; stored, used only when a compression mask allows
 * PdfOptimizeCompressionMrc. The compressions are one code each. */
PDFOPT_EXPORT int32_t PdfOptimizeSetMrcLayerCompression(PdfOptimizeObject* object, int32_t mask);
PDFOPT_EXPORT int32_t PdfOptimizeSetMrcLayerResolutionDPI(PdfOptimizeObject* object, float dpi);
PDFOPT_EXPORT int32_t PdfOptimizeSetMrcMaskCompression(PdfOptimizeObject* object, int32_t mask);
PDFOPT_EXPORT int32_t PdfOptimizeSetMrcLayerQuality(PdfOptimizeObject* object, int32_t quality);
PDFOPT_EXPORT int32_t PdfOptimizeSetMrcRecognizePictures(PdfOptimizeObject* object, int32_t on);
PDFOPT_EXPORT int32_t PdfOptimizeSetMrcPictCompression(PdfOptimizeObject* object, int32_t mask);

/* Nonzero: every image drawing is removed from the content, and the images with it. */
PDFOPT_EXPORT int32_t PdfOptimizeSetRemoveImages(PdfOptimizeObject* object, int32_t on);

/* ---- Font options ------------------------------------------------------------------------- */

/* Nonzero: OpenType-wrapped CFF fonts are stored as bare CFF. */
PDFOPT_EXPORT int32_t PdfOptimizeSetConvertToCFF(PdfOptimizeObject* object, int32_t on);
/* Nonzero: identical embedded font programs are stored once. */
PDFOPT_EXPORT int32_t PdfOptimizeSetMergeEmbeddedFonts(PdfOptimizeObject* object, int32_t on);
/* Nonzero: embedded copies of the Latin standard fonts (Times, Helvetica, Courier; non-symbolic
 * simple fonts) are removed where a reader's own copy draws the same text. */
PDFOPT_EXPORT int32_t PdfOptimizeSetRemoveStandardFonts(PdfOptimizeObject* object, int32_t on);
/* Nonzero: embedded fonts that are not yet subset are cut to the glyphs the document uses,
 * except fonts that a form field's default resources use. */
PDFOPT_EXPORT int32_t PdfOptimizeSetSubsetFonts(PdfOptimizeObject* object, int32_t on);

/* ---- Structure options -------------------------------------------------------------------- */

/* Nonzero: unused resource entries removed, identical streams stored once, content streams
 * recompressed at the best Flate level. */
PDFOPT_EXPORT int32_t PdfOptimizeSetOptimizeResources(PdfOptimizeObject* object, int32_t on);
/* Nonzero: only reachable objects are written, in object streams with a cross-reference stream. */
PDFOPT_EXPORT int32_t PdfOptimizeSetRemoveRedundantObjects(PdfOptimizeObject* object, int32_t on);
/* Linearisation is not done; nonzero values are stored only. */
PDFOPT_EXPORT int32_t PdfOptimizeSetLinearize(PdfOptimizeObject* object, int32_t on);
PDFOPT_EXPORT int32_t PdfOptimizeSetAutoLinearize(PdfOptimizeObject* object, int32_t on);

/* Strip mask: 1 article threads, 2 XMP metadata, 4 PieceInfo, 8 structure tree, 16 thumbnails,
 * 32 web-capture information, 64 alternate images, 128 form fields flattened, 256 link
 * annotations removed, 512 other annotations flattened, 1024 output intents. */
PDFOPT_EXPORT int32_t PdfOptimizeSetStrip(PdfOptimizeObject* object, uint32_t mask);

/* ---- Document information ----------------------------------------------------------------- */

/* The current text of an Info dictionary entry (for example "Author", "ModDate"), "" when absent
 * or when no document is open. The text stays valid until the next call on the object. */
PDFOPT_EXPORT const char* PdfOptimizeGetInfoEntryA(PdfOptimizeObject* object, const char* key);
/* Sets an Info entry as the saved file will hold it, as a PDF text string, and keeps the XMP
 * metadata in step (an empty value removes the matching XMP property). An empty CreationDate or
 * ModDate removes that entry, since an empty text is not a date; a ModDate set here is kept at
 * saving instead of the time of saving. Fails when no document is open or the key is empty. */
PDFOPT_EXPORT int32_t PdfOptimizeSetInfoEntryA(PdfOptimizeObject* object, const char* key, const char* value);

/* ---- Processing --------------------------------------------------------------------------- */

/* Applies every option and writes the result to outputPath: first to a temporary file beside it,
 * renamed into place once complete and read back without errors (OPTIMISER.md). Mode -2 keeps
 * the input's security: an encrypted input is written with the same encryption, passwords and
 * permissions; an unencrypted one stays unencrypted (the password arguments are then not used).
 * Other modes fail. */
PDFOPT_EXPORT int32_t PdfOptimizeSaveAsA(PdfOptimizeObject* object, const char* outputPath,
                                         const char* userPassword, const char* ownerPassword, int32_t mode);

/* The next processing (SaveAsA or SaveInMemory) writes the image list to listPath: ASCII, LF,
 * header "page,object,kind,width,height,bpc,dpi,colorspace,filter,bytes", one line per drawn
 * image (soft masks included, kind "smask") at its page of first use, field 7 the effective
 * resolution with one decimal, "-" for an empty field, filters joined with "+". The list
 * describes the document as opened, before any optimising step. */
PDFOPT_EXPORT int32_t PdfOptimizeListImagesA(PdfOptimizeObject* object, const char* listPath);

/* Nonzero: the next processing writes every image once into the current working directory as
 * <base>-<page>-<n>.<ext> (jpg, jp2, tif or png), never overwriting an existing file. */
PDFOPT_EXPORT int32_t PdfOptimizeSetExtractImages(PdfOptimizeObject* object, int32_t on);

/* Processes the document without writing an output file: the image list and the extraction
 * asked for are written, describing the document as opened. Since nothing else of the
 * processing could be seen, the optimising steps are not run. Fails when no document is open. */
PDFOPT_EXPORT int32_t PdfOptimizeSaveInMemory(PdfOptimizeObject* object);

/* Closes the document; the object may open another. Closing with nothing open succeeds. */
PDFOPT_EXPORT int32_t PdfOptimizeClose(PdfOptimizeObject* object);

#ifdef __cplusplus
}
#endif

#endif /* PDF_OPTIMIZE_API_H */
