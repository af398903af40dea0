// How the tables of cases are shown: every row names itself, in a field
// `what`, and gtest shows a row by that name (in a failure and in the test's
// name CTest lists) instead of its bytes.
//
// gtest prints a value through an operator<< it finds by the value's own
// namespace, so a test file whose rows live in a namespace of their own
// takes this one into it with `using sfx::test::operator<<;`.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace sfx::test {

// Writes the row's name; only for types that have a field `what`.
template <typename Row>
auto operator<<(std::ostream& out, const Row& row) -> decltype(out << row.what) {
    return out << row.what;
}

// The test-name generator for a table whose names are identifiers
// (snake_case), so that CTest can select a row by its name.
struct named_by_what {
    template <typename Row>
    std::string operator()(const testing::TestParamInfo<Row>& tested) const {
        return tested.param.what;
    }
};

}  // namespace sfx::test
