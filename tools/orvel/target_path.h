// What Windows makes of the names a setup creates files under: whether a
// name stays inside its folder and is one Windows accepts, and the key under
// which Windows finds the file, so that two records naming one file are seen.
#pragma once

#include <string>
#include <string_view>

namespace orvel {

// Empty when name (a path relative to the target folder, parts separated by
// "\" or "/") is a file Windows can create inside that folder; else why not:
// it leaves the folder ("..", rooted, a drive), or a part of it is not a
// valid Windows name (a device name such as CON or LPT1, with or without an
// extension; a trailing dot or blank; one of <>:"|?* or a control character;
// an empty part).
std::string CreatedNameProblem(std::string_view name);

// The name as Windows compares it: parts joined by "\", "." parts dropped,
// ".." parts resolved, letters of the ASCII range in upper case. Two names
// with one key are one file.
std::string WindowsNameKey(std::string_view name);

}  // namespace orvel
