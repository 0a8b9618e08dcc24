// A table for people, aligned in columns like `unzip -l`: numbers right
// aligned, the last column (the name) left aligned and never padded, a rule
// of dashes under the header and above the totals row.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

class TextTable {
public:
    struct Column {
        std::string header;
        bool alignRight;
    };

    explicit TextTable(std::vector<Column> columns) : columns_(std::move(columns)) {}

    void addRow(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }
    // The totals row; empty cells stay blank, also in the rule above it.
    void setTotals(std::vector<std::string> cells) { totals_ = std::move(cells); }

    void print(std::FILE* out) const;

private:
    std::vector<Column> columns_;
    std::vector<std::vector<std::string>> rows_;
    std::vector<std::string> totals_;
};
