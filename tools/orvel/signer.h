// Authenticode signing of a built setup through osslsigncode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvel {

struct SignRequest {
  std::string certificate;  // PEM or DER certificate (chain)
  std::string key;          // its private key
  std::optional<std::uint32_t> time;  // signing time; fixed for reproducible builds
};

// Signs in into out (which is replaced). Empty on success, else one line
// saying what went wrong and how to mend it.
std::string SignSetup(const SignRequest& request, const std::string& in, const std::string& out);

// Empty when the certificate and key files can be read.
std::string SignInputsProblem(const SignRequest& request, std::string& file);

}  // namespace orvel
