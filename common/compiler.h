// Attributes that only some compilers know, each behind one macro, so that
// the code using them builds with any compiler.
#pragma once

#if defined(__GNUC__)
// The fast decoders' per-token helpers: inlined even where the compiler's
// own estimate would call them, since a call in the inner loop costs more
// than the helper.
#define ALWAYS_INLINE [[gnu::always_inline]]
// printf-style argument checks: the format is argument `fmt`, the values
// start at argument `args` (both counted from 1).
#define PRINTF_LIKE(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define ALWAYS_INLINE
#define PRINTF_LIKE(fmt, args)
#endif
