// Table tests: TABLE_CASE(table, row) as the first line of the loop over a
// table's rows makes every failure in the loop body say which row it is, by
// its number and, where the row has one, its name (a member name or what).
#pragma once

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>

namespace table_case {

template <class Table, class Row>
std::string label(const Table& table, const Row& row) {
    std::ostringstream out;
    out << "case " << (&row - std::data(table)) + 1 << " of " << std::size(table);
    if constexpr (requires { out << row.name; })
        out << ": " << row.name;
    else if constexpr (requires { out << row.what; })
        out << ": " << row.what;
    return out.str();
}

}  // namespace table_case

#define TABLE_CASE(table, row) SCOPED_TRACE(::table_case::label(table, row))
