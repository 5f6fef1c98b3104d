/* The C interface driven from C: null objects, the error contract, options, info and saving. */
#include "CApiChecks.h"

#include "PdfOptimizeAPI.h"

#include <stdio.h>
#include <string.h>

#define CHECK(condition)                            \
  do {                                              \
    if (!(condition)) {                             \
      snprintf(failure, size, "%s", #condition);    \
      if (object) PdfOptimizeDestroyObject(object); \
      return __LINE__;                              \
    }                                               \
  } while (0)

int pdfoptRunCApiChecks(const char* input, const char* output, char* failure, size_t size) {
  PdfOptimizeObject* object = NULL;
  FILE* file;

  /* A null object fails every call and touches nothing. */
  CHECK(PdfOptimizeOpenA(NULL, input, "") == 0);
  CHECK(PdfOptimizeGetErrorMessageA(NULL) == NULL);
  CHECK(PdfOptimizeSetImageQuality(NULL, 50) == 0);
  CHECK(PdfOptimizeGetInfoEntryA(NULL, "Title") == NULL);
  CHECK(PdfOptimizeSaveAsA(NULL, output, "", "", -2) == 0);
  CHECK(PdfOptimizeClose(NULL) == 0);
  PdfOptimizeDestroyObject(NULL);

  CHECK(PdfOptimizeInitialize() != 0);
  CHECK(PdfOptimizeInitialize() != 0);
  object = PdfOptimizeCreateObject();
  CHECK(object != NULL);
  CHECK(PdfOptimizeGetErrorMessageA(object) == NULL);

  /* Nothing open yet: info and saving fail with a message; setters are kept. */
  CHECK(strcmp(PdfOptimizeGetInfoEntryA(object, "Title"), "") == 0);
  CHECK(PdfOptimizeSetInfoEntryA(object, "Title", "x") == 0);
  CHECK(PdfOptimizeGetErrorMessageA(object) != NULL);
  CHECK(PdfOptimizeSaveAsA(object, output, "", "", -2) == 0);
  CHECK(PdfOptimizeSetImageQuality(object, 75) != 0);

  CHECK(PdfOptimizeOpenA(object, "/nonexistent/none.pdf", "") == 0);
  CHECK(PdfOptimizeGetErrorMessageA(object) != NULL);
  CHECK(strstr(PdfOptimizeGetErrorMessageA(object), "none.pdf") != NULL);

  CHECK(PdfOptimizeOpenA(object, input, "") != 0);
  CHECK(PdfOptimizeSetProfile(object, 1) != 0);
  CHECK(PdfOptimizeSetProfile(object, 7) == 0);
  CHECK(PdfOptimizeSetColorConversion(object, 0) != 0);
  CHECK(PdfOptimizeSetColorConversion(object, 9) == 0);
  CHECK(PdfOptimizeSetColorResolutionDPI(object, 150.0f) != 0);
  CHECK(PdfOptimizeSetContinuousCompressions(object, 1030) != 0);
  CHECK(PdfOptimizeSetStrip(object, 68u) != 0);
  CHECK(PdfOptimizeSetLinearize(object, 0) != 0);

  CHECK(PdfOptimizeSetInfoEntryA(object, "Title",
                                 "Gr\xc3\xbc\xc3\x9f"
                                 "e \xe2\x82\xac") != 0);
  CHECK(strcmp(PdfOptimizeGetInfoEntryA(object, "Title"),
               "Gr\xc3\xbc\xc3\x9f"
               "e \xe2\x82\xac") == 0);
  CHECK(PdfOptimizeSetInfoEntryA(object, "Author", "") != 0);
  CHECK(strcmp(PdfOptimizeGetInfoEntryA(object, "Author"), "") == 0);
  CHECK(PdfOptimizeSetInfoEntryA(object, "", "x") == 0);

  CHECK(PdfOptimizeSaveAsA(object, output, "", "", 0) == 0); /* only -2 is a mode */
  CHECK(PdfOptimizeSaveAsA(object, output, "", "", -2) != 0);
  file = fopen(output, "rb");
  CHECK(file != NULL);
  fclose(file);
  CHECK(PdfOptimizeClose(object) != 0);
  CHECK(PdfOptimizeClose(object) != 0); /* closing twice is fine */

  /* The saved file opens again and holds the entries as set. */
  CHECK(PdfOptimizeOpenA(object, output, "") != 0);
  CHECK(strcmp(PdfOptimizeGetInfoEntryA(object, "Title"),
               "Gr\xc3\xbc\xc3\x9f"
               "e \xe2\x82\xac") == 0);
  CHECK(strncmp(PdfOptimizeGetInfoEntryA(object, "ModDate"), "D:", 2) == 0);
  CHECK(PdfOptimizeSaveInMemory(object) != 0);
  PdfOptimizeDestroyObject(object); /* destroys an object with an open document */
  object = NULL;

  PdfOptimizeUnInitialize();
  PdfOptimizeUnInitialize();
  PdfOptimizeUnInitialize(); /* one too many does no harm */
  return 0;
}
