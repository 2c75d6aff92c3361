/*
 * Concatenates the pieces into one string: their lengths are summed first, so a single reserve
 * covers every append.
 */
#include "setup/join.h"

namespace orvel::setup {

std::string Join(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  std::string text;
  text.reserve(size);
  for (std::string_view part : parts) text.append(part.data(), part.size());
  return text;
}

}  // namespace orvel::setup
