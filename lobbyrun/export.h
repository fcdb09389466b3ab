#pragma once
// LOBBYRUN_API marks what liblobbyrun.so exports: the classes, functions and variables
// that its headers declare for other libraries, programs and tests. The
// library is built with hidden visibility, so what is not marked stays inside.
#define LOBBYRUN_API __attribute__((visibility("default")))
