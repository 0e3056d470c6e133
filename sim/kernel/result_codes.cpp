/*
 * Turns a result code back into its name by searching one table, built at compile time from the
 * kernel and service lists and checked there for duplicate values. An unknown code gives null.
 */
#include "sim/kernel/result_codes.h"

#include <iterator>

#include "sim/services/result_codes.h"

namespace quill::sim::rc {

namespace {

struct Named {
  Result value;
  const char* name;
};

// The trailing comma lets the rows of both lists run on as one initializer.
#define QUILL_NAME_RESULT(name, value) {static_cast<Result>(value), #name},
constexpr Named kNames[] = {QUILL_KERNEL_RESULTS(QUILL_NAME_RESULT)
                                QUILL_SERVICE_RESULTS(QUILL_NAME_RESULT)};
#undef QUILL_NAME_RESULT

// A value named twice would be shown by whichever name came first.
constexpr bool distinct() {
  for (size_t i = 0; i < std::size(kNames); ++i) {
    for (size_t j = i + 1; j < std::size(kNames); ++j) {
      if (kNames[i].value == kNames[j].value) return false;
    }
  }
  return true;
}
static_assert(distinct(), "two result codes share a value: give it one name");

}  // namespace

const char* resultName(Result result) {
  for (const Named& n : kNames) {
    if (n.value == result) return n.name;
  }
  return nullptr;
}

}  // namespace quill::sim::rc
