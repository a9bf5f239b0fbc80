// Guards against enter and leave counts that drift from the surface shown (a reopen counted twice, a
// close on the overview counted).

#include "Mac/Workspace/ShootingWorkspaceMachine.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

TEST(ShootingWorkspaceMachine, CountsEveryChangeOfSurfaceOnce) {
  ShootingWorkspaceMachine machine;
  const UUID a = UUID::random(), b = UUID::random();
  EXPECT_FALSE(machine.close());
  EXPECT_EQ(machine.open(a), (ShootingWorkspaceMachine::OpenResult{true, false}));
  EXPECT_EQ(machine.open(a), (ShootingWorkspaceMachine::OpenResult{false, false}));
  EXPECT_EQ(machine.open(b), (ShootingWorkspaceMachine::OpenResult{true, true}));
  EXPECT_EQ(machine.enters - machine.leaves, 1);
  EXPECT_TRUE(machine.close());
  EXPECT_EQ(machine, (ShootingWorkspaceMachine{ShootingWorkspaceMachine::Surface::overview(), 2, 2}));
}

}  // namespace
}  // namespace kelmora
