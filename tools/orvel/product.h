// What `orvel check` and `orvel build` look at: a product, either a folder
// with an "Orvel.ini" (the developer's side) or a built setup whose payload
// holds the same entries.
//
// A file record's bytes come, in a folder, from the folder + its entry name
// ("\" read as "/"), or from the path its section's "Source" key names
// (relative to the folder). The setup itself never reads "Source".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TResFile;

namespace orvel {

// Where the bytes of one payload entry come from.
struct PayloadItem {
  std::string entryName;
  std::string sourcePath;   // the file to pack (folder products only)
  std::uint64_t size = 0;
  std::string problem;      // empty when the bytes are there
};

class Product {
 public:
  virtual ~Product() = default;
  // The folder or setup named on the command line.
  virtual const std::string& Label() const = 0;
  // How diagnostics name an entry: "DIR/Orvel.ini" or "Setup.exe:Orvel.ini".
  virtual std::string Where(const std::string& entryName) const = 0;
  // The entry's whole bytes, or nothing when it is missing or unreadable.
  virtual std::optional<std::string> Read(const std::string& entryName) const = 0;
  // Names of the ".clg" catalogues, in byte order.
  virtual std::vector<std::string> Catalogues() const = 0;
  // A file record's bytes; source is its "Source" key (may be empty).
  virtual PayloadItem Locate(const std::string& entryName, const std::string& source) const = 0;
  // Why the product cannot be looked at, or empty.
  virtual std::string Problem() const = 0;
  // Whether that problem lies in the bytes themselves (a file that holds no
  // setup) rather than in reaching them (a missing or unreadable file).
  virtual bool ProblemIsDamage() const { return false; }
};

std::unique_ptr<Product> OpenFolderProduct(const std::string& folder);
std::unique_ptr<Product> OpenSetupProduct(const std::string& setupPath);

// The folder a file record's Source key names relative to (for build).
std::string FolderSourcePath(const std::string& folder, const std::string& entryName,
                             const std::string& source);

}  // namespace orvel
