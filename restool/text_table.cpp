#include "text_table.h"

#include <algorithm>

namespace {

constexpr const char* kGap = "  ";

}  // namespace

void TextTable::print(std::FILE* out) const {
    std::vector<std::size_t> widths;
    for (const Column& column : columns_) widths.push_back(column.header.size());
    auto widen = [&](const std::vector<std::string>& cells) {
        for (std::size_t i = 0; i < cells.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], cells[i].size());
    };
    for (const auto& row : rows_) widen(row);
    widen(totals_);

    auto printLine = [&](const std::vector<std::string>& cells) {
        std::string line;
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            const std::string cell = i < cells.size() ? cells[i] : std::string();
            const bool last = i + 1 == columns_.size();
            if (i > 0) line += kGap;
            const std::string padding(widths[i] - cell.size(), ' ');
            if (columns_[i].alignRight) line += padding + cell;
            else line += last ? cell : cell + padding;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        std::fprintf(out, "%s\n", line.c_str());
    };
    auto rule = [&](const std::vector<std::string>* only) {
        std::vector<std::string> cells;
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            const bool shown = only == nullptr || (i < only->size() && !(*only)[i].empty());
            cells.push_back(shown ? std::string(widths[i], '-') : std::string());
        }
        printLine(cells);
    };

    std::vector<std::string> headers;
    for (const Column& column : columns_) headers.push_back(column.header);
    printLine(headers);
    rule(nullptr);
    for (const auto& row : rows_) printLine(row);
    if (!totals_.empty()) {
        rule(&totals_);
        printLine(totals_);
    }
}
