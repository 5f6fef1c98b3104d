// libjpeg error, source and destination managers over memory.
#include "codecs/JpegSupport.h"

#include <algorithm>
#include <cstring>

#include <jerror.h>

namespace pdfopt::jpeg {

namespace {

// Connects libjpeg's callbacks to memory buffers and to the caller's setjmp. The functions at the
// end install the callbacks in a manager struct and hand libjpeg its pub member; the error and
// destination callbacks get that pointer back and cast it to the enclosing struct, which works
// because pub comes first. The installed structs and buffers must therefore outlive their use by
// libjpeg. On a fatal error the message is formatted before the jump, and jump must have been
// armed by then.
void errorExit(j_common_ptr cinfo) {
  auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, manager->message);
  std::longjmp(manager->jump, 1);
}

void emitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages
  auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (manager->warnings++ == 0) (*cinfo->err->format_message)(cinfo, manager->firstWarning);
}

void outputMessage(j_common_ptr) {}

// Must not be zero, since emptyOutputBuffer grows the buffer by doubling.
constexpr size_t kInitialOutput = 64 * 1024;

void initDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
  dest->out->resize(kInitialOutput);
  dest->pub.next_output_byte = dest->out->data();
  dest->pub.free_in_buffer = dest->out->size();
}

boolean emptyOutputBuffer(j_compress_ptr cinfo) {
  // libjpeg calls this when the buffer is full, ignoring free_in_buffer: the whole buffer is used.
  auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
  const size_t used = dest->out->size();
  // Resizing may move the storage, so the write pointer is rebuilt from data(): a full 65536 bytes
  // become 131072, with writing resumed at offset 65536.
  dest->out->resize(used * 2);
  dest->pub.next_output_byte = dest->out->data() + used;
  dest->pub.free_in_buffer = dest->out->size() - used;
  return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
  // Cuts the unwritten tail: 131072 bytes with 31072 free leave 100000.
  dest->out->resize(dest->out->size() - dest->pub.free_in_buffer);
}

void initSource(j_decompress_ptr) {}

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

boolean fillInputBuffer(j_decompress_ptr cinfo) {
  // The warning reaches emitMessage and is counted, which makes decodeJpeg reject the data unless
  // acceptDamaged is set.
  WARNMS(cinfo, JWRN_JPEG_EOF);
  cinfo->src->next_input_byte = kEndOfImage;
  cinfo->src->bytes_in_buffer = 2;
  return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  auto* src = cinfo->src;
  if (static_cast<unsigned long>(count) > src->bytes_in_buffer) {
    // The whole input is in the buffer: skipping past it reaches the end.
    (void)(*src->fill_input_buffer)(cinfo);
    return;
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<size_t>(count);
}

void termSource(j_decompress_ptr) {}

}  // namespace

jpeg_error_mgr* installErrorManager(ErrorManager& manager) {
  // Fills in the default callbacks, so the replacements must come after it; format_message stays
  // the library's.
  jpeg_error_mgr* err = jpeg_std_error(&manager.pub);
  err->error_exit = errorExit;
  err->emit_message = emitMessage;
  err->output_message = outputMessage;
  return err;
}

void useVectorDestination(j_compress_ptr cinfo, VectorDestination& destination, Bytes& out) {
  destination.out = &out;
  destination.pub.init_destination = initDestination;
  destination.pub.empty_output_buffer = emptyOutputBuffer;
  destination.pub.term_destination = termDestination;
  cinfo->dest = &destination.pub;
}

void useMemorySource(j_decompress_ptr cinfo, MemorySource& source, ByteView data) {
  source.data = data;
  source.pub.init_source = initSource;
  source.pub.fill_input_buffer = fillInputBuffer;
  source.pub.skip_input_data = skipInputData;
  source.pub.resync_to_restart = jpeg_resync_to_restart;
  source.pub.term_source = termSource;
  source.pub.next_input_byte = data.data();
  source.pub.bytes_in_buffer = data.size();
  cinfo->src = &source.pub;
}

}  // namespace pdfopt::jpeg
