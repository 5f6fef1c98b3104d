// Texts and flags the interface shows for numbers: byte counts, reductions in percent, counts as
// switches, numbers as text. Each function stands for one of the application's value
// transformers and says which; none holds state, and all are safe from any thread.
#pragma once

#include <QLocale>
#include <QString>
#include <QVariant>

namespace platform {

// IntToByteStringTransformer, also its byteCountString(for:): a byte count above 0 in the style a
// file manager shows sizes, decimal units with the fraction digits the unit calls for ("1 byte",
// "999 bytes", "600 KB", "1.2 MB", "1.23 GB"), rounded half away from zero and moved to the next
// unit when rounding reaches 1000. A null QString ("no text") for 0 or less.
QString byteCountString(qint64 bytes, const QLocale& locale = QLocale());

// RVPercentReduceStringValueTransformer: a reduction fraction (1 = 100 %) as percent text in the
// locale. Below 0.1 it is rounded up with at most 2 fraction digits (0.00001 gives "0.01%", never
// "0%"); from 0.1 on it is rounded down to a whole number (0.4567 gives "45%"). A null QString for
// 0, less, or a value that is not a finite number.
QString percentReduceString(double fraction, const QLocale& locale = QLocale());

// IntCountToBoolTransformer: true for a count of 2 or more; false for a smaller count, for no
// value (an invalid or null QVariant) and for a value that is not a number.
bool intCountToBool(const QVariant& count);

// IntCountToBoolTransformer2: true for a count below 2; false for 2 or more, for no value and for
// a value that is not a number.
bool intCountToBool2(const QVariant& count);

// NSStringToNSNumberValueTransformer, forward: the number's plain string form ("42", "0.5",
// "1" for true), the empty string for no value; a string passes unchanged.
QString stringToNumberForward(const QVariant& number);

// The result of the reverse direction: number is invalid for "no value"; beep asks the caller to
// sound the alert (the application beeps, the command-line tool does nothing).
struct NumberFromText {
  QVariant number;
  bool beep = false;
};

// NSStringToNSNumberValueTransformer, reverse: a number comes back unchanged; no value or a text
// with none of the digits 0-9 gives the number 0 and a beep; any other text is read as a decimal
// number in the locale (qint64 when whole, else double), and no value when it does not parse.
NumberFromText stringToNumberReverse(const QVariant& value, const QLocale& locale = QLocale());

}  // namespace platform
