#pragma once
// PLATFORM_API marks what libplatform.so exports: the classes, functions and variables
// that its headers declare for other libraries, programs and tests. The
// library is built with hidden visibility, so what is not marked stays inside.
#define PLATFORM_API __attribute__((visibility("default")))
