// The recording stand-in of libPdfOptimizeAPI: every call is recorded under one lock, and the
// behaviour is what PdfOptimizeRecording.h promises.
#include "PdfOptimizeRecording.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Imitates a PDF optimizer behind C functions: each library call is first written as a line of
// text to a shared list, then given a simple result. The control functions change one process-wide
// State holding failure rules, output ratio, delay and canned answers, and the library calls read
// it under its mutex. What belongs to one document, such as its path, info entries and last error,
// lives in the object and is not locked. A save needs an earlier successful open, and it writes
// bytes repeated or cut from the input file, not a real optimized PDF.
struct PdfOptimizeObject {
  bool open = false;
  std::string path;
  std::map<std::string, std::string> info;
  // Pending request from ListImagesA; the next SaveInMemory on an open document uses it and clears
  // it. Empty means no list is wanted.
  std::string listPath;
  bool extract = false;
  // Tells "no error stored" from an empty message, so GetErrorMessageA can return null for the
  // first and text for the second. Later successful calls do not clear it.
  bool hasError = false;
  std::string error;
  // Holds the text last returned by GetInfoEntryA, so that pointer is good only until the next
  // lookup on this object or its destruction.
  std::string text;
};

namespace {

const char* const kDefaultImageList =
    "page,object,kind,width,height,bpc,dpi,colorspace,filter,bytes\n"
    "1,5 0,color,1200,800,8,150.0,DeviceRGB,DCTDecode,123456\n";

// A 1 x 1 white gray PNG.
const unsigned char kTinyPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
    0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00, 0x00, 0x3a, 0x7e, 0x9b, 0x55, 0x00,
    0x00, 0x00, 0x0a, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0x0f, 0x00, 0x01, 0x01, 0x01, 0x00,
    0x1b, 0xb6, 0xee, 0x56, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

struct Rule {
  std::string pathPart;
  std::string message;
  // False when the rule was added with a null message: the call then fails without storing an
  // error text.
  bool hasMessage;
};

struct State {
  std::mutex mutex;
  std::vector<std::string> calls;
  std::vector<Rule> failOpen, failSave;
  double ratio = 0.5;
  bool failCreate = false;
  std::map<std::string, std::string> info;
  std::string imageList = kDefaultImageList;
  int delayMs = 0;
  // Objects created minus objects destroyed. Like initializeBalance, it is left alone by a reset,
  // so it still counts objects made before one.
  int liveObjects = 0;
  int initializeBalance = 0;
  std::string text;  // what Calls/CallsWithPrefix returned last
};

State& state() {
  static State s;
  return s;
}

std::string str(const char* s) {
  // Constructing a std::string from null is undefined, so null becomes empty text. A null and an
  // empty argument therefore look the same in the recorded calls.
  return s ? s : "";
}

std::string num(double v) {
  char buffer[64];
  // Fixed notation with one decimal, independent of the locale: 150 gives "150.0". The callers
  // pass floats, whose longest form here is about 42 characters, so 64 are enough.
  auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 1);
  return std::string(buffer, r.ptr);
}

void record(const std::string& name, const std::vector<std::string>& args = {}) {
  // Builds one line such as "SetInfoEntryA(Title, Report)"; arguments are neither quoted nor
  // escaped.
  std::string line = name + "(";
  for (size_t i = 0; i < args.size(); ++i) line += (i ? ", " : "") + args[i];
  line += ")";
  State& s = state();
  // The mutex is not recursive and is taken here, so a caller must call record before it takes the
  // lock itself, or it would deadlock.
  std::lock_guard lock(s.mutex);
  s.calls.push_back(std::move(line));
}

const Rule* matching(const std::vector<Rule>& rules, const std::string& path) {
  // The first rule added wins, and an empty pathPart matches every path. The result points into
  // the vector, so callers copy the rule before they release the lock.
  for (auto& rule : rules)
    if (path.find(rule.pathPart) != std::string::npos) return &rule;
  return nullptr;
}

int32_t fail(PdfOptimizeObject* o, const std::string& message, bool hasMessage = true) {
  // Without a message, an error text stored by an earlier failure stays as it was. The result is 0
  // either way, so callers can return it directly.
  if (hasMessage) {
    o->error = message;
    o->hasError = true;
  }
  return 0;
}

void delay() {
  int ms;
  {
    // The lock covers only the reading of the value. Sleeping with it held would stop the calls of
    // all other threads.
    std::lock_guard lock(state().mutex);
    ms = state().delayMs;
  }
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool writeFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
  // Flushing before the test brings out write errors that would otherwise stay hidden in the
  // buffer. A file that could not be opened also ends up as false here.
  out.flush();
  return static_cast<bool>(out);
}

int32_t setter(const char* name, PdfOptimizeObject* o, const std::string& value) {
  // The call is recorded even for a null object, which then gives 0. The value is not stored on
  // the object.
  record(name, {value});
  return o ? 1 : 0;
}

}  // namespace

extern "C" {

// ---- Control ----------------------------------------------------------------------------------

void PdfOptimizeRecordingReset(void) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  // Objects that already exist keep their own state, and liveObjects and initializeBalance keep
  // counting.
  s.calls.clear();
  s.failOpen.clear();
  s.failSave.clear();
  s.ratio = 0.5;
  s.failCreate = false;
  s.info.clear();
  s.imageList = kDefaultImageList;
  s.delayMs = 0;
}

const char* PdfOptimizeRecordingCalls(void) {
  return PdfOptimizeRecordingCallsWithPrefix("");
}

const char* PdfOptimizeRecordingCallsWithPrefix(const char* prefix) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  std::string p = str(prefix);
  // Both listing functions fill this one buffer, so the next call of either makes an earlier
  // returned pointer unusable.
  s.text.clear();
  // The prefix is compared with the start of the whole line: "Close" also finds longer names that
  // begin so, while "Close(" finds just that call. A null prefix selects every line.
  for (auto& line : s.calls)
    if (line.compare(0, p.size(), p) == 0) s.text += line + "\n";
  return s.text.c_str();
}

void PdfOptimizeRecordingFailOpen(const char* pathPart, const char* message) {
  std::lock_guard lock(state().mutex);
  state().failOpen.push_back({str(pathPart), str(message), message != nullptr});
}

void PdfOptimizeRecordingFailSave(const char* pathPart, const char* message) {
  std::lock_guard lock(state().mutex);
  state().failSave.push_back({str(pathPart), str(message), message != nullptr});
}

void PdfOptimizeRecordingSetOutputRatio(double ratio) {
  std::lock_guard lock(state().mutex);
  // NaN, infinite and negative ratios fall back to the default of 0.5. Zero is accepted, and a
  // save then still writes one byte.
  state().ratio = std::isfinite(ratio) && ratio >= 0 ? ratio : 0.5;
}

void PdfOptimizeRecordingFailCreate(int32_t fail) {
  std::lock_guard lock(state().mutex);
  state().failCreate = fail != 0;
}

void PdfOptimizeRecordingSetInfoEntry(const char* key, const char* value) {
  std::lock_guard lock(state().mutex);
  state().info[str(key)] = str(value);
}

void PdfOptimizeRecordingSetImageList(const char* text) {
  std::lock_guard lock(state().mutex);
  state().imageList = str(text);
}

void PdfOptimizeRecordingSetSaveDelay(int32_t milliseconds) {
  std::lock_guard lock(state().mutex);
  state().delayMs = milliseconds > 0 ? milliseconds : 0;
}

int32_t PdfOptimizeRecordingLiveObjects(void) {
  std::lock_guard lock(state().mutex);
  return state().liveObjects;
}

int32_t PdfOptimizeRecordingInitializeBalance(void) {
  std::lock_guard lock(state().mutex);
  return state().initializeBalance;
}

// ---- The library's calls ----------------------------------------------------------------------

int32_t PdfOptimizeInitialize(void) {
  record("Initialize");
  std::lock_guard lock(state().mutex);
  ++state().initializeBalance;
  return 1;
}

void PdfOptimizeUnInitialize(void) {
  record("UnInitialize");
  std::lock_guard lock(state().mutex);
  --state().initializeBalance;
}

PdfOptimizeObject* PdfOptimizeCreateObject(void) {
  record("CreateObject");
  std::lock_guard lock(state().mutex);
  // The attempt is already recorded at this point, but a refused creation does not count as a live
  // object.
  if (state().failCreate) return nullptr;
  ++state().liveObjects;
  return new PdfOptimizeObject();
}

void PdfOptimizeDestroyObject(PdfOptimizeObject* object) {
  record("DestroyObject");
  // Destroying null is recorded but leaves the count unchanged.
  if (!object) return;
  delete object;
  std::lock_guard lock(state().mutex);
  --state().liveObjects;
}

int32_t PdfOptimizeOpenA(PdfOptimizeObject* object, const char* path, const char* password) {
  record("OpenA", {str(path), str(password)});
  if (!object) return 0;
  // The previous document is dropped first, so after a failed open the object has no document,
  // even if one was open before.
  object->open = false;
  object->info.clear();
  Rule rule;
  bool failing = false;
  {
    std::lock_guard lock(state().mutex);
    // The rule is copied under the lock, because another thread could add or clear rules while the
    // failure is being reported. Rules are tested before the disk, so a path that does not exist
    // can fail with the rule's message.
    if (auto r = matching(state().failOpen, str(path))) {
      rule = *r;
      failing = true;
    }
  }
  if (failing) return fail(object, rule.message, rule.hasMessage);
  std::error_code ec;
  // The overload with an error code does not throw; a path that cannot be examined, or that is a
  // directory, fails with the same message.
  if (!std::filesystem::is_regular_file(str(path), ec))
    return fail(object, "The file \"" + str(path) + "\" does not exist.");
  object->open = true;
  object->path = str(path);
  return 1;
}

const char* PdfOptimizeGetErrorMessageA(PdfOptimizeObject* object) {
  record("GetErrorMessageA");
  return object && object->hasError ? object->error.c_str() : nullptr;
}

int32_t PdfOptimizeSetProfile(PdfOptimizeObject* object, int32_t profile) {
  return setter("SetProfile", object, std::to_string(profile));
}

// #Name makes the recorded name, so it lacks the PdfOptimize prefix: SetColorResolutionDPI with
// 150 is recorded as "SetColorResolutionDPI(150.0)".
#define RECORDING_SETTER(Name, Type, Format)                         \
  int32_t PdfOptimize##Name(PdfOptimizeObject* object, Type value) { \
    return setter(#Name, object, Format(value));                     \
  }
#define AS_INT(v) std::to_string(v)
#define AS_FLOAT(v) num(v)
RECORDING_SETTER(SetImageQuality, int32_t, AS_INT)
RECORDING_SETTER(SetColorConversion, uint32_t, AS_INT)
RECORDING_SETTER(SetBitonalResolutionDPI, float, AS_FLOAT)
RECORDING_SETTER(SetBitonalThresholdDPI, float, AS_FLOAT)
RECORDING_SETTER(SetColorResolutionDPI, float, AS_FLOAT)
RECORDING_SETTER(SetColorThresholdDPI, float, AS_FLOAT)
RECORDING_SETTER(SetMonochromeResolutionDPI, float, AS_FLOAT)
RECORDING_SETTER(SetMonochromeThresholdDPI, float, AS_FLOAT)
RECORDING_SETTER(SetResolutionDPI, float, AS_FLOAT)
RECORDING_SETTER(SetThresholdDPI, float, AS_FLOAT)
RECORDING_SETTER(SetClipImages, int32_t, AS_INT)
RECORDING_SETTER(SetReduceColorComplexity, int32_t, AS_INT)
RECORDING_SETTER(SetForceRecompression, int32_t, AS_INT)
RECORDING_SETTER(SetBitonalCompressions, int32_t, AS_INT)
RECORDING_SETTER(SetContinuousCompressions, int32_t, AS_INT)
RECORDING_SETTER(SetIndexedCompressions, int32_t, AS_INT)
RECORDING_SETTER(SetForceCompressionTypes, int32_t, AS_INT)
RECORDING_SETTER(SetDitheringMode, int32_t, AS_INT)
RECORDING_SETTER(SetMrcLayerCompression, int32_t, AS_INT)
RECORDING_SETTER(SetMrcLayerResolutionDPI, float, AS_FLOAT)
RECORDING_SETTER(SetMrcMaskCompression, int32_t, AS_INT)
RECORDING_SETTER(SetMrcLayerQuality, int32_t, AS_INT)
RECORDING_SETTER(SetMrcRecognizePictures, int32_t, AS_INT)
RECORDING_SETTER(SetMrcPictCompression, int32_t, AS_INT)
RECORDING_SETTER(SetRemoveImages, int32_t, AS_INT)
RECORDING_SETTER(SetConvertToCFF, int32_t, AS_INT)
RECORDING_SETTER(SetMergeEmbeddedFonts, int32_t, AS_INT)
RECORDING_SETTER(SetRemoveStandardFonts, int32_t, AS_INT)
RECORDING_SETTER(SetSubsetFonts, int32_t, AS_INT)
RECORDING_SETTER(SetOptimizeResources, int32_t, AS_INT)
RECORDING_SETTER(SetRemoveRedundantObjects, int32_t, AS_INT)
RECORDING_SETTER(SetLinearize, int32_t, AS_INT)
RECORDING_SETTER(SetAutoLinearize, int32_t, AS_INT)
RECORDING_SETTER(SetStrip, uint32_t, AS_INT)
#undef RECORDING_SETTER
#undef AS_INT
#undef AS_FLOAT

const char* PdfOptimizeGetInfoEntryA(PdfOptimizeObject* object, const char* key) {
  record("GetInfoEntryA", {str(key)});
  if (!object) return nullptr;
  // An entry set on the object hides the canned one, even when its value is empty. With neither
  // present the result is empty text, not null, and no open document is needed.
  auto it = object->info.find(str(key));
  if (it != object->info.end()) {
    object->text = it->second;
  } else {
    std::lock_guard lock(state().mutex);
    auto canned = state().info.find(str(key));
    object->text = canned != state().info.end() ? canned->second : std::string();
  }
  return object->text.c_str();
}

int32_t PdfOptimizeSetInfoEntryA(PdfOptimizeObject* object, const char* key, const char* value) {
  record("SetInfoEntryA", {str(key), str(value)});
  if (!object) return 0;
  if (!object->open) return fail(object, "No document is open.");
  object->info[str(key)] = str(value);
  return 1;
}

int32_t PdfOptimizeSaveAsA(PdfOptimizeObject* object, const char* outputPath, const char* userPassword,
                           const char* ownerPassword, int32_t mode) {
  record("SaveAsA", {str(outputPath), str(userPassword), str(ownerPassword), std::to_string(mode)});
  if (!object) return 0;
  // The call is recorded before the wait, so another thread can see it in the list while the save
  // is still running. Rules and ratio are read after the wait.
  delay();
  Rule rule;
  bool failing = false;
  double ratio;
  {
    std::lock_guard lock(state().mutex);
    if (auto r = matching(state().failSave, str(outputPath))) {
      rule = *r;
      failing = true;
    }
    ratio = state().ratio;
  }
  if (failing) return fail(object, rule.message, rule.hasMessage);
  if (!object->open) return fail(object, "No document is open.");
  std::ifstream in(object->path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string input = buffer.str();
  // Rounds to the nearest byte, halves upwards: 1001 bytes at 0.5 give 501.
  size_t size = static_cast<size_t>(std::llround(static_cast<double>(input.size()) * ratio));
  if (size < 1) size = 1;
  std::string output;
  output.reserve(size);
  // An empty input would add nothing in the loop below and never end it, so one character replaces
  // it.
  if (input.empty()) input = "%";
  while (output.size() < size) output += input.substr(0, size - output.size());
  if (!writeFile(str(outputPath), output))
    return fail(object, "The output file \"" + str(outputPath) + "\" could not be written.");
  return 1;
}

int32_t PdfOptimizeListImagesA(PdfOptimizeObject* object, const char* listPath) {
  record("ListImagesA", {str(listPath)});
  if (!object) return 0;
  object->listPath = str(listPath);
  return 1;
}

int32_t PdfOptimizeSetExtractImages(PdfOptimizeObject* object, int32_t on) {
  record("SetExtractImages", {std::to_string(on)});
  if (!object) return 0;
  object->extract = on != 0;
  return 1;
}

int32_t PdfOptimizeSaveInMemory(PdfOptimizeObject* object) {
  record("SaveInMemory");
  if (!object) return 0;
  delay();
  if (!object->open) return fail(object, "No document is open.");
  bool ok = true;
  if (!object->listPath.empty()) {
    std::string list;
    {
      std::lock_guard lock(state().mutex);
      list = state().imageList;
    }
    // writeFile stands before "&& ok", here and below, so a failed list does not keep the image
    // from being written. Each request is cleared whether or not its file succeeded.
    ok = writeFile(object->listPath, list) && ok;
    object->listPath.clear();
  }
  if (object->extract) {
    // Only the stem of the input's name is used, so the image goes to the current directory:
    // "docs/report.pdf" gives "report-1-1.png".
    std::string base = std::filesystem::path(object->path).stem().string();
    ok =
        writeFile(base + "-1-1.png", std::string(reinterpret_cast<const char*>(kTinyPng), sizeof kTinyPng)) &&
        ok;
    object->extract = false;
  }
  return ok ? 1 : fail(object, "The image files could not be written.");
}

int32_t PdfOptimizeClose(PdfOptimizeObject* object) {
  record("Close");
  if (!object) return 0;
  // Pending list and extract requests and the last error survive a close.
  object->open = false;
  object->info.clear();
  return 1;
}

}  // extern "C"
