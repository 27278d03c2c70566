// Shared pieces of the SDK base tests: a private kernel-object namespace per
// test process (set before any test), with the temporary folders and helper
// processes of the shared test support.
#pragma once

#include "tests/support/NamespaceEnvironment.h"
#include "tests/support/Subprocess.h"
#include "tests/support/TempDir.h"

QN_TEST_NAMESPACE_ENVIRONMENT("apitest");
