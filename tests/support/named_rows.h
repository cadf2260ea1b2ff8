#pragma once
// Rows of a parameterised table that carry a `name`: the name is the row's
// test name and what a failure prints, instead of the row's bytes.
//
//     using test::PrintTo;  // in the rows' namespace, so that gtest finds it
//     INSTANTIATE_TEST_SUITE_P(Cases, Suite, testing::Values(...), test::row_name);

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>

namespace zarvo::test {

template <typename Row>
concept NamedRow = requires(const Row& row) {
    { std::string(row.name) };
};

// gtest looks PrintTo up by argument-dependent lookup in the row's namespace;
// rows live in unnamed namespaces, hence the using-declaration there.
template <NamedRow Row>
void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

struct RowName {
    template <NamedRow Row>
    std::string operator()(const testing::TestParamInfo<Row>& info) const
    {
        return std::string(info.param.name);
    }
};

// The name generator of INSTANTIATE_TEST_SUITE_P for rows with a `name`.
inline constexpr RowName row_name{};

}  // namespace zarvo::test
