// A terminal as a program's output draws on it, for the redraw checks: printable characters, CR,
// LF and the sequences the kit writes (CSI n A, CSI J, CSI K). Lines wrap at the terminal's
// width and are wrapped anew when it changes, as tmux and most terminals do; rows that scroll
// off the top stay in the scrollback, where cursor movements cannot reach them.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

class ScreenModel {
 public:
  ScreenModel(int columns, int rows) : columns_(columns), rows_(rows) {}

  void Resize(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
  }

  void Feed(std::string_view bytes) {
    for (char c : bytes) Take(c);
  }

  // Every line written, the scrollback's and the screen's; a wrapped line is one.
  const std::vector<std::string>& Lines() const { return lines_; }

  // The rows on the screen now, from its top.
  std::vector<std::string> Screen() const {
    std::vector<std::string> rows;
    for (const std::string& line : lines_) {
      const std::size_t count = RowsOf(line);
      for (std::size_t row = 0; row < count; ++row) {
        rows.push_back(line.substr(std::min(line.size(), row * Width()), Width()));
      }
    }
    const std::size_t top = ScreenTop();
    return std::vector<std::string>(rows.begin() + static_cast<std::ptrdiff_t>(std::min(top, rows.size())),
                                    rows.end());
  }

 private:
  std::size_t Width() const { return static_cast<std::size_t>(std::max(columns_, 1)); }

  std::size_t RowsOf(const std::string& line) const {
    return line.empty() ? 1 : (line.size() + Width() - 1) / Width();
  }

  std::size_t RowOfLine(std::size_t line) const {
    std::size_t rows = 0;
    for (std::size_t i = 0; i < line; ++i) rows += RowsOf(lines_[i]);
    return rows;
  }

  std::size_t CursorRow() const { return RowOfLine(line_) + offset_ / Width(); }

  std::size_t ScreenTop() const {
    const std::size_t total = std::max(RowOfLine(lines_.size()), CursorRow() + 1);
    return total > static_cast<std::size_t>(rows_) ? total - static_cast<std::size_t>(rows_) : 0;
  }

  void MoveToRow(std::size_t row, std::size_t column) {
    for (std::size_t line = 0; line < lines_.size(); ++line) {
      const std::size_t first = RowOfLine(line);
      if (row < first + RowsOf(lines_[line])) {
        line_ = line;
        offset_ = (row - first) * Width() + column;
        return;
      }
    }
  }

  void Take(char c) {
    if (escape_) return Sequence(c);
    switch (c) {
      case '\033':
        escape_ = true;
        sequence_.clear();
        return;
      case '\r':
        offset_ -= offset_ % Width();
        return;
      case '\n': {
        const std::size_t column = offset_ % Width();
        if (offset_ / Width() + 1 < RowsOf(lines_[line_])) {
          offset_ += Width();
          return;
        }
        if (line_ + 1 == lines_.size()) lines_.emplace_back();
        ++line_;
        offset_ = column;
        return;
      }
      default:
        break;
    }
    std::string& line = lines_[line_];
    if (line.size() < offset_) line.resize(offset_, ' ');
    if (offset_ < line.size()) {
      line[offset_] = c;
    } else {
      line.push_back(c);
    }
    ++offset_;
  }

  void Sequence(char c) {
    sequence_.push_back(c);
    if (sequence_.size() == 1 || !std::isalpha(static_cast<unsigned char>(c))) return;
    escape_ = false;
    const std::string parameter = sequence_.substr(1, sequence_.size() - 2);
    const std::size_t count = parameter.empty() ? 1 : std::stoul(parameter);
    switch (c) {
      case 'A': {
        const std::size_t row = CursorRow();
        const std::size_t target = std::max(ScreenTop(), row >= count ? row - count : 0);
        MoveToRow(target, offset_ % Width());
        return;
      }
      case 'J':
        lines_[line_].resize(std::min(lines_[line_].size(), offset_));
        lines_.resize(line_ + 1);
        return;
      case 'K': {
        std::string& line = lines_[line_];
        const std::size_t end = offset_ - offset_ % Width() + Width();
        if (line.size() <= end) {
          line.resize(std::min(line.size(), offset_));
        } else {
          std::fill(line.begin() + static_cast<std::ptrdiff_t>(offset_),
                    line.begin() + static_cast<std::ptrdiff_t>(end), ' ');
        }
        return;
      }
      default:
        return;
    }
  }

  int columns_;
  int rows_;
  std::vector<std::string> lines_{std::string()};
  std::size_t line_ = 0;    // the cursor's line
  std::size_t offset_ = 0;  // the cursor's place in it
  bool escape_ = false;
  std::string sequence_;
};

}  // namespace e2e
