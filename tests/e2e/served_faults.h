#pragma once
// Faults the tests have the publisher serve for a file.

#include <cstdint>

#include "tools/test_server/test_server.h"

// An error status with a small page for a body.
inline testsrv::Fault ErrorStatus(int status) {
  testsrv::Fault fault;
  fault.status = status;
  fault.body = "<html>server says no</html>";
  return fault;
}

// An answer whose connection closes after |bytes| of its body.
inline testsrv::Fault CutAfter(int64_t bytes) {
  testsrv::Fault fault;
  fault.dropAfter = bytes;
  return fault;
}
