#pragma once
// MEMBERNOTE_API marks what libMemberNote.so exports: the classes, functions and variables
// that its headers declare for other libraries, programs and tests. The
// library is built with hidden visibility, so what is not marked stays inside.
#define MEMBERNOTE_API __attribute__((visibility("default")))
