// The progress line on standard error: at most one, drawn without a newline
// so that the next one (or a blank) takes its place after a carriage
// return. Whatever else is printed, on standard output or standard error,
// clears it first. When and what to draw is the printer's
// (printed_events.h).
#pragma once

#include <string_view>

// Blanks a progress line that is on the screen and puts the cursor at the
// start of that line, so that other text can take its place.
void clearProgressLine();

// `line` (escaped already, valid UTF-8, shorter than the terminal is wide)
// drawn in place of the one on the screen.
void drawProgressLine(std::string_view line);
