/* Checks of the C interface written in C, so the header stays usable from C. */
#ifndef PDFOPT_C_API_CHECKS_H
#define PDFOPT_C_API_CHECKS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Runs the checks on the PDF at input, saving to output. Returns 0 when all pass; otherwise the
 * number of the failing line, with a description in failure. */
int pdfoptRunCApiChecks(const char* input, const char* output, char* failure, size_t size);

#ifdef __cplusplus
}
#endif

#endif
