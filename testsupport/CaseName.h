// Names the cases of a parameterised test after their `name` member, with every character but
// letters and digits made '_' (GoogleTest accepts no other):
//
//   INSTANTIATE_TEST_SUITE_P(Cases, SomeTest, testing::ValuesIn(kCases), testsupport::CaseName());
#pragma once

#include <cctype>
#include <string>

namespace testsupport {

struct CaseName {
  template <class ParamInfo>
  std::string operator()(const ParamInfo& test) const {
    std::string name(test.param.name);
    for (char& ch : name) {
      if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return name;
  }
};

}  // namespace testsupport
