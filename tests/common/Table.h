#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

// Runs `check` on every row of a table of cases; a failure names the row.
// Rows may carry a `name` member (anything streamable); otherwise the index is used.
namespace TestTable {

template <typename Row>
concept Named = requires(const Row &r)
{
    r.name;
};

template <typename Row, typename Check>
void forEach(const std::vector<Row> &rows, Check check)
{
    for (size_t i = 0; i < rows.size(); ++i) {
        std::string label = "row " + std::to_string(i);
        if constexpr (Named<Row>) {
            ::testing::Message m;
            m << rows[i].name;
            label += " (" + m.GetString() + ")";
        }
        SCOPED_TRACE(label);
        check(rows[i]);
    }
}

template <typename Row, typename Check>
void forEach(std::initializer_list<Row> rows, Check check)
{
    forEach(std::vector<Row>(rows), check);
}

} // namespace TestTable
