#include <gtest/gtest.h>

#include "nc/triangulation/mesh/vert_manager.h"

TEST(VertManager, Placeholder) { CALVertManager m; EXPECT_EQ(m.NumOfVertices(), 0); }
