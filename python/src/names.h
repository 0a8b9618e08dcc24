// Entry and file names between the library (exact bytes) and Python: a str
// is the bytes read as UTF-8 with undecodable bytes kept as surrogates
// (what os.fsdecode does with file names), so that it gives the very same
// bytes back; bytes are taken as they are.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <string_view>
#include <vector>

namespace restool_python {

pybind11::str nameText(std::string_view bytes);
// The bytes of a str (as above) or of a bytes object; TypeError otherwise.
std::string nameBytes(pybind11::handle name);
// One name, or an iterable of names; none for None.
std::vector<std::string> nameList(pybind11::handle names, const char* what);
// A path: str, bytes or os.PathLike, as the file system takes it.
std::string pathBytes(pybind11::handle path);

}  // namespace restool_python
