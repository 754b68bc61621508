#pragma once

// What the value of a positional argument or of a flag completes to in a shell: nothing
// special, a fixed set of words, or the names of local files. Commands declare it next to
// their arguments and flags; the completion request reads it.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::cli {

struct ValueCompletion {
  enum class Kind {
    kNone,        // nothing to offer (device paths, addresses, free text)
    kChoices,     // one of `choices`
    kLocalFiles,  // a file on this computer: the shell completes its name
  };
  Kind kind = Kind::kNone;
  std::vector<std::string> choices = {};
};

// One of the given words, offered in this order.
template <typename Range>
ValueCompletion Choices(const Range& words) {
  ValueCompletion completion{.kind = ValueCompletion::Kind::kChoices};
  for (const auto& word : words) completion.choices.emplace_back(word);
  return completion;
}

inline ValueCompletion Choices(std::initializer_list<std::string_view> words) {
  return Choices<std::initializer_list<std::string_view>>(words);
}

inline ValueCompletion LocalFiles() { return {.kind = ValueCompletion::Kind::kLocalFiles}; }

}  // namespace kelvo::cli
