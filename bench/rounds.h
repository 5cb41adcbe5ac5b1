// What several rounds of one measurement come to: the median, and the spread from the lowest to
// the highest round, so that one slow or lucky round shows as such beside the figure.
#ifndef VELTROP_BENCH_ROUNDS_H_
#define VELTROP_BENCH_ROUNDS_H_

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace veltrop::bench {

struct Rounds {
  double median = 0;
  double min = 0;
  double max = 0;
  int count = 0;
};

// `values` holds one figure a round, at least one; of an even number the upper median.
inline Rounds Summarise(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  if (values.empty()) return {};
  return {values[values.size() / 2], values.front(), values.back(),
          static_cast<int>(values.size())};
}

// "min A ms, max B ms, N rounds", with `decimals` digits after the point.
inline std::string SpreadText(const Rounds& rounds, int decimals = 1, const char* unit = "ms") {
  char text[128];
  std::snprintf(text, sizeof text, "min %.*f %s, max %.*f %s, %d round%s", decimals, rounds.min,
                unit, decimals, rounds.max, unit, rounds.count, rounds.count == 1 ? "" : "s");
  return text;
}

}  // namespace veltrop::bench

#endif  // VELTROP_BENCH_ROUNDS_H_
