// File arguments as this system's users type them: on Windows '*' and '?'
// are expanded here, since no shell there does it; elsewhere the shell
// has, and they stay as they are. Entry names and patterns never come here.
#pragma once

#include <string>
#include <vector>

void expandFileArguments(std::vector<std::string>& files);
