// The class library's fatal-error service.
//
// A failing internal check calls runtimeError with its source unit's name
// ("compress", "acollect"), the line of the check and a short message. The
// service appends a record to "error.lst" in the current folder, tells the
// user, and ends the process with status 1. A second report that arrives while
// the first is being shown (another thread, or code run while the process ends)
// takes the critical path and aborts (status 3).
#pragma once

#include <string_view>

// Where users send the report; the one place this address is kept.
inline constexpr const char* kReportContact = "support@orvel.example";

// Composes "File %s, line %d:\n%s\nPlease report to <contact>" (cut to 999
// bytes) and reports it. Does not return.
[[noreturn]] void runtimeError(const char* unit, int line, const char* message);

// Logs and shows text, then ends the process. Does not return.
[[noreturn]] void reportRuntimeError(const char* text);

// How a report reaches the user. The default shows the system-modal message
// box on Windows and writes the caption and text to standard error elsewhere.
// Tests install their own presenter so that no box waits for a click.
// `text` is the report text with the closing sentence already appended.
using RuntimeErrorPresenter = void (*)(const char* caption, const char* text);
void setRuntimeErrorPresenter(RuntimeErrorPresenter presenter);

// Writes caption and text to standard error; the Linux default, and what tests use.
void presentRuntimeErrorOnStderr(const char* caption, const char* text);
