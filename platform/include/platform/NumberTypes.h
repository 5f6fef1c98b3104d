// Which QVariant values are numbers, in the sense of a property list's or a settings store's
// number: Booleans and every integer and floating-point type.
#pragma once

namespace platform {

bool isNumberType(int typeId);

}  // namespace platform
