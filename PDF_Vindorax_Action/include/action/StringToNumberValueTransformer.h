// Shows whole numbers of the action's parameters in text fields and reads them back.
#pragma once

#include <QVariant>

namespace action {

class StringToNumberValueTransformer {
 public:
  // Number to text: a whole number as its decimal text, another number in its shortest form
  // (2.5 gives "2.5"); no value and anything that is no number give no value.
  static QVariant transformedValue(const QVariant& value);
  // Text to number: the text's leading 32-bit integer as C's atoi reads it (blanks skipped, a
  // sign, digits; 0 without digits; clamped to the 32-bit range); anything else gives no value.
  static QVariant reverseTransformedValue(const QVariant& value);
};

}  // namespace action
