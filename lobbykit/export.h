#pragma once
// LOBBYKIT_API marks what liblobbykit.so exports: the classes, functions and variables
// that its headers declare for other libraries, programs and tests. The
// library is built with hidden visibility, so what is not marked stays inside.
#define LOBBYKIT_API __attribute__((visibility("default")))
