// Writing files: every write checked (failures with the system's reason, short and interrupted
// writes carried on), the output read back before it takes its name, written once more in the plain
// form when it does not read back, and the image list and extracted images written the same way.
#include "FileOutput.h"
#include "FuzzFindings.h"
#include "Job.h"
#include "WrittenFileCheck.h"

#include <Files.h>
#include <PdfBuilder.h>
#include <TempDir.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace pdfopt {
namespace {

using testsupport::PdfBuilder;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// The write call a row puts in place of ::write; its state is reset before every row.
struct FakeWrite {
  long long budget = -1;   // bytes written before the failure; -1: never fails
  int error = 0;           // the errno of the failure
  size_t largest = 0;      // >0: at most this many bytes a call (a short write)
  int interruptEvery = 0;  // >0: every n-th call is interrupted before it writes anything
  std::string from, to;    // text replaced in what is written (a writer that goes wrong)
  int calls = 0;
};
FakeWrite g_fake;

ssize_t fakeWrite(int fd, const void* data, size_t size) {
  ++g_fake.calls;
  if (g_fake.interruptEvery > 0 && g_fake.calls % g_fake.interruptEvery == 0) {
    errno = EINTR;
    return -1;
  }
  if (g_fake.budget == 0) {
    errno = g_fake.error;
    return -1;
  }
  if (g_fake.largest > 0) size = std::min(size, g_fake.largest);
  if (g_fake.budget > 0) size = std::min<size_t>(size, static_cast<size_t>(g_fake.budget));
  std::string bytes(static_cast<const char*>(data), size);
  if (!g_fake.from.empty())
    for (size_t at = bytes.find(g_fake.from); at != std::string::npos; at = bytes.find(g_fake.from, at + 1))
      bytes.replace(at, g_fake.from.size(), g_fake.to);
  const ssize_t written = ::write(fd, bytes.data(), bytes.size());
  if (written > 0 && g_fake.budget > 0) g_fake.budget -= written;
  return written;
}

class WritingFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    g_fake = FakeWrite();
    replaceWriteCallForTesting(fakeWrite);
  }
  void TearDown() override { replaceWriteCallForTesting(nullptr); }

  // A small document of three pages with content and a picture, written in the plain form (a
  // cross-reference table, no object streams).
  std::string document(const std::string& name = "in.pdf") {
    PdfBuilder b;
    auto image = b.image(64, 48, 3);
    for (int page = 0; page < 3; ++page)
      b.addPage("q 200 0 0 150 50 500 cm /Im0 Do Q BT /F1 12 Tf 72 400 Td (Page " + std::to_string(page) +
                    ") Tj ET",
                "<< /XObject << /Im0 " + PdfBuilder::ref(image) +
                    " >> /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>");
    const std::string path = m_dir.file(name);
    testsupport::WriteOptions plain = PdfBuilder::asBuilt();
    plain.objectStreams = false;
    b.save(path, plain);
    return path;
  }
  // Opens input with the library's defaults and saves it; the JobError's message, "" on success.
  std::string save(const std::string& input, const std::string& output) {
    try {
      Job job;
      job.open(input, "");
      job.saveAs(output, -2);
    } catch (const JobError& e) {
      return e.what();
    }
    return {};
  }
  // Files the writer may have left beside the output.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.path())) {
      const std::string name = entry.path().filename().string();
      if (name != "in.pdf") names.push_back(name);
    }
    return names;
  }

  TempDir m_dir;
};

TEST_F(WritingFiles, EveryWriteIsChecked) {
  const struct {
    const char* name;
    FakeWrite fake;
    const char* message;  // "" when the output must be written and sound
  } rows[] = {
      {"full disk after 2000 bytes", {.budget = 2000, .error = ENOSPC}, "No space left on device"},
      {"full disk at once", {.budget = 0, .error = ENOSPC}, "No space left on device"},
      {"input/output error", {.budget = 100, .error = EIO}, "Input/output error"},
      {"short writes", {.largest = 7}, ""},
      {"interrupted writes", {.interruptEvery = 3}, ""},
  };
  const std::string input = document();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    g_fake = row.fake;
    const std::string output = m_dir.file("out.pdf");
    const std::string message = save(input, output);
    g_fake = FakeWrite();
    if (*row.message) {
      EXPECT_NE(message.find(row.message), std::string::npos) << message;
      EXPECT_NE(message.find("\"" + output + "\""), std::string::npos) << "the message names the file";
      EXPECT_TRUE(leftovers().empty()) << "no output and no temporary file";
    } else {
      EXPECT_EQ(message, "");
      EXPECT_EQ(checkWrittenFile(output, "", 3), "");
      EXPECT_EQ(leftovers(), std::vector<std::string>{"out.pdf"});
    }
    std::filesystem::remove(output);
  }
}

TEST_F(WritingFiles, AnOutputThatDoesNotReadBackIsWrittenPlainOnceMore) {
  const std::string input = document();
  const std::string output = m_dir.file("out.pdf");
  // A cross-reference stream that no reader takes for one: only the form with object streams
  // has one, so the plain form written next is sound.
  g_fake.from = "/Type /XRef";
  g_fake.to = "/Type /XRex";
  EXPECT_EQ(save(input, output), "");
  EXPECT_EQ(checkWrittenFile(output, "", 3), "");
  const std::string written = readFile(output);
  EXPECT_EQ(written.find("/XRex"), std::string::npos);
  EXPECT_NE(written.find("\nxref\n"), std::string::npos) << "a cross-reference table";
  EXPECT_EQ(leftovers(), std::vector<std::string>{"out.pdf"});

  // Both forms broken: nothing is saved, and the message says so.
  g_fake = FakeWrite();
  g_fake.from = "startxref";
  g_fake.to = "startxrex";
  std::filesystem::remove(output);
  const std::string message = save(input, output);
  EXPECT_NE(message.find("did not read back correctly"), std::string::npos) << message;
  EXPECT_NE(message.find("nor written without object streams"), std::string::npos) << message;
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(WritingFiles, AnObjectThatDoesNotReadBackFailsTheCheck) {
  // The reader turns an object it cannot parse into null with a warning: the objects of an object
  // stream that is no longer one would be lost without an error.
  const std::string input = document();
  const std::string output = m_dir.file("out.pdf");
  g_fake.from = "/Type /ObjStm";
  g_fake.to = "/Type /ObjStn";
  EXPECT_EQ(save(input, output), "");
  g_fake = FakeWrite();
  EXPECT_EQ(checkWrittenFile(output, "", 3), "");
  EXPECT_EQ(readFile(output).find("/ObjStn"), std::string::npos) << "written without object streams";

  std::string damaged = readFile(output);
  const size_t header = damaged.find(" 0 obj", damaged.find(" 0 obj") + 1);
  ASSERT_NE(header, std::string::npos);
  damaged.replace(header, 6, " 0 ojb");
  writeFile(output, damaged);
  EXPECT_NE(checkWrittenFile(output, "", 3), "");
}

TEST_F(WritingFiles, ATrailerWithoutSizeGivesASoundOutput) {
  // Readers repair such a file; qpdf's writer would give it a cross-reference stream without /Size.
  std::string bytes = readFile(document("sound.pdf"));
  const size_t at = bytes.rfind("/Size");
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, 5, "/Sizf");
  const std::string input = m_dir.file("in.pdf");
  writeFile(input, bytes);
  std::filesystem::remove(m_dir.file("sound.pdf"));
  ASSERT_NE(checkWrittenFile(input, "", 3), "") << "the input itself needs repairing";

  const std::string output = m_dir.file("out.pdf");
  EXPECT_EQ(save(input, output), "");
  EXPECT_EQ(checkWrittenFile(output, "", 3), "");
  EXPECT_NE(readFile(output).find("/Type /XRef"), std::string::npos) << "written with object streams at once";
}

TEST_F(WritingFiles, ADamagedInputsOwnFaultsDoNotStopItsOutput) {
  // Readers open the output with warnings about the page the input already lacked; such warnings
  // must not fail the save (a first, stricter read-back did, found by the fuzz target).
  const std::string input = m_dir.file("in.pdf");
  writeFile(input, std::string(kSplicedIntoItselfPdf, sizeof kSplicedIntoItselfPdf - 1));
  const std::string output = m_dir.file("out.pdf");
  EXPECT_EQ(save(input, output), "");
  EXPECT_EQ(leftovers(), std::vector<std::string>{"out.pdf"});
}

TEST_F(WritingFiles, ImageFilesAndListsReportAFullDisk) {
  const std::string input = document();
  const std::string list = m_dir.file("images.csv");
  const std::string previous = std::filesystem::current_path().string();
  std::filesystem::current_path(m_dir.path());
  for (bool extract : {false, true}) {
    SCOPED_TRACE(extract ? "extraction" : "image list");
    g_fake = FakeWrite{.budget = 10, .error = ENOSPC};
    std::string message;
    try {
      Job job;
      job.open(input, "");
      if (extract)
        job.setExtractImages(true);
      else
        job.setImageListPath(list);
      job.saveInMemory();
    } catch (const JobError& e) {
      message = e.what();
    }
    EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
    EXPECT_TRUE(leftovers().empty()) << "no partial list or image";
  }
  std::filesystem::current_path(previous);
}

}  // namespace
}  // namespace pdfopt
