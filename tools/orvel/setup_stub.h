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

// stub is the --stub value: "i686", "x86_64" or a path.
StubChoice FindStub(const std::string& stub);

// Empty when path is a Windows executable without a payload or signature.
std::string StubProblem(const std::string& path);

}  // namespace orvel
