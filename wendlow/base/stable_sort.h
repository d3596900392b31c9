#pragma once

#include <cstddef>
#include <utility>

namespace wendlow {

// A stable sort whose result is fixed even for comparisons that are not a
// strict weak order (orders mixing numbers and words, NaN): insertion sort
// over blocks of 20, then in-place symmetric merges (Kim and Kutzner, 2004)
// of doubling block sizes. Other stable algorithms place such elements
// differently, and the output order of cells depends on it.
template <class Seq, class Less>
class StableSorter {
 public:
  StableSorter(Seq& seq, Less less) : seq_(seq), less_(less) {}

  void sort() {
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(seq_.size());
    std::ptrdiff_t blockSize = 20;
    std::ptrdiff_t a = 0, b = blockSize;
    while (b <= n) {
      insertionSort(a, b);
      a = b;
      b += blockSize;
    }
    insertionSort(a, n);
    while (blockSize < n) {
      a = 0;
      b = 2 * blockSize;
      while (b <= n) {
        symMerge(a, a + blockSize, b);
        a = b;
        b += 2 * blockSize;
      }
      if (std::ptrdiff_t m = a + blockSize; m < n) symMerge(a, m, n);
      blockSize *= 2;
    }
  }

 private:
  bool less(std::ptrdiff_t i, std::ptrdiff_t j) { return less_(seq_[i], seq_[j]); }
  void swap(std::ptrdiff_t i, std::ptrdiff_t j) {
    using std::swap;
    swap(seq_[i], seq_[j]);
  }

  void insertionSort(std::ptrdiff_t a, std::ptrdiff_t b) {
    for (std::ptrdiff_t i = a + 1; i < b; ++i)
      for (std::ptrdiff_t j = i; j > a && less(j, j - 1); --j) swap(j, j - 1);
  }

  void symMerge(std::ptrdiff_t a, std::ptrdiff_t m, std::ptrdiff_t b) {
    if (m - a == 1) {
      std::ptrdiff_t i = m, j = b;
      while (i < j) {
        std::ptrdiff_t h = (i + j) / 2;
        if (less(h, a))
          i = h + 1;
        else
          j = h;
      }
      for (std::ptrdiff_t k = a; k < i - 1; ++k) swap(k, k + 1);
      return;
    }
    if (b - m == 1) {
      std::ptrdiff_t i = a, j = m;
      while (i < j) {
        std::ptrdiff_t h = (i + j) / 2;
        if (!less(m, h))
          i = h + 1;
        else
          j = h;
      }
      for (std::ptrdiff_t k = m; k > i; --k) swap(k, k - 1);
      return;
    }
    std::ptrdiff_t mid = (a + b) / 2;
    std::ptrdiff_t n = mid + m;
    std::ptrdiff_t start, r;
    if (m > mid) {
      start = n - b;
      r = mid;
    } else {
      start = a;
      r = m;
    }
    std::ptrdiff_t p = n - 1;
    while (start < r) {
      std::ptrdiff_t c = (start + r) / 2;
      if (!less(p - c, c))
        start = c + 1;
      else
        r = c;
    }
    std::ptrdiff_t end = n - start;
    if (start < m && m < end) rotate(start, m, end);
    if (a < start && start < mid) symMerge(a, start, mid);
    if (mid < end && end < b) symMerge(mid, end, b);
  }

  void swapRange(std::ptrdiff_t a, std::ptrdiff_t b, std::ptrdiff_t n) {
    for (std::ptrdiff_t i = 0; i < n; ++i) swap(a + i, b + i);
  }

  void rotate(std::ptrdiff_t a, std::ptrdiff_t m, std::ptrdiff_t b) {
    std::ptrdiff_t i = m - a, j = b - m;
    while (i != j) {
      if (i > j) {
        swapRange(m - i, m, j);
        i -= j;
      } else {
        swapRange(m - i, m + j - i, i);
        j -= i;
      }
    }
    swapRange(m - i, m, i);
  }

  Seq& seq_;
  Less less_;
};

// Sorts any random-access container in place; `less(a, b)` takes elements.
template <class Seq, class Less>
void stableSort(Seq& seq, Less less) {
  StableSorter<Seq, Less>(seq, less).sort();
}

}  // namespace wendlow
