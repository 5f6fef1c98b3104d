// Matrices and boxes of PDF's coordinate spaces, as the content walks use them.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <cmath>

namespace pdfopt::content {

// An affine matrix in PDF's row-vector convention: a point p maps to p × M.
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  // m applied first, then this (the effect of "m cm" on a CTM equal to this).
  Matrix after(const Matrix& m) const {
    return {m.a * a + m.b * c, m.a * b + m.b * d,     m.c * a + m.d * c,
            m.c * b + m.d * d, m.e * a + m.f * c + e, m.e * b + m.f * d + f};
  }
  void apply(double x, double y, double& ox, double& oy) const {
    ox = a * x + c * y + e;
    oy = b * x + d * y + f;
  }
  bool invert(Matrix& out) const {
    double det = a * d - b * c;
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) return false;
    out.a = d / det;
    out.b = -b / det;
    out.c = -c / det;
    out.d = a / det;
    out.e = (c * f - d * e) / det;
    out.f = (b * e - a * f) / det;
    return true;
  }
  bool finite() const {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) && std::isfinite(e) &&
           std::isfinite(f);
  }
};

// The matrix of a six-number array; the identity when the array is not one.
inline Matrix matrixFrom(QPDFObjectHandle array) {
  Matrix m;
  if (!array.isArray() || array.getArrayNItems() != 6) return m;
  double v[6];
  for (int i = 0; i < 6; ++i)
    if (!array.getArrayItem(i).getValueAsNumber(v[i])) return Matrix{};
  Matrix r{v[0], v[1], v[2], v[3], v[4], v[5]};
  return r.finite() ? r : Matrix{};
}

// An axis-aligned box; empty when x0 >= x1 or y0 >= y1.
struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  static Box of(double ax, double ay, double bx, double by) {
    return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
  }
  // The bounding box of this box's corners mapped through m.
  Box mapped(const Matrix& m) const {
    double xs[4], ys[4];
    m.apply(x0, y0, xs[0], ys[0]);
    m.apply(x1, y0, xs[1], ys[1]);
    m.apply(x0, y1, xs[2], ys[2]);
    m.apply(x1, y1, xs[3], ys[3]);
    return {*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
            *std::max_element(ys, ys + 4)};
  }
  bool empty() const { return !(x0 < x1 && y0 < y1); }
  Box intersect(const Box& o) const {
    return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
  }
};

// The box of a four-number rectangle array, corners in any order. False when it is not one.
inline bool boxFrom(QPDFObjectHandle array, Box& out) {
  if (!array.isArray() || array.getArrayNItems() != 4) return false;
  double v[4];
  for (int i = 0; i < 4; ++i)
    if (!array.getArrayItem(i).getValueAsNumber(v[i]) || !std::isfinite(v[i])) return false;
  out = Box::of(v[0], v[1], v[2], v[3]);
  return true;
}

}  // namespace pdfopt::content
