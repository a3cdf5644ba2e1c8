#pragma once

#include <string>
#include <vector>

// What a terminal of a given size would show after the output the dialog
// front-end writes: cursor positioning, clearing, video attributes and
// plain text. Text that would land beyond the right or bottom edge is
// counted instead of shown, since a real terminal would wrap or scroll it
// and garble the picture.
class TerminalScreen {
public:
    TerminalScreen(int rows, int columns)
        : rows_(rows), columns_(columns), cells_(rows, std::string(columns, ' ')) {}

    void apply(const std::string& output) {
        for (std::size_t i = 0; i < output.size();) {
            if (output[i] == '\x1b') {
                i = applyEscape(output, i);
                continue;
            }
            put(output[i]);
            ++i;
        }
    }

    int cellsBeyondTheEdges() const { return beyond_; }
    bool shows(const std::string& text) const {
        for (const std::string& line : cells_) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
    std::string picture() const {
        std::string all;
        for (const std::string& line : cells_) all += line + "\n";
        return all;
    }

private:
    // "ESC [ parameters final"; anything else after ESC is skipped.
    std::size_t applyEscape(const std::string& output, std::size_t start) {
        std::size_t i = start + 1;
        if (i >= output.size() || output[i] != '[') return i + 1;
        ++i;
        std::string parameters;
        while (i < output.size() && !(output[i] >= 0x40 && output[i] <= 0x7E)) {
            parameters += output[i++];
        }
        if (i >= output.size()) return i;
        const char final = output[i];
        if (final == 'H') {
            const std::size_t separator = parameters.find(';');
            row_ = std::stoi(parameters.substr(0, separator)) - 1;
            column_ = separator == std::string::npos
                          ? 0
                          : std::stoi(parameters.substr(separator + 1)) - 1;
        } else if (final == 'J' && parameters == "2") {
            cells_.assign(rows_, std::string(columns_, ' '));
        }
        return i + 1;
    }

    void put(char c) {
        if (c == '\r') {
            column_ = 0;
            return;
        }
        if (c == '\n') {
            ++row_;
            return;
        }
        // One cell a character: UTF-8 continuation bytes take none.
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) return;
        if (row_ < 0 || row_ >= rows_ || column_ < 0 || column_ >= columns_) {
            ++beyond_;
        } else {
            cells_[row_][column_] = c;
        }
        ++column_;
    }

    int rows_;
    int columns_;
    std::vector<std::string> cells_;
    int row_ = 0;
    int column_ = 0;
    int beyond_ = 0;
};
