// The setup program a build puts in front of the payload: found by target
// name among the programs the project builds, or given by path, and checked
// to be a plain Windows executable.
#pragma once

#include <string>

namespace orvel {

struct StubChoice {
  std::string path;
  std::string problem;  // a one-line message naming the fix; empty when usable
};

// spec is "i686", "x86_64" or a path.
StubChoice FindStub(const std::string& spec);

// Empty when path is a Windows executable without a payload or signature.
std::string StubProblem(const std::string& path);

}  // namespace orvel
