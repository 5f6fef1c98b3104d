// JBIG2 decoding: a jbig2dec context per stream, with a byte budget on its allocations.
#include "codecs/Jbig2.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include <jbig2.h>
// jbig2.h defines `inline` away when it is not a macro, which it never is in C++.
#undef inline

namespace pdfopt {

namespace {

// An allocator that refuses to go past a budget; each block carries its size in front.
struct BudgetAllocator {
  Jbig2Allocator base{};  // first, so jbig2dec's pointer is ours
  size_t used = 0;
  // The budget counts the sizes jbig2dec asks for, not the headers in front of the blocks.
  size_t budget = 2 * kMaxDecodedBytes;
};

// Only the first sizeof(size_t) bytes of the header are used; the full width keeps the pointer
// handed out as strictly aligned as malloc's own.
constexpr size_t kHeader = alignof(std::max_align_t);

void* budgetAlloc(Jbig2Allocator* a, size_t size) {
  auto* self = reinterpret_cast<BudgetAllocator*>(a);
  // Compared with what is left rather than as used + size, which could wrap for a huge request;
  // used never exceeds budget, so the subtraction cannot wrap either.
  if (size > self->budget - self->used) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (!block) return nullptr;
  std::memcpy(block, &size, sizeof size);
  self->used += size;
  return block + kHeader;
}

void budgetFree(Jbig2Allocator* a, void* p) {
  if (!p) return;
  auto* self = reinterpret_cast<BudgetAllocator*>(a);
  auto* block = static_cast<unsigned char*>(p) - kHeader;
  size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  self->used -= size;
  std::free(block);
}

// Only growth is held against the budget. When it is refused or realloc fails, the old block stays
// valid and counted, as callers of realloc expect.
void* budgetRealloc(Jbig2Allocator* a, void* p, size_t size) {
  if (!p) return budgetAlloc(a, size);
  auto* self = reinterpret_cast<BudgetAllocator*>(a);
  auto* block = static_cast<unsigned char*>(p) - kHeader;
  size_t old = 0;
  std::memcpy(&old, block, sizeof old);
  if (size > old && size - old > self->budget - self->used) return nullptr;
  auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kHeader));
  if (!grown) return nullptr;
  std::memcpy(grown, &size, sizeof size);
  self->used = self->used - old + size;
  return grown + kHeader;
}

struct Messages {
  std::string fatal;
};

void onMessage(void* data, const char* message, Jbig2Severity severity, uint32_t) {
  auto* messages = static_cast<Messages*>(data);
  // The first fatal message is kept, since later ones tend to follow from it; lesser severities
  // are dropped.
  if (severity == JBIG2_SEVERITY_FATAL && messages->fatal.empty() && message) messages->fatal = message;
}

}  // namespace

Result<BitImage> decodeJbig2(ByteView data, ByteView globals) {
  using Out = Result<BitImage>;
  if (data.empty()) return Out::failure("no JBIG2 data");
  // Both contexts allocate from this one budget and free through it, so it has to outlive them.
  BudgetAllocator allocator;
  allocator.base.alloc = budgetAlloc;
  allocator.base.free = budgetFree;
  allocator.base.realloc = budgetRealloc;
  Messages messages;

  Jbig2GlobalCtx* globalContext = nullptr;
  if (!globals.empty()) {
    Jbig2Ctx* context = jbig2_ctx_new(&allocator.base, JBIG2_OPTIONS_EMBEDDED, nullptr, onMessage, &messages);
    if (!context) return Out::failure("jbig2dec unavailable");
    // Until it becomes a global context, this context is still ours to free on failure.
    if (jbig2_data_in(context, globals.data(), globals.size()) < 0) {
      jbig2_ctx_free(context);
      return Out::failure("damaged JBIG2 globals: " + messages.fatal);
    }
    globalContext = jbig2_make_global_ctx(context);  // takes over the context
  }

  Out result;
  Jbig2Ctx* context =
      jbig2_ctx_new(&allocator.base, JBIG2_OPTIONS_EMBEDDED, globalContext, onMessage, &messages);
  if (!context) {
    if (globalContext) jbig2_global_ctx_free(globalContext);
    return Out::failure("jbig2dec unavailable");
  }
  Jbig2Image* page = nullptr;
  if (jbig2_data_in(context, data.data(), data.size()) < 0) {
    result.error = "damaged JBIG2 data";
  } else {
    // An embedded stream may omit its end-of-page segment.
    jbig2_complete_page(context);
    page = jbig2_page_out(context);
    if (!page) result.error = "JBIG2 data holds no page";
  }
  if (page) {
    // The stride must cover a whole row, since the copy below steps through page->data by it: a
    // width of 10 needs (10 + 7) / 8 = 2 bytes.
    if (page->width == 0 || page->height == 0 || page->width > (1u << 24) ||
        page->stride < (page->width + 7) / 8) {
      result.error = "invalid JBIG2 page size";
    } else {
      BitImage& image = result.value;
      image.width = static_cast<int>(page->width);
      image.height = static_cast<int>(page->height);
      const size_t rowBytes = image.rowBytes();
      image.bits.resize(rowBytes * page->height);
      for (uint32_t y = 0; y < page->height; ++y) {
        const uint8_t* src = page->data + static_cast<size_t>(y) * page->stride;
        uint8_t* dst = image.bits.data() + static_cast<size_t>(y) * rowBytes;
        // Whole bytes are flipped, 0xF0 into 0x0F, so the padding bits after the last column flip
        // too.
        for (size_t i = 0; i < rowBytes; ++i) dst[i] = static_cast<uint8_t>(~src[i]);
      }
    }
    // The page goes back while its context still exists, and the global context is freed last
    // because the page context refers to it.
    jbig2_release_page(context, page);
  }
  jbig2_ctx_free(context);
  if (globalContext) jbig2_global_ctx_free(globalContext);
  if (!result.ok()) {
    // The text may also stem from a fatal message given while the globals were read.
    if (!messages.fatal.empty()) result.error += ": " + messages.fatal;
    result.value = BitImage{};
  }
  return result;
}

}  // namespace pdfopt
