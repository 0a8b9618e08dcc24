// What the library exports. The shared library is built with every symbol
// hidden; RESTOOL_API marks the classes and functions of the public headers
// that it makes visible. The library's sources are compiled with
// RESTOOL_BUILDING_LIBRARY; the static library, and a program linking it,
// with RESTOOL_STATIC as well (the CMake package's restool::restool_static
// and `pkg-config --static --cflags restool` say so), so that nothing is
// exported or imported.
#pragma once

#if defined(RESTOOL_STATIC)
#define RESTOOL_API
#elif defined(_WIN32)
#if defined(RESTOOL_BUILDING_LIBRARY)
#define RESTOOL_API __declspec(dllexport)
#else
#define RESTOOL_API __declspec(dllimport)
#endif
#else
#define RESTOOL_API __attribute__((visibility("default")))
#endif

// A type of the library's own that a public class names (its opaque state):
// hidden in the shared library, whatever the class around it exports.
#if defined(_WIN32) || defined(RESTOOL_STATIC)
#define RESTOOL_LOCAL
#else
#define RESTOOL_LOCAL __attribute__((visibility("hidden")))
#endif
