#include <gtest/gtest.h>
#include "driver/program.h"
#include "driver/run_state.h"
#include "support/scripted_console.h"
TEST(Skeleton, Builds) { SUCCEED(); }
