#include "StageTestSupport.h"

#include "stages/FileStageTabViewController.h"

namespace stagetest {
namespace {

class StageTabs : public StageTest {};

TEST_F(StageTabs, EmptyListShowsTheDropStage) {
  EXPECT_EQ(tabs()->currentIndex(), stages::FileStageTabViewController::dropStage);
}

}  // namespace
}  // namespace stagetest
