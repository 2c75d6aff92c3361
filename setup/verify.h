// The check of the payload before the installation changes anything: every
// entry that the file records name is read and its CRC compared, so that a
// damaged download is found while the machine is still as it was.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "setup/config.h"

class TResFile;

namespace orvel::setup {

// Reads each entry named by the records once, in record order, with the CRC
// check, and returns the names of those that are damaged (in that order). An
// entry the archive does not hold is not damaged: the installation counts
// its file as failed, as it does for a target it cannot write. progress is
// told the share checked so far, 0 to 100, after each entry (may be empty).
std::vector<std::string> FindDamagedEntries(TResFile& archive, const std::vector<FileRecord>& files,
                                            const std::function<void(int)>& progress);

}  // namespace orvel::setup
