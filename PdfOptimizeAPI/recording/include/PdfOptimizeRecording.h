/* Control of the recording stand-in of libPdfOptimizeAPI, for tests of the code that drives it.
 *
 * The stand-in exports every call of PdfOptimizeAPI.h. Each call is recorded, in order and across
 * all objects and threads, as one line: the call's name without the "PdfOptimize" prefix, then
 * its arguments after the object in parentheses, separated by ", " — texts as they are, integers
 * in decimal, floats with one decimal ("ColorResolutionDPI(150.0)"). Create/Destroy record
 * "CreateObject()" / "DestroyObject()", Initialize/UnInitialize "Initialize()" / "UnInitialize()".
 * Passwords are recorded as given: this library exists only for tests.
 *
 * Behaviour: OpenA succeeds when the file exists (unless told to fail); SaveAsA writes the output
 * file as a copy of the opened input, cut to outputRatio of its size (default 0.5, at least one
 * byte; a ratio above 1 repeats the input), unless told to fail; GetInfoEntryA returns what
 * SetInfoEntryA set, else the value given with PdfOptimizeRecordingSetInfoEntry, else "";
 * ListImagesA and SetExtractImages make SaveInMemory write the canned image list / one file
 * "<input base>-1-1.png" into the current directory. Calls on a null object are recorded and
 * fail. SetInfoEntryA, SaveAsA and SaveInMemory fail when no document is open.
 *
 * Every function here and in the stand-in is safe to call from any thread.
 */
#ifndef PDF_OPTIMIZE_RECORDING_H
#define PDF_OPTIMIZE_RECORDING_H

#include "PdfOptimizeAPI.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Forgets every recorded call and every instruction below (the two counters at the end are
 * kept: they follow objects and initialisations that are still alive). */
PDFOPT_EXPORT void PdfOptimizeRecordingReset(void);

/* All calls recorded since the last reset, one per line, each line ending in "\n". The text is
 * owned by the stand-in and valid until the next call of any function. */
PDFOPT_EXPORT const char* PdfOptimizeRecordingCalls(void);

/* Calls whose name begins with prefix (e.g. "Set"), in the same form. */
PDFOPT_EXPORT const char* PdfOptimizeRecordingCallsWithPrefix(const char* prefix);

/* From now until the next reset, opens of a path containing pathPart (every path when pathPart
 * is "") fail with message (null: no message). */
PDFOPT_EXPORT void PdfOptimizeRecordingFailOpen(const char* pathPart, const char* message);
/* Likewise for saves to a path containing pathPart. */
PDFOPT_EXPORT void PdfOptimizeRecordingFailSave(const char* pathPart, const char* message);
/* Size of a saved output relative to its input (1.0 same size, 2.0 twice as large). */
PDFOPT_EXPORT void PdfOptimizeRecordingSetOutputRatio(double ratio);
/* Makes PdfOptimizeCreateObject return null. */
PDFOPT_EXPORT void PdfOptimizeRecordingFailCreate(int32_t fail);
/* Value GetInfoEntryA returns for key when the job did not set it. */
PDFOPT_EXPORT void PdfOptimizeRecordingSetInfoEntry(const char* key, const char* value);
/* Text SaveInMemory writes as the image list when one was asked for. */
PDFOPT_EXPORT void PdfOptimizeRecordingSetImageList(const char* text);
/* Makes SaveAsA and SaveInMemory take this many milliseconds (to test stopping and queues). */
PDFOPT_EXPORT void PdfOptimizeRecordingSetSaveDelay(int32_t milliseconds);

/* Number of objects created and not yet destroyed (leak checks). */
PDFOPT_EXPORT int32_t PdfOptimizeRecordingLiveObjects(void);
/* Initialize calls minus UnInitialize calls. */
PDFOPT_EXPORT int32_t PdfOptimizeRecordingInitializeBalance(void);

#ifdef __cplusplus
}
#endif

#endif /* PDF_OPTIMIZE_RECORDING_H */
