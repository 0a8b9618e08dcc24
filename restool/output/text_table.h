// A table for people, aligned in columns like `unzip -l`: numbers right
// aligned, the last column (the name) left aligned and never padded, a rule
// of dashes under the header and above the totals row. Every cell is
// escaped for display (display_text.h), and columns are as wide as the
// escaped text.
#pragma once

#include <string>
#include <vector>

class TextTable {
public:
    struct Column {
        std::string header;
        bool alignRight;
    };

    explicit TextTable(std::vector<Column> columns) : columns_(std::move(columns)) {}

    void addRow(const std::vector<std::string>& cells) { rows_.push_back(escaped(cells)); }
    // The totals row; empty cells stay blank, also in the rule above it.
    void setTotals(const std::vector<std::string>& cells) { totals_ = escaped(cells); }

    // The whole table, one line per row, each ending in a newline.
    std::string text() const;

private:
    static std::vector<std::string> escaped(const std::vector<std::string>& cells);

    std::vector<Column> columns_;
    std::vector<std::vector<std::string>> rows_;
    std::vector<std::string> totals_;
};
