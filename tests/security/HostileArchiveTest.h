#pragma once
// The one parametrised test every format's table of hostile archives runs
// through. The tables live with their formats (ZipCases.cpp, TarCases.cpp,
// ...), each instantiating this test with its cases.

#include <gtest/gtest.h>

#include "HostileCase.h"

class HostileArchiveTest : public ::testing::TestWithParam<HostileCase> { };
