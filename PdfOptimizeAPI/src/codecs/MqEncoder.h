// The MQ binary arithmetic encoder of JBIG2 (the adaptive coder JPEG 2000 shares), with one
// probability state per context.
#pragma once

#include "codecs/Bytes.h"

#include <cstdint>
#include <vector>

namespace pdfopt {

class MqEncoder {
 public:
  explicit MqEncoder(size_t contexts);

  void encode(uint32_t context, int bit);
  // Ends the data with the 0xFF 0xAC marker and hands it over; the encoder is spent.
  Bytes finish();

 private:
  void renormalise();
  void byteOut();
  void emit(uint32_t byte);

  struct State {
    uint8_t index = 0;
    uint8_t mps = 0;
  };
  std::vector<State> states_;
  uint32_t a_ = 0x8000;
  uint32_t c_ = 0;
  int ct_ = 12;
  // The byte last produced, still open to a carry; none before the first.
  uint32_t b_ = 0;
  bool haveB_ = false;
  Bytes out_;
};

}  // namespace pdfopt
