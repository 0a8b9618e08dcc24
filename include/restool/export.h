// What the library exports. The shared library is built with every symbol
// hidden; RESTOOL_API marks the classes and functions of the public headers
// that it makes visible. A static build, or a program linking the static
// library, defines RESTOOL_STATIC so that nothing is imported.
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
