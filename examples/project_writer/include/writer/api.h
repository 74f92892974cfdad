#pragma once
// Symbol export of the project writer library (libproject_writer.so).
#define WRITER_API __attribute__((visibility("default")))
