// Ownership of one optimiser library object for the length of a job.
#pragma once

#include <PdfOptimizeAPI.h>

#include <QString>

namespace engine {

// Closes and destroys the object on every way out of a job, also after a failure.
class LibraryObject {
 public:
  explicit LibraryObject(PdfOptimizeObject* object) : m_object(object) {}
  ~LibraryObject() { release(); }
  LibraryObject(const LibraryObject&) = delete;
  LibraryObject& operator=(const LibraryObject&) = delete;

  PdfOptimizeObject* get() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }

  void release() {
    if (!m_object) return;
    PdfOptimizeClose(m_object);
    PdfOptimizeDestroyObject(m_object);
    m_object = nullptr;
  }

  // The library's message for the last failure, empty when it gave none.
  QString errorMessage() const {
    const char* message = m_object ? PdfOptimizeGetErrorMessageA(m_object) : nullptr;
    return message ? QString::fromUtf8(message) : QString();
  }

 private:
  PdfOptimizeObject* m_object;
};

}  // namespace engine
