#pragma once

// What the value of a positional argument or of a flag completes to in a shell: nothing
// special, a fixed set of words, words looked up when the user presses Tab, the names of
// local files, or words a function finds for the arguments before the word (names the
// device knows, say). Commands declare it next to their arguments and flags; the
// completion request reads it.

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvo::cli {

struct ValueCompletion {
  enum class Kind {
    kNone,        // nothing to offer (device paths, addresses, free text)
    kChoices,     // one of `choices`
    kLocalFiles,  // a file on this computer: the shell completes its name
    kLookedUp,    // one of the words `lookup` gives at the time of the request
    kComputed,    // what `compute` returns for the arguments before the word
    kSearched,    // what `search` finds for the word itself (a path in a folder, say)
  };
  // The words for an argument, given the arguments before it on the line; none when it has
  // nothing to offer. It runs while the user waits: it must answer quickly.
  using Compute = std::function<std::vector<std::string>(const std::vector<std::string>& before)>;

  // The words that may stand for `word`, given the arguments before it, already matched to
  // it and offered as they are; none when it has nothing to offer; no list at all when the
  // word is to be completed as the name of a local file instead. A word that ends with "/"
  // names a folder: the shell lets the user go on typing inside it. It must answer quickly.
  using Search = std::function<std::optional<std::vector<std::string>>(
      const std::vector<std::string>& before, std::string_view word)>;

  Kind kind = Kind::kNone;
  std::vector<std::string> choices = {};
  std::function<std::vector<std::string>()> lookup = {};
  Compute compute = {};
  Search search = {};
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

// The words `lookup` gives when completion is asked for (names kept in a file, say); it
// returns none when it cannot tell.
inline ValueCompletion LookedUp(std::function<std::vector<std::string>()> lookup) {
  return {.kind = ValueCompletion::Kind::kLookedUp, .lookup = std::move(lookup)};
}

inline ValueCompletion LocalFiles() { return {.kind = ValueCompletion::Kind::kLocalFiles}; }

inline ValueCompletion Computed(ValueCompletion::Compute compute) {
  return {.kind = ValueCompletion::Kind::kComputed, .compute = std::move(compute)};
}

inline ValueCompletion Searched(ValueCompletion::Search search) {
  return {.kind = ValueCompletion::Kind::kSearched, .search = std::move(search)};
}

}  // namespace kelvo::cli
