/*
 * Compares two paths by length first, then byte by byte after folding each byte with std::tolower,
 * so paths of different lengths never match.
 */
#include "link/hid_backend.h"

#include <algorithm>
#include <cctype>

namespace dsp {

bool SameDevicePath(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace dsp
