// The test programs' precompiled headers are built with this file's flags
// (tests/CMakeLists.txt); it has no code of its own.
