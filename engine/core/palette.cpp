// The colour table: an open-addressed hash of the picture's colours, counted over runs of
// equal pixels (flat graphics repeat one colour along a row); a median cut when there are
// more than 256.
#include "engine/core/palette.h"

#include <algorithm>

namespace {

constexpr uint32_t kUsed = 1u << 24;
// Colours kept exactly in a picture of more than 256: at most this many, each covering at
// least 1/4096 of the picture and at least 8 pixels.
constexpr int kMaxExact = 96;

struct Entry {
  uint32_t colour;
  uint32_t count;
};

int channel(uint32_t colour, int c) { return static_cast<int>((colour >> (16 - 8 * c)) & 0xFF); }

uint32_t distance(uint32_t a, uint32_t b) {
  uint32_t sum = 0;
  for (int c = 0; c < 3; ++c) {
    const int d = channel(a, c) - channel(b, c);
    sum += static_cast<uint32_t>(d * d);
  }
  return sum;
}

// Median cut: boxes of colours split at the weighted median of their widest channel,
// widest box first, until there are `slots` boxes; each gives its weighted mean.
int median_cut(std::vector<Entry>& entries, int slots, uint32_t* out) {
  struct Box {
    size_t begin, end;
    int widest, range;
  };
  auto measure = [&](size_t begin, size_t end) {
    Box box{begin, end, 0, -1};
    for (int c = 0; c < 3; ++c) {
      int low = 255, high = 0;
      for (size_t i = begin; i < end; ++i) {
        low = std::min(low, channel(entries[i].colour, c));
        high = std::max(high, channel(entries[i].colour, c));
      }
      if (high - low > box.range) box = Box{begin, end, c, high - low};
    }
    return box;
  };
  std::vector<Box> boxes{measure(0, entries.size())};
  while (static_cast<int>(boxes.size()) < slots) {
    auto widest = std::max_element(boxes.begin(), boxes.end(),
                                   [](const Box& a, const Box& b) { return a.range < b.range; });
    if (widest->range <= 0) break;
    const Box box = *widest;
    std::sort(entries.begin() + static_cast<std::ptrdiff_t>(box.begin),
              entries.begin() + static_cast<std::ptrdiff_t>(box.end),
              [&](const Entry& a, const Entry& b) {
                return channel(a.colour, box.widest) < channel(b.colour, box.widest);
              });
    uint64_t total = 0, half = 0;
    for (size_t i = box.begin; i < box.end; ++i) total += entries[i].count;
    size_t split = box.begin + 1;
    for (size_t i = box.begin; i + 1 < box.end; ++i) {
      half += entries[i].count;
      split = i + 1;
      if (half * 2 >= total) break;
    }
    *widest = measure(box.begin, split);
    boxes.push_back(measure(split, box.end));
  }
  int n = 0;
  for (const Box& box : boxes) {
    uint64_t sum[3] = {0, 0, 0}, weight = 0;
    for (size_t i = box.begin; i < box.end; ++i) {
      for (int c = 0; c < 3; ++c) sum[c] += uint64_t{entries[i].count} * channel(entries[i].colour, c);
      weight += entries[i].count;
    }
    uint32_t colour = 0;
    for (int c = 0; c < 3; ++c) colour = (colour << 8) | static_cast<uint32_t>((sum[c] + weight / 2) / weight);
    out[n++] = colour;
  }
  return n;
}

}  // namespace

size_t Quantiser::slot_of(uint32_t colour) {
  const uint32_t key = (colour & 0xFFFFFF) | kUsed;
  size_t i = (key * 2654435761u) & mask_;
  while (keys_[i] != 0 && keys_[i] != key) i = (i + 1) & mask_;
  if (keys_[i] == 0) {
    keys_[i] = key;
    values_[i] = 0;
    used_.push_back(i);
  }
  return i;
}

void Quantiser::choose(const uint32_t* pixels, size_t count, PaletteChoice* choice,
                       uint8_t* indices) {
  // A table at most half full: twice the pixels, or every colour there is.
  const size_t want = std::min<size_t>(std::max<size_t>(count * 2, 1024), size_t{1} << 25);
  if (keys_.size() < want) {
    size_t size = 1024;
    while (size < want) size *= 2;
    keys_.assign(size, 0);
    values_.assign(size, 0);
    mask_ = size - 1;
  }
  for (size_t slot : used_) keys_[slot] = 0;
  used_.clear();

  for (size_t i = 0; i < count;) {
    size_t run = i + 1;
    while (run < count && ((pixels[run] ^ pixels[i]) & 0xFFFFFF) == 0) ++run;
    values_[slot_of(pixels[i])] += static_cast<uint32_t>(run - i);
    i = run;
  }

  choice->count = 0;
  if (used_.size() <= 256) {
    for (size_t slot : used_) {
      values_[slot] = static_cast<uint32_t>(choice->count);
      choice->colours[choice->count++] = keys_[slot] & 0xFFFFFF;
    }
  } else {
    std::vector<Entry> entries;
    entries.reserve(used_.size());
    for (size_t slot : used_) entries.push_back({keys_[slot] & 0xFFFFFF, values_[slot]});
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      return a.count != b.count ? a.count > b.count : a.colour < b.colour;
    });
    const uint64_t floor = std::max<uint64_t>(8, count / 4096);
    int exact = 0;
    while (exact < kMaxExact && entries[exact].count >= floor) ++exact;
    for (int i = 0; i < exact; ++i) choice->colours[i] = entries[i].colour;
    std::vector<Entry> rest(entries.begin() + exact, entries.end());
    choice->count = exact + median_cut(rest, 256 - exact, choice->colours + exact);
    // Each colour's index: its own for the exact ones, the nearest for the others.
    for (size_t slot : used_) {
      const uint32_t colour = keys_[slot] & 0xFFFFFF;
      int best = 0;
      uint32_t best_distance = UINT32_MAX;
      for (int p = 0; p < choice->count && best_distance != 0; ++p) {
        const uint32_t d = distance(colour, choice->colours[p]);
        if (d < best_distance) {
          best_distance = d;
          best = p;
        }
      }
      values_[slot] = static_cast<uint32_t>(best);
    }
  }

  for (size_t i = 0; i < count;) {
    const uint8_t index = static_cast<uint8_t>(values_[slot_of(pixels[i])]);
    size_t run = i + 1;
    while (run < count && ((pixels[run] ^ pixels[i]) & 0xFFFFFF) == 0) ++run;
    std::fill(indices + i, indices + run, index);
    i = run;
  }
}
