#pragma once

// "Reading category 3 of 19: Drive A Settings" on standard error while the settings
// commands read the device category by category (a device takes about 30 s for all of
// them): one line, redrawn in place, gone at the end. Shown only on a terminal and never
// in JSON mode, so that pipes and scripts see nothing of it.

#include <cstddef>
#include <string_view>

namespace kelvo::app {

class CategoryProgress {
 public:
  // Shown when standard error is a terminal and the output is not JSON.
  CategoryProgress();
  // For tests: shown or not as given.
  explicit CategoryProgress(bool shown) : shown_(shown) {}
  ~CategoryProgress();
  CategoryProgress(const CategoryProgress&) = delete;
  CategoryProgress& operator=(const CategoryProgress&) = delete;

  // Redraws the line for category `index` (from 1) of `count`.
  void Step(std::size_t index, std::size_t count, std::string_view category);
  // Removes the line; Step draws it again.
  void Clear();

 private:
  bool shown_;
  std::size_t drawn_ = 0;  // the width of the line on the screen; 0 when there is none
};

}  // namespace kelvo::app
