#pragma once

#include <cstddef>
#include <string_view>

#include "cmd/cli/output_mapping.h"
#include "wendlow/base/error.h"

namespace wendlow::cli {

// Room to note one temporary file per worker, so that a signal handler can
// remove the ones still open. Call once before the workers start.
void ReserveTempFileSlots(size_t workers);

// Removes every temporary file still noted. Safe inside a signal handler.
void RemoveTempFilesNow();

// True when the output file (or anything else by its name) is there already.
bool OutputExists(const OutputPlace& place);

// Writes the bytes to a temporary file beside the output and renames it into
// place, so that the output is either whole or absent. Without `overwrite`,
// an existing output is kept and the write fails. `slot` is the worker's.
Result<void> WriteFileAtomically(const OutputPlace& place, std::string_view bytes, bool overwrite,
                                 size_t slot);

// Writes all of the bytes to a file descriptor.
Result<void> WriteAll(int fd, std::string_view bytes);

}  // namespace wendlow::cli
