// The encoder follows the procedures of the coder's definition step by step (INITENC, CODEMPS,
// CODELPS, RENORME, BYTEOUT, FLUSH), with the byte pointer replaced by an output vector.
#include "codecs/MqEncoder.h"

#include <array>

namespace pdfopt {

namespace {

struct Qe {
  uint16_t qe;
  uint8_t nmps, nlps, swap;
};

// The 47 probability states: LPS estimate, next state after an MPS and after an LPS, and
// whether an LPS swaps the sense of the MPS.
constexpr std::array<Qe, 47> kStates = {{
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},  {0x0521, 5, 29, 0},
    {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},  {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0},
    {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0}, {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1},
    {0x5401, 16, 14, 0}, {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0}, {0x1C01, 25, 22, 0},
    {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0}, {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0},
    {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0}, {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0},
    {0x02A1, 36, 33, 0}, {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0}, {0x0005, 45, 42, 0},
    {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
}};

}  // namespace

MqEncoder::MqEncoder(size_t contexts) : states_(contexts) {}

void MqEncoder::encode(uint32_t context, int bit) {
  State& s = states_[context];
  const Qe& q = kStates[s.index];
  a_ -= q.qe;
  if (bit == s.mps) {
    if (a_ & 0x8000) {
      c_ += q.qe;
      return;
    }
    if (a_ < q.qe)
      a_ = q.qe;
    else
      c_ += q.qe;
    s.index = q.nmps;
  } else {
    if (a_ < q.qe)
      c_ += q.qe;
    else
      a_ = q.qe;
    if (q.swap) s.mps = static_cast<uint8_t>(1 - s.mps);
    s.index = q.nlps;
  }
  renormalise();
}

void MqEncoder::renormalise() {
  do {
    a_ <<= 1;
    c_ <<= 1;
    if (--ct_ == 0) byteOut();
  } while ((a_ & 0x8000) == 0);
}

void MqEncoder::emit(uint32_t byte) {
  if (haveB_) out_.push_back(static_cast<uint8_t>(b_));
  b_ = byte;
  haveB_ = true;
}

void MqEncoder::byteOut() {
  if (b_ == 0xFF && haveB_) {
    // After 0xFF only seven bits go into the next byte, so no carry can follow it.
    emit(c_ >> 20);
    c_ &= 0xFFFFF;
    ct_ = 7;
    return;
  }
  if (c_ >= 0x8000000) {
    ++b_;  // the carry; the byte before the first never receives one
    c_ &= 0x7FFFFFF;
    if (b_ == 0xFF) {
      emit(c_ >> 20);
      c_ &= 0xFFFFF;
      ct_ = 7;
      return;
    }
  }
  emit(c_ >> 19);
  c_ &= 0x7FFFF;
  ct_ = 8;
}

Bytes MqEncoder::finish() {
  // The shortest value inside the final interval.
  const uint32_t top = c_ + a_;
  c_ |= 0xFFFF;
  if (c_ >= top) c_ -= 0x8000;
  c_ <<= ct_;
  byteOut();
  c_ <<= ct_;
  byteOut();
  if (b_ != 0xFF) emit(0xFF);
  emit(0xAC);
  out_.push_back(static_cast<uint8_t>(b_));
  haveB_ = false;
  return std::move(out_);
}

}  // namespace pdfopt
