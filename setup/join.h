// Texts joined in one step: one allocation and one out-of-line call where a
// chain of std::string additions would build (and, in setup.exe, inline) a
// temporary for every piece.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace orvel::setup {

std::string Join(std::initializer_list<std::string_view> parts);

}  // namespace orvel::setup
