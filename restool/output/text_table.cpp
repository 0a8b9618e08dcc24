/*
 * Lays the table out in two passes: text() first finds each column's widest header, row cell or
 * total, then builds every line by padding to those widths. Cells are escaped once, when addRow or
 * setTotals stores them, so the text measured is the text printed; headers are used as given.
 */
#include "text_table.h"

#include <algorithm>

#include "display_text.h"

namespace {

constexpr const char* kGap = "  ";

}  // namespace

std::vector<std::string> TextTable::escaped(const std::vector<std::string>& cells) {
    std::vector<std::string> shown;
    shown.reserve(cells.size());
    for (const std::string& cell : cells) shown.push_back(escapeForDisplay(cell));
    return shown;
}

std::string TextTable::text() const {
    std::vector<std::size_t> widths;
    for (const Column& column : columns_) widths.push_back(displayWidth(column.header));
    auto widen = [&](const std::vector<std::string>& cells) {
        for (std::size_t i = 0; i < cells.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], displayWidth(cells[i]));
    };
    for (const auto& row : rows_) widen(row);
    widen(totals_);

    std::string table;
    auto addLine = [&](const std::vector<std::string>& cells) {
        std::string line;
        std::size_t contentEnd = 0;  // padding after the last cell that has text is dropped; a name's own spaces stay
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            const std::string cell = i < cells.size() ? cells[i] : std::string();
            if (i > 0) line += kGap;
            // The subtraction is unsigned: it cannot wrap because each line passed in was measured
            // above or is built from the widths.
            const std::string padding(widths[i] - displayWidth(cell), ' ');
            if (columns_[i].alignRight) line += padding;
            line += cell;
            if (!cell.empty()) contentEnd = line.size();
            if (!columns_[i].alignRight) line += padding;
        }
        // With two columns of width 4, the first right aligned, cells 5 and a keep 7 characters;
        // the 3 spaces after a go.
        line.resize(contentEnd);
        table += line;
        table += '\n';
    };
    // A null pointer draws dashes in every column; otherwise a column whose cell is empty or
    // missing stays blank.
    auto rule = [&](const std::vector<std::string>* only) {
        std::vector<std::string> cells;
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            const bool shown = only == nullptr || (i < only->size() && !(*only)[i].empty());
            cells.push_back(shown ? std::string(widths[i], '-') : std::string());
        }
        addLine(cells);
    };

    std::vector<std::string> headers;
    for (const Column& column : columns_) headers.push_back(column.header);
    addLine(headers);
    rule(nullptr);
    for (const auto& row : rows_) addLine(row);
    if (!totals_.empty()) {
        rule(&totals_);
        addLine(totals_);
    }
    return table;
}
