// How far apart two texts are, for suggesting the setting an operator meant.
#ifndef STELLMARK_EDIT_DISTANCE_H_
#define STELLMARK_EDIT_DISTANCE_H_

#include <cstddef>
#include <string>

namespace stellmark {

// The edit distance (insertions, deletions, substitutions and swaps of two
// neighbours) between |a| and |b|, or |limit| + 1 when it is larger than
// |limit|. Time and memory grow with the shorter text and |limit|, never
// with the longer one: texts whose lengths differ by more than |limit| are
// not compared at all.
size_t edit_distance(const std::string& a, const std::string& b, size_t limit);

}  // namespace stellmark

#endif  // STELLMARK_EDIT_DISTANCE_H_
