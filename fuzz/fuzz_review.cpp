// fuzz_review.cpp - the review CSV that inktool review reads: any bytes
// give rows or a reason, never a read past the input or a row count past
// the limit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "inktool/review_csv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<ReviewRow> rows;
    std::string why;
    const bool ok = read_review_csv(std::string_view(reinterpret_cast<const char*>(data), size), rows, why);
    if (ok != why.empty() || rows.size() > MaxReviewRows) __builtin_trap();
    return 0;
}
