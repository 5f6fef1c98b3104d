// The recording stand-in keeps its promises, since the engine's tests rely on them.
#include "PdfOptimizeRecording.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Gives each test a reset recording and its own folder holding a 1000-byte in.pdf. The recording's
// log, instructions and counters are reached through free functions and shared by the whole
// process, so tests that need a counter compare it with its value at their start.
class Recording : public ::testing::Test {
 protected:
  void SetUp() override {
    PdfOptimizeRecordingReset();
    std::string tmpl = (fs::temp_directory_path() / "pdfopt-rec-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    m_dir = tmpl;
    // The content is no real PDF; only its length matters, as the base for the sizes expected in
    // SaveWritesTheInputCutToTheRatio.
    std::ofstream(file("in.pdf"), std::ios::binary) << std::string(1000, 'x');
  }
  void TearDown() override {
    // Clears failure instructions and preset values so they cannot reach whichever test runs next.
    PdfOptimizeRecordingReset();
    fs::remove_all(m_dir);
  }
  std::string file(const std::string& name) const { return (m_dir / name).string(); }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path m_dir;
};

TEST_F(Recording, RecordsEveryCallInOrderWithItsArguments) {
  PdfOptimizeInitialize();
  PdfOptimizeObject* o = PdfOptimizeCreateObject();
  PdfOptimizeOpenA(o, file("in.pdf").c_str(), "pw");
  PdfOptimizeSetColorResolutionDPI(o, 150.0f);
  PdfOptimizeSetMrcLayerResolutionDPI(o, 70.0f);
  PdfOptimizeSetImageQuality(o, 75);
  PdfOptimizeSetStrip(o, 1979u);
  PdfOptimizeSetInfoEntryA(o, "Author", "");
  PdfOptimizeSaveAsA(o, file("out.pdf").c_str(), "u", "o", -2);
  PdfOptimizeClose(o);
  PdfOptimizeDestroyObject(o);
  PdfOptimizeUnInitialize();
  // The log has one line per call: floats with one decimal, an empty string as nothing after the
  // comma, and the object pointer left out.
  std::string expected = "Initialize()\nCreateObject()\nOpenA(" + file("in.pdf") +
                         ", pw)\nSetColorResolutionDPI(150.0)\nSetMrcLayerResolutionDPI(70.0)\n"
                         "SetImageQuality(75)\nSetStrip(1979)\nSetInfoEntryA(Author, )\nSaveAsA(" +
                         file("out.pdf") + ", u, o, -2)\nClose()\nDestroyObject()\nUnInitialize()\n";
  EXPECT_EQ(PdfOptimizeRecordingCalls(), expected);
  // The prefix is matched against the start of each line, so "SetI" picks the quality and info
  // calls but not SetColorResolutionDPI or SetStrip.
  EXPECT_STREQ(PdfOptimizeRecordingCallsWithPrefix("SetI"), "SetImageQuality(75)\nSetInfoEntryA(Author, )\n");
}

TEST_F(Recording, SaveWritesTheInputCutToTheRatio) {
  // Sizes follow from the 1000-byte input: 0.5 gives 500, and 2.0 gives more bytes than were read.
  // A ratio of 0.0 still gives one byte, so the output is never empty.
  struct Case {
    double ratio;
    size_t size;
  } cases[] = {{0.5, 500}, {1.0, 1000}, {2.0, 2000}, {0.0, 1}};
  for (auto& c : cases) {
    PdfOptimizeRecordingSetOutputRatio(c.ratio);
    PdfOptimizeObject* o = PdfOptimizeCreateObject();
    ASSERT_NE(PdfOptimizeOpenA(o, file("in.pdf").c_str(), ""), 0);
    ASSERT_NE(PdfOptimizeSaveAsA(o, file("out.pdf").c_str(), "", "", -2), 0);
    // All rounds save to the same path, so the last one also shows that a longer earlier output is
    // replaced, not partly overwritten.
    EXPECT_EQ(fs::file_size(file("out.pdf")), c.size) << c.ratio;
    PdfOptimizeDestroyObject(o);
  }
}

TEST_F(Recording, FailuresAsInstructed) {
  // "bad" picks out bad.pdf by its path, while in.pdf still opens below. The empty text given to
  // FailSave makes the save to out.pdf fail.
  PdfOptimizeRecordingFailOpen("bad", "cannot open this");
  PdfOptimizeRecordingFailSave("", "disk full");
  std::ofstream(file("bad.pdf")) << "x";
  PdfOptimizeObject* o = PdfOptimizeCreateObject();
  EXPECT_EQ(PdfOptimizeOpenA(o, file("bad.pdf").c_str(), ""), 0);
  EXPECT_STREQ(PdfOptimizeGetErrorMessageA(o), "cannot open this");
  // No instruction covers this path: a file that does not exist fails to open by itself.
  EXPECT_EQ(PdfOptimizeOpenA(o, file("missing.pdf").c_str(), ""), 0);
  ASSERT_NE(PdfOptimizeOpenA(o, file("in.pdf").c_str(), ""), 0);
  EXPECT_EQ(PdfOptimizeSaveAsA(o, file("out.pdf").c_str(), "", "", -2), 0);
  EXPECT_STREQ(PdfOptimizeGetErrorMessageA(o), "disk full");
  // A failed save must not leave a file that a caller could take for a result.
  EXPECT_FALSE(fs::exists(file("out.pdf")));
  PdfOptimizeDestroyObject(o);

  PdfOptimizeRecordingFailCreate(1);
  EXPECT_EQ(PdfOptimizeCreateObject(), nullptr);
  // After a failed create a caller may go on with the null object; opening with it has to return
  // 0, not crash.
  EXPECT_EQ(PdfOptimizeOpenA(nullptr, file("in.pdf").c_str(), ""), 0);
  // The reset also withdraws the create failure, so the next object is made normally.
  PdfOptimizeRecordingReset();
  PdfOptimizeObject* again = PdfOptimizeCreateObject();
  EXPECT_NE(again, nullptr);
  PdfOptimizeDestroyObject(again);
}

TEST_F(Recording, InfoEntriesListAndExtraction) {
  PdfOptimizeRecordingSetInfoEntry("ModDate", "D:20200101000000Z");
  PdfOptimizeRecordingSetImageList("header\n1,2,3,4,5,6,72.0\n");
  PdfOptimizeObject* o = PdfOptimizeCreateObject();
  ASSERT_NE(PdfOptimizeOpenA(o, file("in.pdf").c_str(), ""), 0);
  EXPECT_STREQ(PdfOptimizeGetInfoEntryA(o, "ModDate"), "D:20200101000000Z");
  EXPECT_STREQ(PdfOptimizeGetInfoEntryA(o, "Title"), "");
  // A value set on the object takes the place of the preset one, while a name nobody set, such as
  // Title above, reads as "".
  PdfOptimizeSetInfoEntryA(o, "ModDate", "D:2021");
  EXPECT_STREQ(PdfOptimizeGetInfoEntryA(o, "ModDate"), "D:2021");

  PdfOptimizeListImagesA(o, file("list.txt").c_str());
  PdfOptimizeSetExtractImages(o, 1);
  fs::path previous = fs::current_path();
  // The extracted image is written to the current folder, so the test moves into m_dir for the
  // save. It must move back before TearDown removes that folder.
  fs::current_path(m_dir);
  EXPECT_NE(PdfOptimizeSaveInMemory(o), 0);
  fs::current_path(previous);
  EXPECT_EQ(read(file("list.txt")), "header\n1,2,3,4,5,6,72.0\n");
  // A PNG file starts with byte 0x89 and then the letters PNG, so the comparison skips the first
  // byte.
  EXPECT_EQ(read(file("in-1-1.png")).substr(1, 3), "PNG");
  PdfOptimizeDestroyObject(o);
}

// Starting values are kept because the counters need not be zero here; the checks below compare
// differences.
TEST_F(Recording, CountersAndThreads) {
  int live = PdfOptimizeRecordingLiveObjects();
  int balance = PdfOptimizeRecordingInitializeBalance();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 50; ++i) {
        PdfOptimizeInitialize();
        PdfOptimizeObject* o = PdfOptimizeCreateObject();
        PdfOptimizeSetImageQuality(o, i);
        PdfOptimizeDestroyObject(o);
        PdfOptimizeUnInitialize();
      }
    });
  PdfOptimizeObject* kept = PdfOptimizeCreateObject();
  // The counters are read only after every thread has ended. By then each has destroyed what it
  // made, leaving just the kept object: live + 1.
  for (auto& t : threads) t.join();
  EXPECT_EQ(PdfOptimizeRecordingLiveObjects(), live + 1);
  EXPECT_EQ(PdfOptimizeRecordingInitializeBalance(), balance);
  PdfOptimizeDestroyObject(kept);
  EXPECT_EQ(PdfOptimizeRecordingLiveObjects(), live);
  std::string calls = PdfOptimizeRecordingCallsWithPrefix("SetImageQuality");
  // 8 threads with 50 rounds each must leave 400 lines; fewer would mean that concurrent calls
  // lost entries.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), '\n'), 400);
}

}  // namespace
