// Test fixtures made with qpdf at test time.
#include "PdfBuilder.h"

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace pdfopt::test {

// emptyPDF gives the QPDF a catalog and an empty page tree. It has to run before the other
// methods, since each new stream or page is made inside this document.
PdfBuilder::PdfBuilder() : m_pdf(std::make_unique<QPDF>()) {
  m_pdf->emptyPDF();
}

// Parsing with m_pdf as context ties references in the text to this document. A dictionary comes
// back as a direct object, which is why addPage still has to make it indirect.
QPDFObjectHandle PdfBuilder::object(const std::string& text) {
  return QPDFObjectHandle::parse(m_pdf.get(), text);
}

QPDFObjectHandle PdfBuilder::stream(const std::string& dict, const std::string& data) {
  auto s = m_pdf->newStream(data);
  auto d = object(dict);
  // The keys are copied into the dictionary newStream made. The data is stored as given, so a
  // /Filter entry here only labels it: the caller must pass bytes already encoded that way.
  for (auto& key : d.getKeys()) s.getDict().replaceKey(key, d.getKey(key));
  return s;
}

QPDFObjectHandle PdfBuilder::image(int width, int height, int components, const std::string& extra) {
  std::string data(static_cast<size_t>(width) * height * components, '\0');
  size_t i = 0;
  // Columns run from 0 to 255 across the width, each component adds 40 and each row 1, wrapping at
  // 256. With width 5 the first gray row is 0, 63, 127, 191, 255, and the last pixel of the next
  // row wraps to 0. The max keeps a one-pixel width from dividing by zero.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < components; ++c)
        data[i++] = static_cast<char>((x * 255 / std::max(1, width - 1) + c * 40 + y) & 0xff);
  std::ostringstream dict;
  dict << "<< /Type /XObject /Subtype /Image /Width " << width << " /Height " << height
       << " /BitsPerComponent 8 /ColorSpace " << (components == 3 ? "/DeviceRGB" : "/DeviceGray") << " "
       << extra << " >>";
  return stream(dict.str(), data);
}

QPDFObjectHandle PdfBuilder::form(const std::string& content, const std::string& extra,
                                  const std::string& bbox) {
  return stream("<< /Type /XObject /Subtype /Form /BBox " + bbox + " " + extra + " >>", content);
}

QPDFObjectHandle PdfBuilder::addPage(const std::string& content, const std::string& resources,
                                     const std::string& mediaBox) {
  auto contents = m_pdf->newStream(content);
  auto page = m_pdf->makeIndirectObject(
      object("<< /Type /Page /MediaBox " + mediaBox + " /Resources " + resources + " >>"));
  page.replaceKey("/Contents", contents);
  QPDFPageDocumentHelper(*m_pdf).addPage(QPDFPageObjectHelper(page), false);
  return page;
}

void PdfBuilder::save(const std::string& path) {
  QPDFWriter writer(*m_pdf, path.c_str());
  writer.setStaticID(true);
  // Streams stay as built, so tests see exactly the filters and sizes they made.
  writer.setCompressStreams(false);
  // With compression off, any higher decode level would let the writer unpack Flate streams.
  // Damaged streams must reach the file byte for byte.
  writer.setDecodeLevel(qpdf_dl_none);
  writer.write();
}

// Takes an indirect object; a direct one has object number 0 and would give "0 0 R".
std::string PdfBuilder::ref(QPDFObjectHandle object) {
  return std::to_string(object.getObjectID()) + " " + std::to_string(object.getGeneration()) + " R";
}

TempDir::TempDir() {
  // mkdtemp overwrites the six X's in place, so tmpl holds the real folder name afterwards.
  std::string tmpl = (std::filesystem::temp_directory_path() / "pdfopt-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  m_path = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form does not throw when removal fails, as an exception leaving a destructor
  // would end the program.
  std::filesystem::remove_all(m_path, ec);
}

std::string corpusDir() {
  const char* dir = std::getenv("VINDORAX_CORPUS_DIR");
  if (dir && std::filesystem::is_directory(dir)) return dir;
  return {};
}

std::string corpusFile(const std::string& name) {
  std::string dir = corpusDir();
  // Without this return an empty folder name would turn the path into "/name", looked up from the
  // root.
  if (dir.empty()) return {};
  std::string path = dir + "/" + name;
  return std::filesystem::exists(path) ? path : std::string();
}

std::string qpdfCheckCommand(const std::string& path, const std::string& password) {
  TempDir dir;
  std::vector<std::string> args = {"qpdf"};
  if (!password.empty()) {
    std::string passwordFile = dir.file("password");
    int fd = ::open(passwordFile.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0 || ::write(fd, password.data(), password.size()) != static_cast<ssize_t>(password.size()))
      throw std::runtime_error("password file could not be written");
    ::close(fd);
    args.push_back("--password-file=" + passwordFile);
  }
  args.push_back("--check");
  args.push_back(path);
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change from here until the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::string outputFile = dir.file("output");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Order matters: descriptor 1 already leads to the file, so copying it to 2 gathers both outputs
  // there.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "qpdf", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return "qpdf could not be started";
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // qpdf exits with 3 for warnings alone and 2 for errors, so only 0 counts as a pass.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  std::string output = readFile(outputFile);
  // The first lines tell what is wrong; a damaged file can give thousands.
  size_t end = 0;
  // Each round moves end to the next newline. Three lines of output make the fourth search return
  // npos, and everything is kept; longer output is cut after the 40th newline found.
  for (int line = 0; line < 40 && end != std::string::npos; ++line) end = output.find('\n', end + 1);
  if (end != std::string::npos) output.resize(end + 1);
  return "qpdf --check exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ":\n" +
         output;
}

// A file that cannot be opened reads as "", the same as an empty one; fileSize tells them apart
// with -1.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
}

long long fileSize(const std::string& path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  return ec ? -1 : static_cast<long long>(size);
}

}  // namespace pdfopt::test
